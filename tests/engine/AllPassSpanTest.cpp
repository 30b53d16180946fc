/*
 * Checks that the vector forms of the all-pass filter give exactly the bits of the per-sample
 * reference `allPassPlain`. The first test runs one stage through `allPassSpan`. The second runs a
 * chain through `allPassChain` and compares it with the reference applied stage after stage. Each
 * case starts both sides from equal ring contents and positions, then feeds them the same blocks
 * of varied lengths. After every block it compares outputs, ring contents and positions by their
 * bit patterns. Kernel widths that `runs` reports as unavailable are skipped.
 */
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
    // Seven lengths cycled over 16 blocks. They include 1, odd lengths and blocks both shorter and
    // longer than most rings.
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64};
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        // Rings of 1 and 7 are shorter than an eight-wide vector; 300 is longer than any block.
        for (int ring : {1, 7, 14, 100, 300}) {
            // Each case runs with `tiny` at 0 and at 1e-30, the two values passed as the flush
            // argument.
            for (float tiny : {0.0f, 1e-30f}) {
                SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", ring "
                                                << ring << ", tiny " << tiny);
                // Seeding with the ring length gives each ring size its own repeatable contents.
                // Both copies start equal.
                std::mt19937 rng(static_cast<unsigned>(ring));
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                std::vector<float> fast(static_cast<std::size_t>(ring)), plain(fast.size());
                for (std::size_t i = 0; i < fast.size(); ++i) fast[i] = plain[i] = u(rng);
                // Both sides start mid-ring; for ring 7 this is position 3, so any block longer
                // than 4 samples wraps at once.
                std::int32_t fastPos = ring / 2, plainPos = ring / 2;
                for (int block = 0; block < 16; ++block) {
                    int const n = lengths[block % 7];
                    std::vector<float> x(static_cast<std::size_t>(n));
                    // Some inputs tiny enough for the flush to matter.
                    for (float& v : x) v = block % 4 == 3 ? 1e-31f * u(rng) : u(rng);
                    std::vector<float> y = x;
                    // Same input and gain 0.6. Each form updates its own ring and position in
                    // place, which later blocks then read.
                    qv::rvb::allPassSpan(x.data(), n, fast.data(), fastPos, ring, 0.6f, tiny, kernel);
                    qv::rvb::allPassPlain(y.data(), n, plain.data(), plainPos, ring, 0.6f, tiny);
                    ASSERT_EQ(fastPos, plainPos);
                    for (int i = 0; i < n; ++i) {
                        auto const at = static_cast<std::size_t>(i);
                        // `bit_cast` makes the comparison exact, so even +0 against -0 fails.
                        // `ASSERT` stops at the first mismatch and reports block and sample.
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(x[at]), std::bit_cast<std::uint32_t>(y[at])) << block << ", " << i;
                    }
                    // Ring contents must match as well, or later blocks would drift apart even
                    // while this block's outputs agree.
                    for (std::size_t i = 0; i < fast.size(); ++i) {
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[i]), std::bit_cast<std::uint32_t>(plain[i])) << block << ", ring " << i;
                    }
                }
            }
        }
    }
}

// A chain, in each vector width this processor runs, gives the bits of the per-sample form stage
// after stage (outputs, rings, positions): rings from a vector's length up (eight samples at a time
// crossing ring ends anywhere), a ring shorter than a vector (stage after stage), chains of one to
// five stages, and blocks of odd lengths, with and without the tiny-value flush.
TEST(AllPassSpan, ChainGivesTheBitsOfEachStageInTurn) {
    // A name for the trace and one ring length per stage; the number of lengths sets the chain's
    // length.
    struct Case {
        char const* name;
        std::vector<int> rings;
    };
    Case const cases[] = {{"diffuser lengths", {31, 43, 57, 96}},
                          {"rings of one vector", {8, 8, 8, 8}},
                          {"rings just past a vector", {9, 10, 11, 12}},
                          {"a ring shorter than a vector", {40, 7, 90, 12}},
                          {"one stage", {13}},
                          {"three stages", {19, 8, 44}},
                          {"five stages", {9, 20, 33, 8, 15}}};
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64, 8, 9};
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        if (!qv::rvb::runs(kernel)) continue;
        for (Case const& c : cases) {
            for (float tiny : {0.0f, 1e-30f}) {
                SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", "
                                                << c.name << ", tiny " << tiny);
                std::mt19937 rng(5);
                std::uniform_real_distribution<float> u(-1.0f, 1.0f);
                std::size_t const count = c.rings.size();
                std::vector<std::vector<float>> fast(count), plain(count);
                // The chain's state lives in these stages. The reference keeps its own ring copies
                // in `plain` and its positions in `plainPos`.
                std::vector<qv::rvb::AllPassStage> stages(count);
                std::vector<std::int32_t> plainPos(count);
                for (std::size_t k = 0; k < count; ++k) {
                    int const length = c.rings[k];
                    fast[k].resize(static_cast<std::size_t>(length));
                    for (float& v : fast[k]) v = u(rng);
                    plain[k] = fast[k];
                    // Stages start at different offsets: for rings {40, 7, 90, 12} the positions
                    // are 1, 4, 7 and 10.
                    plainPos[k] = static_cast<std::int32_t>((3 * k + 1) % static_cast<std::size_t>(length));
                    // Each stage points at its `fast` ring and gets gain 0.4 + 0.1k, from 0.4 up
                    // to 0.8 over five stages. The chain writes the new position back into the
                    // stage.
                    stages[k] = {fast[k].data(), plainPos[k], length, 0.4f + 0.1f * static_cast<float>(k)};
                }
                // 27 blocks cycle the nine lengths three times. Blocks 3, 7, 11 and so on carry
                // the tiny inputs.
                for (int block = 0; block < 27; ++block) {
                    int const n = lengths[block % std::size(lengths)];
                    std::vector<float> x(static_cast<std::size_t>(n));
                    for (float& v : x) v = block % 4 == 3 ? 1e-31f * u(rng) : u(rng);
                    std::vector<float> y = x;
                    // The chain runs every stage on `x`. The reference runs stage after stage on
                    // `y`, each stage's output feeding the next with the same gain.
                    qv::rvb::allPassChain(x.data(), n, stages.data(), static_cast<int>(count), tiny, kernel);
                    for (std::size_t k = 0; k < count; ++k) {
                        qv::rvb::allPassPlain(y.data(), n, plain[k].data(), plainPos[k], c.rings[k], stages[k].gain, tiny);
                    }
                    for (int i = 0; i < n; ++i) {
                        auto const at = static_cast<std::size_t>(i);
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(x[at]), std::bit_cast<std::uint32_t>(y[at])) << block << ", " << i;
                    }
                    for (std::size_t k = 0; k < count; ++k) {
                        // Positions are checked stage by stage, since a chain keeps each stage's
                        // ring and position apart.
                        ASSERT_EQ(stages[k].position, plainPos[k]) << block << ", stage " << k;
                        for (std::size_t i = 0; i < fast[k].size(); ++i) {
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[k][i]), std::bit_cast<std::uint32_t>(plain[k][i]))
                                << block << ", stage " << k << ", ring " << i;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
