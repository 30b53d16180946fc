/*
 * Evaluates first-order sections built on an all-pass coefficient and combines a low cut and up to
 * three high cuts into an attenuation in dB.
 */
#include "qv/design/att/LineFit.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::att {

double sectionRho(double logFc, double fs) {
    const double t = std::tan(M_PI * std::exp(logFc) / fs);
    return (1.0 - t) / (1.0 + t);
}

void setSectionAmount(SectionCoefs& c, double rootDb, bool lowCut) {
    // The depth in dB is rootDb squared, so sqrt 160 gives g = 1e-8. A high cut passes DC at unit
    // gain and scales Nyquist by g; the low cut's sign flip swaps these two ends.
    const double g = std::pow(10.0, -(rootDb * rootDb) / 20.0);
    c.k0 = (1.0 + g) / 2.0;
    c.k1 = (1.0 - g) / 2.0;
    if (lowCut) c.k1 = -c.k1;
}

SectionCoefs sectionCoefs(const Section& s, bool lowCut, double fs) {
    SectionCoefs c;
    setSectionAmount(c, s.rootDb, lowCut);
    c.rho = sectionRho(s.logFc, fs);
    return c;
}

double sectionMag2(const SectionCoefs& c, double w) { return sectionMag2Cos(c, std::cos(w)); }

double sectionMag2Cos(const SectionCoefs& c, double cw) {
    const double rr = c.rho * c.rho;
    // The clamp keeps the all-pass cosine within [-1, 1] against rounding.
    const double ac = std::clamp(((rr + 1.0) * cw - 2.0 * c.rho) / (1.0 + rr - 2.0 * c.rho * cw), -1.0, 1.0);
    return c.k0 * c.k0 + c.k1 * c.k1 + 2.0 * c.k0 * c.k1 * ac;
}

double fittedAttDb(const LineFit& fit, double f, double fs) {
    const double w = 2.0 * M_PI * f / fs;
    double m = sectionMag2(sectionCoefs(fit.low, true, fs), w);
    const int n = std::clamp(fit.highCount, 0, 3);
    for (int k = 0; k < n; ++k) m *= sectionMag2(sectionCoefs(fit.high[static_cast<std::size_t>(k)], false, fs), w);
    return fit.offsetDb - 10.0 * std::log10(m);
}

} // namespace qv::rvb::room::design::att
