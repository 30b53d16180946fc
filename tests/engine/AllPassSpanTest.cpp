#include "qv/engine/AllPassSpan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The run form, in each vector width this processor runs, gives the per-sample form's bits
// (outputs, ring, position) for rings shorter and longer than a block, with and without the
// tiny-value flush, across blocks of odd lengths.
TEST(AllPassSpan, RunFormGivesThePerSampleBits) {
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64};
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        for (int ring : {1, 7, 14, 100, 300}) {
            for (float tiny : {0.0f, 1e-30f}) {
                SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", ring "
                                                << ring << ", tiny " << tiny);
                std::mt19937 rng(static_cast<unsigned>(ring));
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                std::vector<float> fast(static_cast<std::size_t>(ring)), plain(fast.size());
                for (std::size_t i = 0; i < fast.size(); ++i) fast[i] = plain[i] = u(rng);
                std::int32_t fastPos = ring / 2, plainPos = ring / 2;
                for (int block = 0; block < 16; ++block) {
                    int const n = lengths[block % 7];
                    std::vector<float> x(static_cast<std::size_t>(n));
                    // Some inputs tiny enough for the flush to matter.
                    for (float& v : x) v = block % 4 == 3 ? 1e-31f * u(rng) : u(rng);
                    std::vector<float> y = x;
                    qv::rvb::allPassSpan(x.data(), n, fast.data(), fastPos, ring, 0.6f, tiny, kernel);
                    qv::rvb::allPassPlain(y.data(), n, plain.data(), plainPos, ring, 0.6f, tiny);
                    ASSERT_EQ(fastPos, plainPos);
                    for (int i = 0; i < n; ++i) {
                        auto const at = static_cast<std::size_t>(i);
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(x[at]), std::bit_cast<std::uint32_t>(y[at])) << block << ", " << i;
                    }
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(plain[i])) << block << ", ring " << i;
                    }
                }
            }
        }
    }
}

} // namespace
