#include "qv/engine/TapRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The run form, in each vector width this processor runs, gives the per-sample form's bits
// wherever the reads start, also for spans that wrap the ring more than once and starts at the
// ring's ends.
TEST(TapRead, RunFormGivesThePerSampleBits) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        for (unsigned size : {8u, 64u, 1024u}) {
            std::vector<float> ring(size);
            // A stretch of zeros with negative weights gives taps of -0, which zeroing first turns to +0.
            for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = i % 16 < 6 ? 0.0f : u(rng);
            std::vector<float> other(ring.rbegin(), ring.rend());
            auto weight = [&] { return size == 8u ? -std::abs(u(rng)) : u(rng); };
            float const c[4] = {weight(), weight(), weight(), weight()};
            for (unsigned base : {0u, 1u, 2u, size - 2u, size - 1u, size / 2u + 3u, 0u - 5u}) {
                for (int n : {1, 3, 31, 128, 9}) {
                    SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", ring "
                                                    << size << ", base " << base << ", n " << n);
                    std::vector<float> fast(static_cast<std::size_t>(n)), plain(fast.size());
                    for (std::size_t i = 0; i < fast.size(); ++i) fast[i] = plain[i] = u(rng);
                    qv::rvb::tapRead(ring.data(), size - 1u, base, c, 0.7f, fast.data(), n, kernel);
                    qv::rvb::tapReadPlain(ring.data(), size - 1u, base, c, 0.7f, plain.data(), n);
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(plain[i])) << i;
                    }
                    // The fresh form over whatever out holds: the bits of zeroing, then adding.
                    std::vector<float> zeroed(fast.size(), 0.0f);
                    qv::rvb::tapReadFresh(ring.data(), size - 1u, base, c, 0.7f, fast.data(), n, kernel);
                    qv::rvb::tapReadPlain(ring.data(), size - 1u, base, c, 0.7f, zeroed.data(), n);
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(zeroed[i])) << i;
                    }
                    // Two rings read at the same positions in one pass.
                    std::vector<float> pairA(fast.size(), u(rng)), pairB(fast.size(), u(rng)), zeroedB(fast.size(), 0.0f);
                    qv::rvb::tapReadFreshPair(ring.data(), other.data(), size - 1u, base, c, 0.7f, pairA.data(), pairB.data(),
                                              n, kernel);
                    qv::rvb::tapReadPlain(other.data(), size - 1u, base, c, 0.7f, zeroedB.data(), n);
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(pairA[i]), std::bit_cast<std::uint32_t>(zeroed[i])) << i;
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(pairB[i]), std::bit_cast<std::uint32_t>(zeroedB[i])) << i;
                    }
                }
            }
        }
    }
}

// A whole set of taps in one call gives each tap's per-sample bits: taps whose reads stay clear of
// the ring's ends (the usual block, whole vectors) and taps that cross them, in blocks of whole and
// partial vectors.
TEST(TapRead, SetFormGivesEachTapsPerSampleBits) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    constexpr unsigned kSize = 256;
    constexpr std::size_t kStride = 136;
    std::vector<float> mid(kSize), side(kSize);
    for (std::size_t i = 0; i < kSize; ++i) {
        mid[i] = i % 16 < 4 ? 0.0f : u(rng);   // taps of -0 where the weights are negative
        side[i] = u(rng);
    }
    std::int32_t const delay[4] = {40, 3, 250, 129};
    std::array<float, 4> weights[4];
    float gain[4];
    for (int t = 0; t < 4; ++t) {
        for (float& w : weights[t]) w = t == 1 ? -std::abs(u(rng)) : u(rng);
        gain[t] = u(rng);
    }
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        for (unsigned write : {0u, 1u, 45u, 100u, 200u, 255u}) {
            for (int n : {32, 8, 128, 31, 1}) {
                for (int count : {4, 1, 0}) {
                    SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four")
                                                    << ", write " << write << ", n " << n << ", taps " << count);
                    std::vector<float> outs(8 * kStride);
                    for (float& x : outs) x = u(rng);
                    std::vector<float> const before = outs;
                    qv::rvb::TapPairSet const set{count, delay, weights, gain};
                    qv::rvb::tapReadFreshPairs(mid.data(), side.data(), kSize - 1u, write, set, outs.data(), kStride, n,
                                               kernel);
                    for (int t = 0; t < 4; ++t) {
                        for (int r = 0; r < 2; ++r) {
                            float const* got = outs.data() + (2 * t + r) * kStride;
                            std::vector<float> want(before.begin() + (2 * t + r) * kStride,
                                                    before.begin() + (2 * t + r + 1) * kStride);
                            if (t < count) {
                                float const c[4] = {weights[t][0], weights[t][1], weights[t][2], weights[t][3]};
                                std::fill_n(want.begin(), n, 0.0f);
                                qv::rvb::tapReadPlain((r == 0 ? mid : side).data(), kSize - 1u,
                                                      write - static_cast<unsigned>(delay[t]), c, gain[t], want.data(), n);
                            }
                            for (std::size_t i = 0; i < kStride; ++i) {
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                                    << "tap " << t << (r == 0 ? " mid " : " side ") << i;
                            }
                        }
                    }
                }
            }
        }
    }
}

} // namespace
