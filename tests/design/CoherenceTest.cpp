#include "qv/rvb/room/design/a1/SignalHelpers.h"
#include "qv/rvb/room/design/cp/Coherence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::rvb::room::design::cp {
namespace {

TEST(Coherence, Edges) {
    const auto& e = cohEdges();
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(e[k], 125.0 * std::sqrt(2.0) * std::pow(2.0, k), 1e-9) << k;
    EXPECT_EQ(e[0], 176.7766952966369);
    EXPECT_EQ(e[5], 5656.85424949238);
}

TEST(Coherence, TargetsEqualAveragedCapsuleCoherence) {
    // A spaced pair of cardioids pointing apart: coherence falls with frequency and goes negative.
    std::vector<a1::Cap> caps(2);
    caps[0].pos = {2.9, 4.0, 1.5};
    caps[1].pos = {3.1, 4.05, 1.52};
    caps[0].dir = {-0.7071067811865476, -0.7071067811865476, 0.0};
    caps[1].dir = {0.7071067811865476, -0.7071067811865476, 0.0};
    for (auto& c : caps) c.omni = c.fig8 = 0.5;
    const std::array<double, 7> got = cohTargets(caps);
    for (int k = 0; k < 7; ++k) {
        const double fc = 125.0 * std::pow(2.0, k);
        double sum = 0.0;
        for (int j = 0; j < 16; ++j) sum += 0.0625 * a1::coherence(caps, fc * std::pow(2.0, (j + 0.5) / 16.0 - 0.5));
        EXPECT_EQ(got[static_cast<std::size_t>(k)], std::clamp(sum, -0.99, 0.99)) << k;   // bit-identical
    }
    EXPECT_GT(got[0], got[3]);

    // One capsule is fully coherent, clamped.
    for (double v : cohTargets({caps[0]})) EXPECT_EQ(v, 0.99);
    // Coincident equal capsules clamp at the top too.
    for (double v : cohTargets({caps[0], caps[0]})) EXPECT_EQ(v, 0.99);
}

TEST(Coherence, MergedGroups) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::array<double, 7> coh;
        std::vector<double> edges;
        std::vector<double> values;
    };
    const auto& E = cohEdges();
    const Case cases[] = {
        {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {}, {0.5}},
        {{0.9, 0.9, 0.5, 0.5, 0.1, 0.1, 0.1}, {353.5533905932738, 1414.213562373095}, {0.9, 0.5, 0.1}},
        {{0.9, 0.7, 0.5, 0.3, 0.1, -0.1, -0.3}, {E[0], E[1], E[2], E[3], E[4], E[5]}, {0.9, 0.7, 0.5, 0.3, 0.1, -0.1, -0.3}},
        // Neighbours differ by 0.015 only, but the whole group must stay within the tolerance.
        {{0.5, 0.515, 0.53, 0.545, 0.56, 0.575, 0.59}, {E[1], E[3], E[5]},
         {(0.5 + 0.515) / 2.0, (0.53 + 0.545) / 2.0, (0.56 + 0.575) / 2.0, 0.59}},
        // A difference that is not a number joins the group.
        {{0.2, nan, 0.2, 0.2, 0.2, 0.2, 0.2}, {}, {nan}},
    };
    for (const Case& c : cases) {
        const CohGroups g = cohMerged(c.coh, 0.02);
        EXPECT_EQ(g.edges, c.edges);
        ASSERT_EQ(g.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            if (std::isnan(c.values[i])) EXPECT_TRUE(std::isnan(g.values[i]));
            else EXPECT_NEAR(g.values[i], c.values[i], 1e-15) << i;
        }
    }
}

} // namespace
} // namespace qv::rvb::room::design::cp
