#include "qv/rvb/room/design/att/LineFit.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::att {

SectionCoefs sectionCoefs(const Section& s, bool lowCut, double fs) {
    const double g = std::pow(10.0, -(s.rootDb * s.rootDb) / 20.0);
    const double t = std::tan(M_PI * std::exp(s.logFc) / fs);
    SectionCoefs c;
    c.k0 = (1.0 + g) / 2.0;
    c.k1 = (1.0 - g) / 2.0;
    if (lowCut) c.k1 = -c.k1;
    c.rho = (1.0 - t) / (1.0 + t);
    return c;
}

double sectionMag2(const SectionCoefs& c, double w) {
    const double cw = std::cos(w);
    const double rr = c.rho * c.rho;
    const double ac = std::clamp(((rr + 1.0) * cw - 2.0 * c.rho) / (1.0 + rr - 2.0 * c.rho * cw), -1.0, 1.0);
    return c.k0 * c.k0 + c.k1 * c.k1 + 2.0 * c.k0 * c.k1 * ac;
}

} // namespace qv::rvb::room::design::att
