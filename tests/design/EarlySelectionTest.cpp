#include "EarlyTestFrames.h"
#include "qv/design/cp/EarlySelection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::design::cp {
namespace {

using testing::path;
using testing::twoCapsuleFrame;

const std::uint32_t kKeyX2 = 3034;   // (2, 0, 0)
const std::uint32_t kKeyY2 = 2490;   // (0, 2, 0)

TEST(EarlySelection, LaneKeys) {
    EXPECT_EQ(pathKey(path(2, 0, 0, 1.0)), kKeyX2);
    EXPECT_EQ(pathKey(path(0, 2, 0, 1.0)), kKeyY2);
    EXPECT_EQ(pathKey(path(-3, 0, 0, 1.0)), 5u * 289 + 8 * 17 + 8);
    EXPECT_EQ(pathLaneKey(path(2, 0, 0, 1.0, 100.0, 1, 1)), kKeyX2 * 4 + 3);
    EXPECT_EQ(mergedLaneKey(2, 1, 0), 0x40000000u | 10u);
}

// Two order-2 groups of one path each compete for one lane; B has the lower key.
struct CompeteRow {
    const char* what;
    double gainA, gainB;   // amplitudes; energies go with the square
    bool keepA;
    std::uint32_t winner;
};

TEST(EarlySelection, CandidatesCompeteByEnergyWithKeptBonus) {
    const CompeteRow rows[] = {
        {"stronger wins", 1.0, std::sqrt(1.9), false, kKeyY2},
        {"kept bonus beats 1.9x", 1.0, std::sqrt(1.9), true, kKeyX2},
        {"kept bonus loses to 2x", 1.0, std::sqrt(2.0), true, kKeyY2},
        {"equal scores: lower key", 1.0, 1.0, false, kKeyY2},
    };
    for (const CompeteRow& r : rows) {
        a1::Frame f = twoCapsuleFrame();
        f.refl = {path(2, 0, 0, r.gainA, 100.0), path(0, 2, 0, r.gainB, 200.0)};
        const std::vector<std::uint32_t> keep{kKeyX2};
        const S2Sel s = s2Select(f, 1, 3.0, r.keepA ? &keep : nullptr);
        ASSERT_EQ(s.keys.size(), 1u) << r.what;
        EXPECT_EQ(s.keys[0], r.winner) << r.what;
        ASSERT_EQ(s.merged.size(), 1u) << r.what;
    }
}

TEST(EarlySelection, TooLargeCandidateIsSkippedForASmallerOne) {
    a1::Frame f = twoCapsuleFrame();
    // Group (2,0,0) is strongest but has three paths; (0,2,0) has one, (0,0,2) one and weakest.
    f.refl = {path(2, 0, 0, 3.0, 100.0, 0, 0), path(2, 0, 0, 3.0, 100.0, 0, 1), path(2, 0, 0, 3.0, 100.0, 1, 0),
              path(0, 2, 0, 2.0), path(0, 0, 2, 1.0)};
    const S2Sel s = s2Select(f, 2, 3.0, nullptr);
    EXPECT_EQ(s.keys, (std::vector<std::uint32_t>{pathKey(f.refl[4]), kKeyY2}));
    EXPECT_EQ(s.paths, (std::vector<std::int32_t>{3, 4}));
    // The skipped group's paths are merged per (source, capsule, order).
    ASSERT_EQ(s.merged.size(), 3u);
    EXPECT_EQ(s.merged[0].source, 0);
    EXPECT_EQ(s.merged[0].capsule, 0);
    EXPECT_EQ(s.merged[1].capsule, 1);
    EXPECT_EQ(s.merged[2].source, 1);
}

TEST(EarlySelection, FirstOrderGroupsAlwaysGetLanes) {
    a1::Frame f = twoCapsuleFrame();
    f.refl = {path(1, 0, 0, 0.1, 50.0, 0, 0), path(1, 0, 0, 0.1, 50.0, 0, 1), path(0, -1, 0, 0.1),
              path(0, 0, 2, 5.0)};
    const S2Sel s = s2Select(f, 1, 3.0, nullptr);
    EXPECT_EQ(s.paths, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(s.keys.size(), 2u);
    ASSERT_EQ(s.merged.size(), 1u);
    EXPECT_EQ(s.merged[0].order, 2);
}

TEST(EarlySelection, MergedLanesAreEnergyWeighted) {
    a1::Frame f = twoCapsuleFrame();
    // gainNorm 2 and 4: energies 1 and 4 (gainScale 0.5).
    f.refl = {path(0, 2, 0, 2.0, 100.0, 1, 0, 0.2), path(0, 0, 3, 0.0, 900.0, 1, 0), path(2, 0, 0, 4.0, 300.0, 1, 0, 0.4),
              path(0, 1, 1, 4.0, 500.0, 1, 0, 0.4), path(0, 1, 1, 2.0, 100.0, 0, 1, 0.2)};
    f.refl[3].culled = true;                                   // culled paths take no part
    f.refl.push_back(path(1, 1, 0, 9.0, 100.0, 0, 2));          // capsule out of range
    const S2Sel s = s2Select(f, 0, 3.0, nullptr);
    EXPECT_TRUE(s.keys.empty());
    EXPECT_TRUE(s.paths.empty());
    ASSERT_EQ(s.merged.size(), 2u);
    // (0, 1, 2) before (1, 0, 2); the zero-energy order-3 bucket yields no lane.
    EXPECT_EQ(s.merged[0].source, 0);
    EXPECT_EQ(s.merged[0].capsule, 1);
    EXPECT_NEAR(s.merged[0].gain, 1.0, 1e-15);
    const S2Proxy& m = s.merged[1];
    EXPECT_EQ(m.source, 1);
    EXPECT_EQ(m.capsule, 0);
    EXPECT_EQ(m.order, 2);
    EXPECT_NEAR(m.delay48, (1.0 * 100.0 + 4.0 * 300.0) / 5.0, 1e-12);
    EXPECT_NEAR(m.pole48, (1.0 * 0.2 + 4.0 * 0.4) / 5.0, 1e-15);
    EXPECT_NEAR(m.gain, std::sqrt(5.0), 1e-15);
}

TEST(EarlySelection, EmptySceneSelectsNothing) {
    const S2Sel s = s2Select(twoCapsuleFrame(), 128, 3.0, nullptr);
    EXPECT_TRUE(s.paths.empty());
    EXPECT_TRUE(s.merged.empty());
    EXPECT_TRUE(s.keys.empty());
}

TEST(RenderEarlyVar, EmptySceneGivesFourOneSampleResponses) {
    const a1::IR2 ir = renderEarlyVar(twoCapsuleFrame(), EarlyVar{});
    for (const auto& v : ir.ir) EXPECT_EQ(v, std::vector<double>{0.0});
}

TEST(RenderEarlyVar, SpecularPathsThroughTheirOnePole) {
    a1::Frame f = twoCapsuleFrame();
    f.refl = {path(1, 0, 0, 2.0, 101.0, 1, 0), path(0, 1, 0, 2.0, 200.5, 0, 1), path(0, 0, 1, 2.0, 300.0, 0, 0, 0.5)};
    const a1::IR2 ir = renderEarlyVar(f, EarlyVar{0, 3.0, nullptr});
    ASSERT_EQ(ir[0].size(), ir[3].size());
    // Whole-sample delay: one sample of amplitude 0.5 x 2 at index delay48.
    EXPECT_EQ(ir[2][101], 1.0);
    EXPECT_EQ(ir[2][100], 0.0);
    EXPECT_EQ(ir[2][102], 0.0);
    // Half a sample: the four Lagrange weights around it.
    const auto w = a1::lagrange4(0.5);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ir[1][199 + k], w[k], 1e-15) << k;
    // One-pole 0.5: y = 0.5, 0.25, ... from the tap at 300.
    EXPECT_EQ(ir[0][299], 0.0);
    EXPECT_NEAR(ir[0][300], 0.5, 1e-15);
    EXPECT_NEAR(ir[0][301], 0.25, 1e-15);
    EXPECT_NEAR(ir[0][311], std::pow(0.5, 12), 1e-15);
    EXPECT_EQ(ir[3][100], 0.0);
}

TEST(RenderEarlyVar, AllFourInterpolationTapsRun) {
    a1::Frame f = twoCapsuleFrame();
    // A fraction of one ulp: the first three outputs fall below the ringing floor, the fourth
    // tap must still be added.
    const double d = std::nextafter(10.0, 11.0);
    f.refl = {path(1, 0, 0, 2.0, d), path(0, 1, 0, 2.0, 400.0)};
    const a1::IR2 ir = renderEarlyVar(f, EarlyVar{0, 3.0, nullptr});
    const auto w = a1::lagrange4(d - 10.0);
    ASSERT_LT(std::abs(w[2]), 1e-14);
    ASSERT_NE(w[3], 0.0);
    EXPECT_EQ(ir[0][11], w[2]);
    EXPECT_EQ(ir[0][12], w[3]);
}

TEST(RenderEarlyVar, ScatteredEnergyPassesTheScatterUnits) {
    a1::Frame f = twoCapsuleFrame();
    f.refl = {path(1, 0, 0, 2.0, 101.0, 0, 1, 0.0, 1.0)};
    const a1::IR2 ir = renderEarlyVar(f, EarlyVar{});
    // No specular part; the scatter chain starts after its 24-sample pre-delay with (-0.6)^4.
    EXPECT_EQ(ir[1][101], 0.0);
    EXPECT_EQ(ir[1][124], 0.0);
    EXPECT_NEAR(ir[1][125], 0.1296, 1e-15);
    // Energy is kept: four all-passes in series are lossless.
    double e = 0.0;
    for (double v : ir[1]) e += v * v;
    EXPECT_NEAR(e, 1.0, 1e-6);
    for (std::size_t ch : {0u, 2u, 3u}) EXPECT_EQ(ir[ch], std::vector<double>(ir[1].size(), 0.0));
}

TEST(RenderEarlyVar, UnselectedPathsReachOnlyTheScatterFeed) {
    a1::Frame f = twoCapsuleFrame();
    f.refl = {path(1, 0, 0, 2.0, 101.0), path(0, 0, 2, 2.0, 201.0)};
    const a1::IR2 all = renderEarlyVar(f, EarlyVar{0, 3.0, nullptr});
    const a1::IR2 sel = renderEarlyVar(f, EarlyVar{1, 3.0, nullptr});
    EXPECT_EQ(all[0][201], 1.0);
    EXPECT_EQ(sel[0][201], 0.0);                       // merged: no specular sample
    EXPECT_NEAR(sel[0][201 + 24], 0.1296, 1e-15);      // but through the scatter units
    EXPECT_EQ(sel[0][101], 1.0);                       // the first-order path keeps its lane
}

} // namespace
} // namespace qv::rvb::room::design::cp
