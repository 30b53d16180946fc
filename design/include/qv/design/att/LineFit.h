#pragma once
// The per-line attenuation of the late network as a cascade of first-order shelving cuts.

#include <array>
#include <cstdint>
#include <limits>

namespace qv::rvb::room::design::att {

inline constexpr int kFitPoints = 24;

// One first-order shelving cut: corner ln(Hz) and the square root of the cut in dB (never negative).
struct Section {
    double logFc = 0.0;
    double rootDb = 0.0;
};

struct LineFit {
    double offsetDb = 0.0;   // attenuation that decays with the longest target time
    Section low{};           // low cut
    std::array<Section, 3> high{};   // high cuts; the first highCount are used
    std::int32_t highCount = 1;
    double cost = std::numeric_limits<double>::infinity();
    std::int32_t iterations = 0;
};

struct FitTarget {
    double fs = 0.0;      // the line's sample rate
    double delay = 0.0;   // line length, samples
    std::array<double, kFitPoints> t60{};   // target decay times at the fit points, s
    double tMax = 0.0;    // longest target decay time over the octave centres 125 Hz..8 kHz
};

struct SectionCoefs {
    double k0 = 1.0;
    double k1 = 0.0;
    double rho = 0.0;
};

// H(z) = k0 + k1 A(z) with the first-order all-pass A(z) = (-rho + z^-1) / (1 - rho z^-1);
// k1 is negated for a low cut.
SectionCoefs sectionCoefs(const Section& s, bool lowCut, double fs);
// Its two halves: rho from the corner, k0 and k1 from the amount (the other fields untouched).
double sectionRho(double logFc, double fs);
void setSectionAmount(SectionCoefs& c, double rootDb, bool lowCut);

// Squared magnitude of a section at angular frequency w (radians per sample).
double sectionMag2(const SectionCoefs& c, double w);
// The same from cos w, for callers that evaluate many sections at fixed frequencies.
double sectionMag2Cos(const SectionCoefs& c, double cosW);

// Attenuation in dB of one pass through the line at f: offsetDb plus the cuts of the low section
// and the first highCount high sections.
double fittedAttDb(const LineFit& fit, double f, double fs);

// Multi-start Levenberg-Marquardt fit of a low cut and highCount (1..3, clamped) high cuts to
// the per-pass attenuation the target's decay times ask for. Earlier starts win ties.
LineFit fullFit(const FitTarget& target, int highCount);

// fullFit with highCount cuts, given fullFit(target, highCount - 1) (its starts grow from that
// fit; ignored for one cut). Lets callers that need every count fit each only once.
LineFit fullFitAfter(const FitTarget& target, int highCount, const LineFit& fewer);

} // namespace qv::rvb::room::design::att
