#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/LineFit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::design::att {
namespace {

TEST(AirAbsorption, ReferenceValues) {
    EXPECT_NEAR(airDbPerM(1000.0, 20.0, 50.0), 0.004664731873821475, 1e-15);
    EXPECT_NEAR(airDbPerM(8000.0, 20.0, 50.0), 0.10529092572360696, 1e-13);
    EXPECT_NEAR(mAir(1000.0), 0.001074094207547551, 1e-16);
    // The folded form agrees with the general one at its condition.
    for (double f : {63.0, 500.0, 4000.0, 16000.0})
        EXPECT_NEAR(mAir(f), airDbPerM(f, 20.0, 50.0) / 4.342944819032518, 1e-9 * mAir(f)) << f;
    // Drier air absorbs more at high frequencies.
    EXPECT_GT(airDbPerM(8000.0, 20.0, 20.0), airDbPerM(8000.0, 20.0, 50.0));
}

TEST(AirAbsorption, TargetDecay) {
    struct Row {
        double f, T1k, k, want;
    };
    const Row rows[] = {
        {125.0, 2.0, 1.0, 2.101569121292994},
        {125.0, 2.0, 2.0, 2.0 * 2.101569121292994},
        {8000.0, 2.0, 2.0, 0.9297622897138301},
        {16000.0, 2.0, 1.0, 0.39087599850958854},
        {1000.0, 2.0, 3.0, 2.0},
        {1000.0, 0.7, 1.0, 0.7},
        {1000.0, 0.01, 1.0, 0.05},      // clamped below
        {1000.0, 20.0, 1.0, 12.0},      // clamped above
        {125.0, 20.0, 1.0, 12.0},
        {1000.0, -1.0, 1.0, 12.0},      // a rate that is not positive means 1e9 s, then the clamp
    };
    for (const Row& r : rows) EXPECT_NEAR(targetT(r.f, r.T1k, r.k), r.want, 1e-12 * r.want) << r.f << " " << r.T1k;
    // Half-way between 125 Hz and 1 kHz the multiplier acts by half (in the exponent).
    EXPECT_NEAR(targetT(353.5533905932738, 2.0, 4.0) / targetT(353.5533905932738, 2.0, 1.0), 2.0, 1e-9);
    // Air still shortens a very long decay at 16 kHz.
    EXPECT_LT(targetT(16000.0, 20.0, 1.0), 12.0);
}

TEST(AirAbsorption, FitGrid) {
    EXPECT_EQ(fitPoint(10, 48000.0), 1000.0);
    EXPECT_NEAR(fitPoint(22, 48000.0), 16000.0, 1e-9);
    EXPECT_NEAR(fitPoint(0, 48000.0), 99.21256574801247, 1e-9);
    EXPECT_NEAR(fitPoint(23, 44100.0), 19845.0, 1e-9);
    EXPECT_EQ(fitPoint(23, 96000.0), 20000.0);
    EXPECT_EQ(bandCentre(0), 125.0);
    EXPECT_EQ(bandCentre(6), 8000.0);
    EXPECT_EQ(thirdOctave(13), 2000.0);
}

TEST(LineFitSections, CoefficientsAndMagnitudes) {
    const SectionCoefs id = sectionCoefs({std::log(3000.0), 0.0}, true, 48000.0);
    EXPECT_EQ(id.k0, 1.0);
    EXPECT_EQ(id.k1, 0.0);
    EXPECT_EQ(sectionMag2(id, 0.3), 1.0);

    const Section cut{std::log(2000.0), std::sqrt(12.0)};   // 12 dB
    const SectionCoefs hi = sectionCoefs(cut, false, 48000.0);
    const SectionCoefs lo = sectionCoefs(cut, true, 48000.0);
    EXPECT_EQ(lo.k1, -hi.k1);
    const double g = std::pow(10.0, -12.0 / 20.0);
    // A high cut passes DC and cuts Nyquist; a low cut the reverse.
    EXPECT_NEAR(sectionMag2(hi, 0.0), 1.0, 1e-12);
    EXPECT_NEAR(sectionMag2(hi, M_PI), g * g, 1e-12);
    EXPECT_NEAR(sectionMag2(lo, 0.0), g * g, 1e-12);
    EXPECT_NEAR(sectionMag2(lo, M_PI), 1.0, 1e-12);
    // At the corner the all-pass is in quadrature: |H|^2 = k0^2 + k1^2.
    const double wc = 2.0 * M_PI * 2000.0 / 48000.0;
    EXPECT_NEAR(sectionMag2(hi, wc), hi.k0 * hi.k0 + hi.k1 * hi.k1, 1e-12);
}

} // namespace
} // namespace qv::rvb::room::design::att
