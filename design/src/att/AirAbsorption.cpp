#include "qv/design/att/AirAbsorption.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::att {
namespace {

constexpr double kDbToNeperEnergy = 4.342944819032518;   // 10 / ln 10: dB to energy coefficient

} // namespace

double airDbPerM(double f, double temperatureC, double humidityPct) {
    // ISO 9613-1 with the ambient pressure at the reference pressure (all pressure ratios 1).
    constexpr double kT0 = 293.15;    // reference temperature, K
    constexpr double kT01 = 273.16;   // triple-point isotherm temperature, K
    const double T = temperatureC + 273.15;
    const double csat = -6.8346 * std::pow(kT01 / T, 1.261) + 4.6151;
    const double h = humidityPct * std::pow(10.0, csat);   // molar concentration of water vapour, %
    const double frO = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double tr = T / kT0;
    const double frN = std::pow(tr, -0.5) * (9.0 + 280.0 * h * std::exp(-4.170 * (std::pow(tr, -1.0 / 3.0) - 1.0)));
    const double f2 = f * f;
    return 8.686 * f2 *
           (1.84e-11 * std::sqrt(tr) +
            std::pow(tr, -2.5) * (0.01275 * std::exp(-2239.1 / T) / (frO + f2 / frO) +
                                  0.1068 * std::exp(-3352.0 / T) / (frN + f2 / frN)));
}

double mAir(double f) {
    // airDbPerM(f, 20, 50) with that condition's relaxation frequencies and factors folded in.
    const double f2 = f * f;
    return 8.686 * f2 *
           (1.84e-11 + 6.142410795258016e-6 / (35413.85961681088 + f2 / 35413.85961681088) +
            1.1552236553355732e-6 / (331.850494366307 + f2 / 331.850494366307)) /
           kDbToNeperEnergy;
}

double targetT(double f, double T1k, double lowMultiplier) {
    static const double m1k = mAir(1000.0);   // thread-safe one-time initialisation
    // The air's share of the decay rate relative to 1 kHz; 24.84 = 4 / 0.161 (Sabine).
    const double r = 1.0 / T1k + 24.84 * (mAir(f) - m1k);
    double T = r > 0.0 ? 1.0 / r : 1e9;
    if (lowMultiplier != 1.0) {
        // Full effect at 125 Hz and below, fading out over the three octaves up to 1 kHz.
        const double e = std::clamp(std::log2(1000.0 / f) / 3.0, 0.0, 1.0);
        T *= std::pow(lowMultiplier, e);
    }
    if (T < 0.05) return 0.05;
    return std::min(T, 12.0);
}

double thirdOctave(int i) { return 1000.0 * std::pow(2.0, (i - 10) / 3.0); }

double fitPoint(int i, double fs) {
    if (i <= 22) return thirdOctave(i);
    return std::min(0.45 * fs, 20000.0);
}

double bandCentre(int i) { return 1000.0 * std::pow(2.0, i - 3); }

} // namespace qv::rvb::room::design::att
