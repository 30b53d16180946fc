#include "qv/design/sb/BandEq.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::sb {
namespace {

constexpr double kLowShelfFc = kBandEdge0;              // edge 0
constexpr double kHighShelfFc = 11313.70849898476;      // edge 7
constexpr double kLowBandSpan = 4.419417382415922;      // 20 Hz .. edge 0
constexpr double kHighBandSpan = 1.7677669529663687;    // edge 7 .. 20 kHz
constexpr int kMaxPasses = 80;
constexpr double kTolDb = 1e-4;
constexpr double kMinGainDb = -150.0;
constexpr double kMaxGainDb = 40.0;
constexpr double kTopMeasureRatio = 0.475;

// The top band's shelf sits on its lower edge, which comes close to Nyquist below about 25 kHz and
// lies past it below about 22.6 kHz: close to Nyquist the bilinear shelf flattens out and no gain
// reaches the band, past it sin w turns negative and the poles leave the unit circle. The corner
// stays under 0.45 fs, the ceiling the line fits keep their corners under; at every common rate
// the shelf keeps the edge.
double highShelfCorner(double fs) { return std::min(kHighShelfFc, 0.45 * fs); }

Biq normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Cookbook shelves with shelf slope 1 (alpha = sin w / sqrt 2).
Biq shelf(double f0, double gainDb, double fs, bool high) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * M_PI * f0 / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double ta = 2.0 * std::sqrt(A) * alpha;
    if (!high) {
        return normalised(A * ((A + 1.0) - (A - 1.0) * cw + ta), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                          A * ((A + 1.0) - (A - 1.0) * cw - ta), (A + 1.0) + (A - 1.0) * cw + ta,
                          -2.0 * ((A - 1.0) + (A + 1.0) * cw), (A + 1.0) + (A - 1.0) * cw - ta);
    }
    return normalised(A * ((A + 1.0) + (A - 1.0) * cw + ta), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                      A * ((A + 1.0) + (A - 1.0) * cw - ta), (A + 1.0) - (A - 1.0) * cw + ta,
                      2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - ta);
}

// Cookbook peak with Q = sqrt 2 (one octave).
Biq peak(double f0, double gainDb, double fs) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * M_PI * f0 / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::sqrt(2.0));
    return normalised(1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A);
}

std::vector<Biq> build(const BandGains& g, double fs) {
    std::vector<Biq> eq;
    eq.reserve(kModelBands);
    eq.push_back(shelf(kLowShelfFc, g[7], fs, false));
    for (int b = 0; b < 7; ++b) eq.push_back(peak(std::ldexp(125.0, b), g[static_cast<std::size_t>(b)], fs));
    eq.push_back(shelf(highShelfCorner(fs), g[8], fs, true));
    return eq;
}

void realisedGains(const std::vector<Biq>& eq, double fs, BandGains& out) {
    for (int b = 0; b < kModelBands; ++b) out[static_cast<std::size_t>(b)] = bandRealized(eq, b, fs);
}

} // namespace

double eqMag2(const std::vector<Biq>& eq, double f, double fs) {
    return a1::mag2(eq, f, fs);
}

// A band is measured only where the rate can carry it. A digital section's response past Nyquist
// is its mirror image below, so counting those points would judge the top band by the response an
// octave further down, and the fit would raise the top shelf by tens of dB to lift that mirror.
// Points at or past Nyquist are left out; a band with none below it (the top band below about
// 22.6 kHz) is measured just under Nyquist, at the ceiling the band designs keep their corners under.
double bandRealized(const std::vector<Biq>& eq, int b, double fs) {
    const double nyquist = 0.5 * fs;
    double sum = 0.0;
    int counted = 0;
    for (int r = 0; r < 16; ++r) {
        const double u = (r + 0.5) / 16.0;
        double f;
        if (b == 7) f = 20.0 * std::pow(kLowBandSpan, u);
        else if (b == 8) f = kHighShelfFc * std::pow(kHighBandSpan, u);
        else f = std::ldexp(125.0, b) * std::pow(2.0, u - 0.5);
        if (f >= nyquist) continue;
        sum += eqMag2(eq, f, fs);
        ++counted;
    }
    if (counted == 0) return eqMag2(eq, kTopMeasureRatio * fs, fs);
    return sum / counted;
}

std::vector<Biq> fitBandEq(const BandGains& target, BandGains* realised, double fs) {
    // Silent, negative and zero targets alike: nothing to realise.
    if (std::all_of(target.begin(), target.end(), [](double t) { return t < 1e-10; })) {
        if (realised != nullptr) realised->fill(0.0);
        return {Biq{0.0, 0.0, 0.0, 0.0, 0.0}};
    }
    BandGains g{};
    for (std::size_t b = 0; b < kModelBands; ++b) g[b] = 10.0 * std::log10(std::max(target[b], 1e-12));
    std::vector<Biq> eq = build(g, fs);
    BandGains got{};
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        realisedGains(eq, fs, got);
        double worst = 0.0;
        for (std::size_t b = 0; b < kModelBands; ++b) {
            const double err = 10.0 * std::log10(std::max(target[b], 1e-12) / std::max(got[b], 1e-30));
            worst = std::max(worst, std::abs(err));
            g[b] = std::clamp(g[b] + 0.8 * err, kMinGainDb, kMaxGainDb);
        }
        eq = build(g, fs);
        if (worst < kTolDb) break;
    }
    if (realised != nullptr) realisedGains(eq, fs, *realised);
    return eq;
}

} // namespace qv::rvb::room::design::sb
