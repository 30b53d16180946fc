#include "a1/PolyCos.h"

#include "qv/rvb/room/design/a1/SignalHelpers.h"
#include "qv/rvb/room/design/cp/Coherence.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The targets against capsule coherence averaged over 16 frequencies per octave, as written (with
// std::cos): within 1e-12 for spaced and coincident pairs of several patterns and spacings.
TEST(Coherence, TargetsAgreeWithAveragedCapsuleCoherence) {
    struct Pair {
        const char* name;
        a1::Point d0, d1;
        double omni, fig8;
        a1::Point spacing;
    };
    const double h = 0.7071067811865476;
    const Pair pairs[] = {
        {"cardioids pointing apart, 0.2 m", {-h, -h, 0.0}, {h, -h, 0.0}, 0.5, 0.5, {0.2, 0.05, 0.02}},
        {"omnis 1 m apart", {0.0, -1.0, 0.0}, {0.0, -1.0, 0.0}, 1.0, 0.0, {1.0, 0.0, 0.0}},
        {"omnis 3 m apart", {0.0, -1.0, 0.0}, {0.0, -1.0, 0.0}, 1.0, 0.0, {0.0, 2.4, 1.8}},
        {"coincident figure-eights at 90 degrees", {-h, -h, 0.0}, {h, -h, 0.0}, 0.0, 1.0, {0.0, 0.0, 0.0}},
        {"supercardioids 0.17 m", {-0.5, -0.866, 0.0}, {0.5, -0.866, 0.0}, 0.37, 0.63, {0.17, 0.0, 0.0}},
    };
    for (const Pair& p : pairs) {
        std::vector<a1::Cap> caps(2);
        caps[0].pos = {2.9, 4.0, 1.5};
        caps[1].pos = {2.9 + p.spacing[0], 4.0 + p.spacing[1], 1.5 + p.spacing[2]};
        caps[0].dir = p.d0;
        caps[1].dir = p.d1;
        for (auto& c : caps) {
            c.omni = p.omni;
            c.fig8 = p.fig8;
        }
        const std::array<double, 7> got = cohTargets(caps);
        for (int k = 0; k < 7; ++k) {
            const double fc = 125.0 * std::pow(2.0, k);
            double sum = 0.0;
            for (int j = 0; j < 16; ++j) sum += 0.0625 * a1::coherence(caps, fc * std::pow(2.0, (j + 0.5) / 16.0 - 0.5));
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], std::clamp(sum, -0.99, 0.99), 1e-12) << p.name << ", octave " << k;
        }
        EXPECT_EQ(cohTargets(caps), got) << p.name;   // the same bits again
    }

    // One capsule is fully coherent, clamped.
    std::vector<a1::Cap> one(1);
    one[0].omni = 1.0;
    for (double v : cohTargets(one)) EXPECT_EQ(v, 0.99);
    // Coincident equal capsules clamp at the top too.
    for (double v : cohTargets({one[0], one[0]})) EXPECT_EQ(v, 0.99);
}

// polyCos against std::cos over the phases the coherence sums meet (|x| up to a few thousand
// radians) and round the quadrant boundaries, where the reduction is most delicate.
TEST(PolyCos, AgreesWithTheLibraryCosine) {
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i) {
        const double x = i * 0.0173 + 1e-3 * std::sin(i);
        worst = std::max(worst, std::fabs(a1::polyCos(x) - std::cos(x)));
    }
    for (int q = -4000; q <= 4000; ++q)
        for (double d : {-1e-9, 0.0, 1e-9}) {
            const double x = q * (M_PI / 2.0) + d;
            worst = std::max(worst, std::fabs(a1::polyCos(x) - std::cos(x)));
        }
    EXPECT_LT(worst, 1e-15);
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
