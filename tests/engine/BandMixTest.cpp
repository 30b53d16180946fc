/*
 * Checks that `bandMix` matches a scalar loop bit for bit. The loop sums, from +0 and in band
 * order, each band's left and right inputs weighted by a same-side gain and a cross gain. Each
 * kernel width that `runs` allows is tried, for every band count from one to seven and for block
 * lengths around the vector widths.
 */
#include "qv/engine/BandMix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Each form, in each vector width this processor runs, gives the bits of the mix written sample
// by sample (sums from zero in band order) for one to seven bands and blocks of every remainder,
// also where a band carries -0 (a sum from +0 keeps +0).
TEST(BandMix, EveryFormGivesTheBitsOfTheMixSampleBySample) {
    // Seven bands of 128 samples: the largest band count and block tried.
    constexpr int kBands = 7;
    constexpr int kBlock = 128;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::vector<float>> l(kBands, std::vector<float>(kBlock)), r = l;
    for (int k = 0; k < kBands; ++k) {
        for (int i = 0; i < kBlock; ++i) {
            // Every band carries -0 at the same samples (i = 4, 13, 22, …). There the reference's
            // sum, started from +0, stays +0.
            l[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = i % 9 == 4 ? -0.0f : u(rng);
            r[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = i % 9 == 4 ? -0.0f : u(rng);
        }
    }
    float const* left[kBands];
    float const* right[kBands];
    // One same-side gain and one cross gain per band, drawn after the samples.
    float same[kBands], cross[kBands];
    for (int k = 0; k < kBands; ++k) {
        left[k] = l[static_cast<std::size_t>(k)].data();
        right[k] = r[static_cast<std::size_t>(k)].data();
        same[k] = u(rng);
        cross[k] = u(rng);
    }
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        for (int bands = 1; bands <= kBands; ++bands) {
            // Lengths just below, at and just above 8, 16 and 32 reach every remainder of both
            // vector widths.
            for (int n : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 128}) {
                SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", bands "
                                                << bands << ", n " << n);
                // Prefilled with 5, so any write past `n` shows up. The reference keeps 5 there.
                std::vector<float> outL(kBlock, 5.0f), outR(kBlock, 5.0f);
                qv::rvb::bandMix(left, right, same, cross, bands, outL.data(), outR.data(), n, kernel);
                for (int i = 0; i < kBlock; ++i) {
                    auto const at = static_cast<std::size_t>(i);
                    float wantL = 5.0f, wantR = 5.0f;
                    if (i < n) {
                        wantL = wantR = 0.0f;
                        for (int k = 0; k < bands; ++k) {
                            // Left gets same × left plus cross × right, and right the mirror of
                            // it. The reference adds them in band order.
                            wantL += same[k] * left[k][i] + cross[k] * right[k][i];
                            wantR += cross[k] * left[k][i] + same[k] * right[k][i];
                        }
                    }
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(outL[at]), std::bit_cast<std::uint32_t>(wantL)) << i;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(outR[at]), std::bit_cast<std::uint32_t>(wantR)) << i;
                }
            }
        }
    }
}

} // namespace
