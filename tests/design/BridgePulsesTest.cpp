#include "BridgePulses.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::detail {
namespace {

using design::cp::S1Plan;

// A plan whose bridge window runs from 12 ms to 62 ms after a predelay of 481 samples (10 ms at
// 48 kHz), with residual energy in group 1 everywhere and in group 0 only in its first 10 ms.
S1Plan bridgePlanAt(double fs) {
    S1Plan p;
    p.fs = fs;
    p.predelayPos = std::lround(fs * 0.01) + 1;
    p.tapFromMs = 12.0;
    p.bridgeToMs = 62;
    for (auto& r : p.bridgeResid) r.assign(100, 0.0);
    for (int k = 12; k < 62; ++k) p.bridgeResid[1][static_cast<std::size_t>(k)] = 1e-4;
    for (int k = 12; k < 22; ++k) p.bridgeResid[0][static_cast<std::size_t>(k)] = 4e-4;
    return p;
}

TEST(BridgePulses, ListsFollowTheResidualEnergy) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        const S1Plan p = bridgePlanAt(fs);
        LateLoad a{}, b{};
        ASSERT_TRUE(bridgeFrom(p, fs, a, nullptr));
        ASSERT_TRUE(bridgeFrom(p, fs, b, nullptr));
        EXPECT_EQ(a.pulseCount, b.pulseCount);
        EXPECT_EQ(a.pulseDelay, b.pulseDelay);
        EXPECT_EQ(a.pulseWeights, b.pulseWeights);
        EXPECT_EQ(a.bridgeEdges, (std::array<double, 2>{353.5533905932738, 2828.42712474619}));
        const std::int64_t lo = p.predelayPos + static_cast<std::int64_t>(std::ceil(12.0 * fs / 1000.0 - 1e-9));
        const std::int64_t hi = p.predelayPos + static_cast<std::int64_t>(std::ceil(62.0 * fs / 1000.0));
        EXPECT_EQ(a.bridgeSpan, hi + 136);
        const double beta1 = bridgeBetaAt(1, fs), beta0 = bridgeBetaAt(0, fs);
        for (std::size_t list = 0; list < 4; ++list) {
            // One candidate per half millisecond over 50 ms; residual energy in every one of them.
            EXPECT_GE(a.pulseCount[list], 95);
            EXPECT_LE(a.pulseCount[list], 101);
            for (std::int32_t i = 0; i < a.pulseCount[list]; ++i) {
                const auto u = static_cast<std::size_t>(i);
                const std::int32_t pos = a.pulseDelay[list][u];
                EXPECT_GE(pos, lo);
                EXPECT_LT(pos, hi);
                if (i > 0) {
                    EXPECT_GT(pos, a.pulseDelay[list][u - 1]);
                }
                const auto ms = static_cast<std::int64_t>(std::floor(static_cast<double>(pos - p.predelayPos) * 1000.0 / fs));
                const auto& w = a.pulseWeights[list][u];
                EXPECT_EQ(w[2], 0.0f);
                EXPECT_NEAR(std::fabs(w[1]), std::sqrt(2.0 * 1e-4 * fs / (beta1 * (fs / 1000.0) * 2000.0)), 1e-6 * std::fabs(w[1]));
                if (ms < 22) {
                    EXPECT_NEAR(std::fabs(w[0]), std::sqrt(2.0 * 4e-4 * fs / (beta0 * (fs / 1000.0) * 2000.0)), 1e-6 * std::fabs(w[0]));
                    EXPECT_EQ(std::signbit(w[0]), std::signbit(w[1]));   // one sign per pulse
                } else {
                    EXPECT_EQ(w[0], 0.0f);
                }
            }
        }
        // The four lists draw from their own streams.
        EXPECT_NE(a.pulseDelay[0], a.pulseDelay[1]);
        EXPECT_NE(a.pulseDelay[2], a.pulseDelay[3]);
    }
}

TEST(BridgePulses, EmptyWindowAndRefusals) {
    S1Plan p = bridgePlanAt(48000.0);
    p.tapFromMs = 70.0;   // after the window's end
    LateLoad late{};
    ASSERT_TRUE(bridgeFrom(p, 48000.0, late, nullptr));
    EXPECT_EQ(late.pulseCount, (std::array<std::int32_t, 4>{}));
    EXPECT_EQ(late.bridgeSpan, p.predelayPos + 62 * 48 + 136);

    std::string err;
    p = bridgePlanAt(48000.0);
    p.bridgeEqS.assign(11, design::sb::Biq{});
    EXPECT_FALSE(bridgeFrom(p, 48000.0, late, &err));
    EXPECT_EQ(err, "bridge: too many EQ stages");
    p.bridgeEqS.assign(10, design::sb::Biq{});
    EXPECT_TRUE(bridgeFrom(p, 48000.0, late, &err));
    EXPECT_EQ(late.bridgeEqSideCount, 10);

    // 150 ms of residual energy is about 300 candidates per list.
    p.bridgeToMs = 162;
    for (auto& r : p.bridgeResid) r.assign(200, 1e-4);
    EXPECT_FALSE(bridgeFrom(p, 48000.0, late, &err));
    EXPECT_EQ(err, "bridge: too many pulses");
}

TEST(BridgePulses, BandNormalisersPerRate) {
    for (double fs : {44100.0, 48000.0, 192000.0}) {
        double sum = 0.0;
        for (int b = 0; b < 3; ++b) {
            EXPECT_GT(bridgeBetaAt(b, fs), 0.0);
            sum += bridgeBetaAt(b, fs);
        }
        // The split passes a unit impulse's energy (fs / 48000 after conversion) within a few dB.
        EXPECT_GT(sum, 0.5);
        EXPECT_LT(sum, 2.0);
    }
    EXPECT_EQ(bridgeBetaAt(1, 48000.0), bridgeBetaAt(1, 48000.2));   // one entry per whole rate
}

} // namespace
} // namespace qv::rvb::room::detail
