/*
 * Tests the coherence design helpers. cohEdges gives the octave edges. cohTargets gives seven
 * per-octave targets, checked against a 16-point average of a1::coherence and bit for bit against
 * a plain scalar loop. The lane cosine polyCosLanes is checked against the scalar polyCos, and
 * polyCos against std::cos. cohMerged groups neighbouring octaves. Each test builds its own
 * capsules or inputs and shares no state with the others.
 */
#include "a1/PolyCos.h"

#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/cp/Coherence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv::rvb::room::design::cp {
namespace {

TEST(Coherence, Edges) {
    const auto& e = cohEdges();
    // Edge k is the geometric midpoint between octave centres 125·2^k and 125·2^(k+1), so edge 0
    // is 125·√2 ≈ 176.78 Hz.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(e[k], 125.0 * std::sqrt(2.0) * std::pow(2.0, k), 1e-9) << k;
    // Exact equality pins the bits, not just the value to 1e-9.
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
    // h is 1/√2, so {±h, -h, 0} are unit axes 90 degrees apart, each 45 degrees off -y.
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
        // The second capsule sits at the first plus the pair's spacing; a zero spacing makes the
        // pair coincident.
        caps[1].pos = {2.9 + p.spacing[0], 4.0 + p.spacing[1], 1.5 + p.spacing[2]};
        caps[0].dir = p.d0;
        caps[1].dir = p.d1;
        // Both capsules share one pattern, omni + fig8·cos(angle to axis); 0.5/0.5 is a cardioid.
        for (auto& c : caps) {
            c.omni = p.omni;
            c.fig8 = p.fig8;
        }
        const std::array<double, 7> got = cohTargets(caps);
        for (int k = 0; k < 7; ++k) {
            const double fc = 125.0 * std::pow(2.0, k);
            double sum = 0.0;
            // Sixteen frequencies per octave at fc·2^((j+0.5)/16 − 0.5), from fc·2^(-15/32) to
            // fc·2^(15/32). The weight 0.0625 = 1/16 makes the sum their mean.
            for (int j = 0; j < 16; ++j) sum += 0.0625 * a1::coherence(caps, fc * std::pow(2.0, (j + 0.5) / 16.0 - 0.5));
            // The reference mean is clamped to ±0.99 before the comparison, like the targets.
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], std::clamp(sum, -0.99, 0.99), 1e-12) << p.name << ", octave " << k;
        }
        // Two calls must give equal arrays; std::array equality compares every double exactly.
        EXPECT_EQ(cohTargets(caps), got) << p.name;   // the same bits again
    }

    // One capsule is fully coherent, clamped.
    std::vector<a1::Cap> one(1);
    one[0].omni = 1.0;
    // A lone omni capsule gives 0.99 in all seven octaves.
    for (double v : cohTargets(one)) EXPECT_EQ(v, 0.99);
    // Coincident equal capsules clamp at the top too.
    for (double v : cohTargets({one[0], one[0]})) EXPECT_EQ(v, 0.99);
}

// cohTargets written out plainly: one frequency at a time, each sum over the directions with
// the scalar polyCos.
std::array<double, 7> plainTargets(const std::vector<a1::Cap>& caps) {
    // First-order response: the omni part plus fig8 times the dot product of the arrival direction
    // with the capsule axis.
    const auto resp = [](const a1::Cap& c, double x, double y, double z) {
        return c.omni + c.fig8 * (x * c.dir[0] + y * c.dir[1] + z * c.dir[2]);
    };
    const a1::Cap &c0 = caps[0], &c1 = caps[1];
    const double dx = c1.pos[0] - c0.pos[0], dy = c1.pos[1] - c0.pos[1], dz = c1.pos[2] - c0.pos[2];
    std::vector<double> g01, proj, st;
    double p0 = 0.0, p1 = 0.0;
    // A 180 × 360 midpoint grid over the sphere, with sin(theta) as the area weight. Each
    // direction stores the response product, its projection on the spacing and its weight, so the
    // frequency loop only redoes the cosine.
    for (int i = 0; i < 180; ++i) {
        const double theta = (i + 0.5) * M_PI / 180.0;
        const double s = std::sin(theta), c = std::cos(theta);
        for (int k = 0; k < 360; ++k) {
            const double phi = (k + 0.5) * 2.0 * M_PI / 360.0;
            const double x = std::cos(phi) * s, y = std::sin(phi) * s, z = c;
            const double r0 = resp(c0, x, y, z), r1 = resp(c1, x, y, z);
            g01.push_back(r0 * r1);
            proj.push_back(x * dx + y * dy + z * dz);
            st.push_back(s);
            p0 += r0 * r0 * s;
            p1 += r1 * r1 * s;
        }
    }
    // p0 and p1 are each capsule's weighted power over the sphere; their geometric mean normalises
    // the cross sum.
    const double norm = std::sqrt(p0 * p1);
    std::array<double, 7> out{};
    for (int k = 0; k < 7; ++k) {
        double sum = 0.0;
        for (int j = 0; j < 16; ++j) {
            // Wave number 2πf/343 at the same 16 frequencies per octave; kWave·proj is the phase
            // difference between the capsules for a direction.
            const double kWave = 2.0 * M_PI * (125.0 * std::pow(2.0, k) * std::pow(2.0, (j + 0.5) / 16.0 - 0.5)) / 343.0;
            double cross = 0.0;
            // The bit-for-bit test depends on this summation order and on polyCos in place of
            // std::cos.
            for (std::size_t d = 0; d < g01.size(); ++d) cross += g01[d] * a1::polyCos(kWave * proj[d]) * st[d];
            sum += 0.0625 * (cross / norm);
        }
        out[static_cast<std::size_t>(k)] = std::clamp(sum, -0.99, 0.99);
    }
    return out;
}

// The frequencies run in vector lanes: the same bits as one frequency at a time.
TEST(Coherence, TargetsEqualPlainLoopBitForBit) {
    const double h = 0.7071067811865476;
    const std::array<a1::Point, 4> spacings = {a1::Point{0.17, 0.0, 0.0}, a1::Point{0.2, 0.05, 0.02}, a1::Point{0.0, 2.4, 1.8},
                                               a1::Point{0.0, 0.0, 0.0}};
    for (std::size_t i = 0; i < spacings.size(); ++i) {
        std::vector<a1::Cap> caps(2);
        caps[0].pos = {2.9, 4.0, 1.5};
        caps[1].pos = {2.9 + spacings[i][0], 4.0 + spacings[i][1], 1.5 + spacings[i][2]};
        caps[0].dir = {-h, -h, 0.0};
        // The second axis changes with i, so each spacing meets a different pair of directions.
        caps[1].dir = {h, -0.3 * static_cast<double>(i), 0.0};
        for (auto& c : caps) {
            // omni runs 0.25, 0.5, 0.75, 1.0, and fig8 takes the rest, so the last case is two
            // omnis.
            c.omni = 0.25 * static_cast<double>(i + 1);
            c.fig8 = 1.0 - c.omni;
        }
        const std::array<double, 7> got = cohTargets(caps), want = plainTargets(caps);
        // memcmp compares raw bytes, stricter than ==: 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof got), 0) << i;
    }
}

// V is a vector of doubles and U a vector of 64-bit unsigned integers of the same width; W is the
// lane count, 2, 4 or 8 here.
template <typename V, typename U>
void expectLanesMatchScalar(const std::vector<double>& xs) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    // Steps W values at a time and skips a short tail, which is why the inputs are padded to a
    // multiple of 8.
    for (std::size_t i = 0; i + W <= xs.size(); i += W) {
        V x, c;
        // memcpy loads W consecutive doubles into the vector with no alignment requirement.
        std::memcpy(&x, xs.data() + i, sizeof x);
        a1::polyCosLanes<V, U>(x, c);
        for (std::size_t l = 0; l < W; ++l) {
            const double want = a1::polyCos(xs[i + l]);
            const double lane = c[l];
            ASSERT_EQ(std::memcmp(&lane, &want, sizeof want), 0) << W << " lanes, x = " << xs[i + l];
        }
    }
}

// The vector cosine gives each lane the scalar's bits: both signs, all quadrants and their
// boundaries, arguments up to 2^20, lanes in differing quadrants side by side.
TEST(PolyCos, LanesEqualScalarBitForBit) {
    // Signed zeros, tiny magnitudes, ±2^20, just below 2^20 and a large non-integral argument.
    std::vector<double> xs = {0.0, -0.0, 1e-300, -1e-300, 0x1p20, -0x1p20, 0x1p20 - 0.5, 1e5 + 0.25};
    // Multiples of π/4 from -3π to 3π, each exactly on and just either side of the boundary, plus
    // an offset of 0.3.
    for (int q = -12; q <= 12; ++q)
        for (const double d : {-1e-12, -0x1p-40, 0.0, 0x1p-40, 1e-12, 0.3}) xs.push_back(q * (M_PI / 4.0) + d);
    // 6001 arguments, 0.7391 apart with a small jitter, reaching about ±2217; neighbours fall in
    // differing quadrants.
    for (int i = -3000; i <= 3000; ++i) xs.push_back(i * 0.7391 + 1e-3 * std::sin(i));
    // Negative values (1 + 0.01i)·2^(i mod 21), exponents cycling 0..20.
    for (int i = 1; i <= 200; ++i) xs.push_back(-std::ldexp(1.0 + 0.01 * i, i % 21));
    while (xs.size() % 8 != 0) xs.push_back(0.5);
    using V2 = double __attribute__((vector_size(16)));
    using V4 = double __attribute__((vector_size(32)));
    using V8 = double __attribute__((vector_size(64)));
    using U2 = std::uint64_t __attribute__((vector_size(16)));
    using U4 = std::uint64_t __attribute__((vector_size(32)));
    using U8 = std::uint64_t __attribute__((vector_size(64)));
    // Two, four and eight lanes run over the same inputs.
    expectLanesMatchScalar<V2, U2>(xs);
    expectLanesMatchScalar<V4, U4>(xs);
    expectLanesMatchScalar<V8, U8>(xs);
}

// polyCos against std::cos over the phases the coherence sums meet (|x| up to a few thousand
// radians) and round the quadrant boundaries, where the reduction is most delicate.
TEST(PolyCos, AgreesWithTheLibraryCosine) {
    double worst = 0.0;
    // 400001 arguments, 0.0173 apart with jitter, so |x| reaches about 3460.
    for (int i = -200000; i <= 200000; ++i) {
        const double x = i * 0.0173 + 1e-3 * std::sin(i);
        worst = std::max(worst, std::fabs(a1::polyCos(x) - std::cos(x)));
    }
    // Multiples of π/2 up to |x| ≈ 6283, on and 1e-9 either side, where the result is near 0 or
    // ±1.
    for (int q = -4000; q <= 4000; ++q)
        for (double d : {-1e-9, 0.0, 1e-9}) {
            const double x = q * (M_PI / 2.0) + d;
            worst = std::max(worst, std::fabs(a1::polyCos(x) - std::cos(x)));
        }
    // The bound is an absolute error.
    EXPECT_LT(worst, 1e-15);
}

// Adjacent octaves join a group while the whole group stays within the tolerance. edges lists the
// band edges between groups, and values holds each group's mean.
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
        // In the second case, 0.9,0.9 | 0.5,0.5 | 0.1×3 split at E[1] and E[3]. In the fourth,
        // 0.53 is 0.03 from 0.5, so groups hold two octaves and 0.59 stays alone.
        const CohGroups g = cohMerged(c.coh, 0.02);
        EXPECT_EQ(g.edges, c.edges);
        ASSERT_EQ(g.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // A NaN value is checked with isnan, since NaN never compares equal.
            if (std::isnan(c.values[i])) EXPECT_TRUE(std::isnan(g.values[i]));
            else EXPECT_NEAR(g.values[i], c.values[i], 1e-15) << i;
        }
    }
}

} // namespace
} // namespace qv::rvb::room::design::cp
