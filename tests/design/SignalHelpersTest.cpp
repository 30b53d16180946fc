/*
 * Checks the signal helpers against independent references. The FFT is compared with a direct
 * O(n²) DFT and inverted back to its input. The Lagrange weights are checked on a cubic. The band
 * filter's magnitudes are checked at chosen frequencies, and filt's steady-state power is checked
 * against mag2. Capsule coherence is checked against its closed-form limits.
 */
#include "qv/design/a1/SceneGeometry.h"
#include "qv/design/a1/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace qv::rvb::room::design::a1 {
namespace {

using C = std::complex<double>;

std::vector<C> directDft(const std::vector<C>& x) {
    const std::size_t n = x.size();
    std::vector<C> y(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            y[k] += x[j] * std::polar(1.0, -2.0 * M_PI * static_cast<double>(j * k % n) / static_cast<double>(n));
    return y;
}

TEST(SignalHelpers, NextPow2) {
    EXPECT_EQ(nextPow2(0), 1u);
    EXPECT_EQ(nextPow2(1), 1u);
    EXPECT_EQ(nextPow2(2), 2u);
    EXPECT_EQ(nextPow2(3), 4u);
    EXPECT_EQ(nextPow2(4096), 4096u);
    EXPECT_EQ(nextPow2(4097), 8192u);
}

TEST(SignalHelpers, FftMatchesDirectDftAndRoundTrips) {
    // Only powers of two from 1 to 256 are tried, nine sizes in all, including the trivial n = 1.
    for (std::size_t n = 1; n <= 256; n *= 2) {
        std::vector<C> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = {std::sin(0.37 * static_cast<double>(i * i) + 1.0), std::cos(1.3 * static_cast<double>(i))};
        const std::vector<C> want = directDft(x);
        std::vector<C> y = x;
        fft(y, false);
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(std::abs(y[k] - want[k]), 0.0, 1e-10) << n << " " << k;
        // The round trip lands within 1e-12 of x, so the inverse transform carries the 1/n scaling
        // itself.
        fft(y, true);
        for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(std::abs(y[k] - x[k]), 0.0, 1e-12) << n << " " << k;
    }
}

TEST(SignalHelpers, Lagrange4) {
    // At x = 0 the weights pick the sample at index 1, the point t = 0 of the stencil −1, 0, 1, 2.
    EXPECT_EQ(lagrange4(0.0), (std::array<double, 4>{0.0, 1.0, 0.0, 0.0}));
    const auto one = lagrange4(1.0);
    EXPECT_EQ(one[0], 0.0);
    EXPECT_EQ(one[1], 0.0);
    EXPECT_EQ(one[2], 1.0);
    EXPECT_EQ(one[3], 0.0);
    for (double x : {0.1, 0.25, 0.5, 0.9, 0.999}) {
        const auto w = lagrange4(x);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15) << x;
        // Exact for a cubic: interpolate t^3 sampled at -1, 0, 1, 2.
        EXPECT_NEAR(-w[0] + w[2] + 8.0 * w[3], x * x * x, 1e-14) << x;
    }
    const auto h = lagrange4(0.5);
    // At the midpoint the outer weight is −1/16 and the inner one 9/16.
    EXPECT_NEAR(h[0], -0.0625, 1e-15);
    EXPECT_NEAR(h[1], 0.5625, 1e-15);
}

TEST(SignalHelpers, BandFilterMagnitudes) {
    const auto bp = bandFilter(1000.0, 0.5, 48000.0);
    ASSERT_EQ(bp.size(), 4u);
    EXPECT_NEAR(mag2(bp, 1000.0, 48000.0), 0.887, 0.001);
    EXPECT_LT(mag2(bp, 125.0, 48000.0), 1e-6);
    EXPECT_LT(mag2(bp, 16000.0, 48000.0), 1e-4);
    // Each edge is a fourth-order Butterworth: -3 dB at its corner... of the edge alone.
    const std::vector<Biquad> hp{bp[0], bp[1]};
    // The first two sections alone pass exactly half the power at 1000/√2 ≈ 707 Hz.
    EXPECT_NEAR(mag2(hp, 1000.0 / std::sqrt(2.0), 48000.0), 0.5, 1e-9);
    // An empty cascade is unity gain.
    EXPECT_EQ(mag2({}, 1234.0, 48000.0), 1.0);
    const std::vector<Biquad> pole{{1.0, 0.0, 0.0, -2.0, 1.0}};   // double pole at z = 1
    // The first three coefficients feed forward, so the denominator is (1 − z⁻¹)², which is zero
    // at DC and gives infinite gain.
    EXPECT_EQ(mag2(pole, 0.0, 48000.0), std::numeric_limits<double>::infinity());
}

TEST(SignalHelpers, FiltAgreesWithMag2) {
    const auto bp = bandFilter(2000.0, 0.5, 48000.0);
    std::vector<double> x(48000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2.0 * M_PI * 2500.0 * static_cast<double>(i) / 48000.0);
    const auto y = filt(bp, x);
    ASSERT_EQ(y.size(), x.size());
    double px = 0.0, py = 0.0;
    // The first half second is skipped so the filter's start-up transient does not bias the power
    // ratio.
    for (std::size_t i = 24000; i < x.size(); ++i) {
        px += x[i] * x[i];
        py += y[i] * y[i];
    }
    EXPECT_NEAR(py / px, mag2(bp, 2500.0, 48000.0), 1e-3);
    // An impulse through a single section gives its coefficients back.
    const std::vector<Biquad> one{{0.5, 0.25, 0.125, 0.0, 0.0}};
    EXPECT_EQ(filt(one, {1.0, 0.0, 0.0, 0.0}), (std::vector<double>{0.5, 0.25, 0.125, 0.0}));
}

TEST(SignalHelpers, CoherenceLimits) {
    const Cap omniA{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 1.0, 0.0};
    EXPECT_EQ(coherence({omniA}, 1000.0), 1.0);
    EXPECT_EQ(coherence({}, 1000.0), 1.0);
    // Coincident capsules with equal patterns.
    const Cap card{{1.0, 2.0, 1.0}, {0.0, -1.0, 0.0}, 0.5, 0.5};
    for (double f : {125.0, 1000.0, 8000.0}) EXPECT_NEAR(coherence({card, card}, f), 1.0, 1e-12) << f;
    // Two spaced omnis: the diffuse-field coherence is sinc(k d).
    const Cap omniB{{0.17, 0.0, 0.0}, {1.0, 0.0, 0.0}, 1.0, 0.0};
    for (double f : {250.0, 1000.0, 3000.0}) {
        // Speed of sound 343 m/s and spacing 0.17 m. At 1000 Hz, kd ≈ 3.114 and sinc ≈ 0.0089.
        const double kd = 2.0 * M_PI * f / 343.0 * 0.17;
        EXPECT_NEAR(coherence({omniA, omniB}, f), std::sin(kd) / kd, 1e-4) << f;
    }
    // The default receiver: the near-spaced cardioid pair loses coherence at high frequencies.
    const auto caps = receiver({3.0, 4.0, 1.5}, "near", "stereo");
    EXPECT_GT(coherence(caps, 125.0), coherence(caps, 8000.0));
}

TEST(SignalHelpers, IR2Length) {
    IR2 ir;
    EXPECT_EQ(ir.len(), 0u);
    ir[2].resize(7);
    ir[0].resize(3);
    // len reports the longest channel, 7 here, not the length of the first channel.
    EXPECT_EQ(ir.len(), 7u);
}

} // namespace
} // namespace qv::rvb::room::design::a1
