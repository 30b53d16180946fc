#include "qv/engine/TapRead.h"

#include <gtest/gtest.h>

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

} // namespace
