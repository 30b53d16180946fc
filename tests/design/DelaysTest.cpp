/*
 * Tests makeDelays. Worked rooms must give exact 16-delay lists. Decays within one rung must give
 * the same list, while crossing a rung boundary changes it. Across rates, decays and room sizes,
 * every list must be sorted, 16 long and pairwise coprime.
 */
#include "qv/design/att/Delays.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qv::rvb::room::design::att {
namespace {

using V = std::vector<std::int32_t>;

// With 16 delays this checks 120 pairs.
void expectPairwiseCoprime(const V& d) {
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t j = i + 1; j < d.size(); ++j) EXPECT_EQ(std::gcd(d[i], d[j]), 1) << d[i] << " " << d[j];
}

TEST(Delays, WorkedLists) {
    struct Case {
        double fs;
        RoomDims dims;
        double decay;
        V want;
    };
    const Case cases[] = {
        {48000.0, {6.0, 7.0, 3.0}, 0.8, {246, 265, 283, 307, 329, 353, 383, 409, 443, 473, 509, 551, 593, 641, 683, 739}},
        {44100.0, {6.0, 7.0, 3.0}, 0.8, {226, 243, 263, 281, 301, 325, 349, 379, 407, 437, 467, 503, 541, 587, 631, 677}},
        // The 8 s extreme lies in the rung just above 8 s.
        {48000.0, {20.0, 25.0, 10.0}, 8.0,
         {1965, 2114, 2273, 2447, 2633, 2833, 3049, 3281, 3529, 3797, 4087, 4397, 4733, 5093, 5477, 5893}},
    };
    // Exact lists. The 44.1 kHz list roughly scales the 48 kHz one: 246 × 44100/48000 ≈ 226.
    for (const Case& c : cases) EXPECT_EQ(makeDelays(c.fs, c.dims, c.decay, 0.15), c.want) << c.fs << " " << c.decay;
}

TEST(Delays, DecayRungs) {
    const RoomDims small{6.0, 7.0, 3.0};   // short mean free path: the rung sets the spacing
    const auto at = [&](double t) { return makeDelays(48000.0, small, t, 0.15); };
    // Boundaries shown at 0.5 s and 4.0 s. Rungs [0.1, 0.5), [0.5, 1), [2, 4) and [4, 8] each give
    // one list.
    EXPECT_NE(at(3.999), at(4.0));
    EXPECT_EQ(at(4.0), at(6.0));
    EXPECT_EQ(at(4.0), at(8.0));
    EXPECT_EQ(at(2.0), at(3.999));
    EXPECT_NE(at(0.499), at(0.5));
    EXPECT_EQ(at(0.5), at(0.999));
    EXPECT_EQ(at(0.1), at(0.499));
    // A large room's mean free path outweighs a short decay.
    EXPECT_EQ(makeDelays(48000.0, {20.0, 25.0, 10.0}, 0.3, 0.15), makeDelays(48000.0, {20.0, 25.0, 10.0}, 0.9, 0.15));
}

TEST(Delays, PairwiseCoprimeNearTargets) {
    // 36 combinations of rate, decay and room.
    for (const double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const double decay : {0.3, 1.5, 8.0})
            for (const RoomDims dims : {RoomDims{2.0, 2.0, 2.0}, RoomDims{6.0, 7.0, 3.0}, RoomDims{40.0, 30.0, 15.0}}) {
                const V d = makeDelays(fs, dims, decay, 0.15);
                ASSERT_EQ(d.size(), 16u);
                expectPairwiseCoprime(d);
                EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
            }
    // A tiny rate squeezes the candidate windows below 2: still 16 distinct coprime delays.
    const V d = makeDelays(1000.0, {6.0, 7.0, 3.0}, 0.8, 0.15);
    ASSERT_EQ(d.size(), 16u);
    // At a 1 kHz rate every delay is still at least 2 samples.
    for (std::int32_t v : d) EXPECT_GE(v, 2);
    expectPairwiseCoprime(d);
}

} // namespace
} // namespace qv::rvb::room::design::att
