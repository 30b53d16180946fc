/*
 * Checks the room solver: solve maps Params to a Frame holding room dimensions, absorption,
 * receiver capsules, source points, and the direct and reflected taps, and the default scene is
 * pinned to reference numbers. Per-tap tests recompute each tap's arrival, delay, scatter fraction
 * and one-pole air filter from its own fields. Other tests change one Params field at a time
 * (inputs, outputs, mic, law, surface, decay) and check what it drives. The geometry helpers and
 * constrain are pinned with hand-worked values, and constrain is also checked against a
 * brute-force search of the accepted surface.
 */
#include "qv/design/a1/SceneGeometry.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/att/AirAbsorption.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::design::a1 {
namespace {

// Absolute tolerance for values that come from only a few arithmetic steps.
constexpr double kTol = 1e-12;

void expectPoint(const Point& p, double x, double y, double z, double tol = kTol) {
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

// Three-argument std::hypot computes the length without overflow or underflow in the intermediate
// squares.
double dist(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Volume 126 and area 162 fit a 6 by 7 by 3 m room, matching the box comment further down. The two
// source points sit 0.5 m either side of the requested point, so a source width of 1 is a full
// width. capPower 0.25 + 0.25/3 matches the 0.25 + fig8^2/3 form used in ReceiverLayouts with
// fig8^2 = 0.25.
TEST(SceneSolver, DefaultSceneMatchesReferenceValues) {
    const Frame f = solve(Params{});
    EXPECT_NEAR(f.dims.volume, 126.0, kTol);
    EXPECT_NEAR(f.dims.area, 162.0, kTol);
    EXPECT_NEAR(f.alpha, 0.14489223562045095, kTol);
    EXPECT_NEAR(f.reflGain, 0.9247203709119579, kTol);
    EXPECT_NEAR(f.scatter, 0.266, kTol);
    EXPECT_EQ(f.lawExp, 0.5);
    expectPoint(f.listener, 3.54, 4.524, 1.62);
    expectPoint(f.sourceReq, 2.676, 1.324, 1.5);
    EXPECT_EQ(f.source, f.sourceReq);
    EXPECT_EQ(f.sourceWidth, 1.0);
    expectPoint(f.sourcePts[0], 2.176, 1.324, 1.5);
    expectPoint(f.sourcePts[1], 3.176, 1.324, 1.5);
    EXPECT_NEAR(f.spread, 1.0, kTol);
    ASSERT_EQ(f.caps.size(), 2u);
    // 248 reflected taps are 124 for each of the two source points, which is 62 images times two
    // capsules. The 4 direct taps are source points times capsules.
    EXPECT_EQ(f.refl.size(), 248u);
    EXPECT_EQ(f.direct.size(), 4u);
    EXPECT_TRUE(std::isfinite(f.order2Ms));
    EXPECT_GT(f.lastReflMs, f.order2Ms);
    // alphaAir removes the air's share, so it is below alpha.
    EXPECT_LT(f.alphaAir, f.alpha);
    EXPECT_NEAR(f.reflGainAir, std::sqrt(1.0 - f.alphaAir), kTol);
    EXPECT_NEAR(f.capPower, 0.25 + 0.25 / 3.0, kTol);

    // Tap order: per source point the image triples with nx outermost, capsules innermost.
    EXPECT_EQ(f.refl[0].source, 0);
    EXPECT_EQ(f.refl[0].nx, -3);
    EXPECT_EQ(f.refl[0].ny, 0);
    EXPECT_EQ(f.refl[0].nz, 0);
    EXPECT_EQ(f.refl[1].capsule, 1);
    EXPECT_EQ(f.refl[124].source, 1);
    // Culled taps stay in the list with a flag set, and culledCount must equal the number of
    // flagged taps.
    int culled = 0;
    for (const Tap& t : f.refl) culled += t.culled ? 1 : 0;
    EXPECT_EQ(culled, f.culledCount);
}

TEST(SceneSolver, DirectTapToNearestCapsuleHasNoExcessPath) {
    const Frame f = solve(Params{});
    for (const Tap& t : f.direct) {
        EXPECT_EQ(t.order, 0);
        EXPECT_FALSE(t.culled);
        const double nearest = f.directDist[static_cast<std::size_t>(t.source)];
        // Skips taps to the farther capsule. For the nearer one the path equals directDist, so
        // delay48 is just the one-sample base offset and there is no air filter or excess.
        if (std::abs(t.length - nearest) > 0.0) continue;
        EXPECT_EQ(t.arrival, 0.0);
        EXPECT_EQ(t.delay48, 1.0);
        EXPECT_EQ(t.airRatio, 1.0);
        EXPECT_EQ(t.pole, 0.0);
        EXPECT_EQ(t.excess, 0.0);
        EXPECT_EQ(t.excessNorm, 1.0);
        EXPECT_EQ(t.gainNorm, t.amp1k);
    }
    // Both source points lie left of the listener, so capsule 0 is the nearer one for each.
    EXPECT_EQ(f.direct[0].arrival, 0.0);
    EXPECT_EQ(f.direct[2].arrival, 0.0);
    EXPECT_GT(f.direct[1].arrival, 0.0);
    EXPECT_GT(f.direct[3].arrival, 0.0);
}

TEST(SceneSolver, PerTapInvariants) {
    Params p;
    // 12.5 ms of predelay adds 0.0125 s to every reflected arrival.
    p.predelayMs = 12.5;
    const Frame f = solve(p);
    for (const Tap& t : f.refl) {
        const double dd = f.directDist[static_cast<std::size_t>(t.source)];
        // Taps of order 2 and above get up to 1.5e-4 s of jitter from hash01 of their image
        // indices; direct-order and first-order taps get none.
        const double jitter = t.order >= 2 ? hash01(t.nx, t.ny, t.nz) * 1.5e-4 : 0.0;
        EXPECT_NEAR(t.arrival, (t.length - dd) / 343.0 + jitter + 0.0125, 1e-15);
        EXPECT_EQ(t.delay48, t.arrival * 48000.0 + 1.0);
        EXPECT_EQ(t.gainScale, 0.5);
        // For example, order 2 with the default scatter 0.266 gives 1 - 0.734^2, about 0.461.
        EXPECT_NEAR(t.scatFrac, 1.0 - std::pow(1.0 - f.scatter, t.order), kTol);
        // The fitted air one-pole matches the air's 8 kHz / 1 kHz ratio over the excess path.
        ASSERT_LT(t.airRatio, 1.0);
        ASSERT_GT(t.pole, 0.0);
        const double ratio = onePoleMag(t.pole, 8000.0, 48000.0) / onePoleMag(t.pole, 1000.0, 48000.0);
        EXPECT_NEAR(ratio, t.airRatio, 1e-9 * t.airRatio);
        // gainNorm undoes the one-pole's loss at 1 kHz, so the tap keeps its 1 kHz amplitude
        // amp1k.
        EXPECT_NEAR(t.gainNorm * onePoleMag(t.pole, 1000.0, 48000.0), t.amp1k, 1e-15);
        EXPECT_NEAR(t.excessNorm, 1.0 / std::sqrt(1.0 + t.excess), kTol);
    }
    // The jitter depends on the image indices only.
    Params other;
    other.width = 11.0;
    other.decay = 3.0;
    const Frame g = solve(other);
    for (std::size_t i = 0; i < f.refl.size(); ++i) {
        EXPECT_EQ(f.refl[i].nx, g.refl[i].nx);
        EXPECT_EQ(f.refl[i].nz, g.refl[i].nz);
    }
    EXPECT_EQ(hash01(1, -2, 0), hash01(1, -2, 0));
}

// A mono input puts both source points together, yet 248 taps and the second source point's half
// remain.
TEST(SceneSolver, MonoInputCollapsesTheSourceWidth) {
    Params p;
    p.inputs = "mono";
    const Frame f = solve(p);
    EXPECT_EQ(f.sourceWidth, 0.0);
    EXPECT_EQ(f.sourcePts[0], f.sourcePts[1]);
    EXPECT_EQ(f.spread, 0.0);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(f.coh[k], 1.0);
        EXPECT_EQ(f.cohSum[k], 1.0);
        EXPECT_EQ(f.cohDiff[k], 0.0);
    }
    EXPECT_EQ(f.refl.size(), 248u);
    EXPECT_EQ(f.refl[124].source, 1);
}

// Mono output leaves one capsule at the listener, which halves the taps to 124 reflected and 2
// direct.
TEST(SceneSolver, ReceiverLayouts) {
    Params mono;
    mono.outputs = "mono";
    const Frame m = solve(mono);
    ASSERT_EQ(m.caps.size(), 1u);
    EXPECT_EQ(m.refl.size(), 124u);
    EXPECT_EQ(m.direct.size(), 2u);
    for (const Tap& t : m.refl) EXPECT_EQ(t.capsule, 0);
    EXPECT_EQ(m.caps[0].pos, m.listener);
    EXPECT_NEAR(m.caps[0].fig8, 0.5 * std::cos(0.9599310885968813), kTol);
    EXPECT_NEAR(m.capPower, 0.25 + m.caps[0].fig8 * m.caps[0].fig8 / 3.0, kTol);

    // Coincident capsules both sit at the listener; capsule 1 points sin(pi/4) along +x.
    Params co;
    co.mic = "coincident";
    const Frame c = solve(co);
    ASSERT_EQ(c.caps.size(), 2u);
    EXPECT_EQ(c.caps[0].pos, c.listener);
    EXPECT_EQ(c.caps[1].pos, c.listener);
    EXPECT_NEAR(c.caps[1].dir[0], std::sin(0.7853981633974483), kTol);

    // The default pair is spaced 0.085 m either side of the listener along x.
    const Frame n = solve(Params{});
    expectPoint(n.caps[0].pos, 3.54 - 0.085, 4.524, 1.62);
    expectPoint(n.caps[1].pos, 3.54 + 0.085, 4.524, 1.62);
    EXPECT_NEAR(n.caps[0].dir[0], -std::sin(0.9599310885968813), kTol);
    EXPECT_NEAR(n.caps[0].dir[1], -std::cos(0.9599310885968813), kTol);
}

// Law names are case sensitive: "Physical" gets the gentle exponent 0.5. Each gain is 1 at a 2 m
// direct distance; at d = 4 m constant gives 0.5 and gentle (d/2)^-0.5, about 0.707.
TEST(SceneSolver, DistanceLaws) {
    struct Row {
        const char* law;
        double exp;
    };
    for (const Row& r : {Row{"physical", 1.0}, Row{"gentle", 0.5}, Row{"constant", 0.0}, Row{"Physical", 0.5}}) {
        Params p;
        p.law = r.law;
        const Frame f = solve(p);
        EXPECT_EQ(f.lawExp, r.exp) << r.law;
        for (std::size_t s = 0; s < 2; ++s) {
            const double d = f.directDist[s];
            const double want = r.exp == 1.0 ? 1.0 : r.exp == 0.0 ? 2.0 / d : std::pow(d * 0.5, -0.5);
            EXPECT_NEAR(f.lawGain[s], want, 1e-12 * want) << r.law;
        }
    }
}

// "Plaster" falls back to the timber values. At diffusion 100 scatter is the surface factor times
// 0.7, capped at 0.9: masonry gives 0.735 and plaster 0.455.
TEST(SceneSolver, MaterialsAndDecayClamps) {
    struct Row {
        const char* surface;
        double absorption, second, scatterFactor;
    };
    for (const Row& r : {Row{"plaster", 0.08, 0.15, 0.65}, Row{"masonry", 0.05, 0.55, 1.05},
                         Row{"treated", 0.32, 0.6, 1.1}, Row{"timber", 0.16, 0.45, 0.95}, Row{"Plaster", 0.16, 0.45, 0.95}}) {
        EXPECT_EQ(profileOf(r.surface), std::make_pair(r.absorption, r.second)) << r.surface;
        Params p;
        p.surface = r.surface;
        p.diffusion = 100.0;
        EXPECT_NEAR(solve(p).scatter, std::min(r.scatterFactor * 0.7, 0.9), kTol) << r.surface;
    }
    // A decay of 0 pins both alphas at the 0.99 ceiling, and a huge decay pins alpha at the 0.005
    // floor.
    Params dead;
    dead.decay = 0.0;
    const Frame f = solve(dead);
    EXPECT_EQ(f.alpha, 0.99);
    EXPECT_EQ(f.alphaAir, 0.99);
    Params live;
    live.decay = 1e6;
    EXPECT_EQ(solve(live).alpha, 0.005);
}

TEST(SceneParams, EqualityComparesEveryField) {
    struct Row {
        const char* field;
        void (*edit)(Params&);
    };
    // Each row changes exactly one field, so a field that operator== skips makes its own row fail.
    const Row rows[] = {
        {"width", [](Params& p) { p.width = 6.5; }},
        {"depth", [](Params& p) { p.depth = 7.5; }},
        {"height", [](Params& p) { p.height = 3.5; }},
        {"decay", [](Params& p) { p.decay = 0.9; }},
        {"diffusion", [](Params& p) { p.diffusion = 41.0; }},
        {"predelayMs", [](Params& p) { p.predelayMs = 1.0; }},
        {"sourceX", [](Params& p) { p.sourceX = 0.45; }},
        {"sourceY", [](Params& p) { p.sourceY = 0.17; }},
        {"sourceZ", [](Params& p) { p.sourceZ = 0.51; }},
        {"sourceWidth", [](Params& p) { p.sourceWidth = 1.5; }},
        {"listenerX", [](Params& p) { p.listenerX = 0.61; }},
        {"listenerY", [](Params& p) { p.listenerY = 0.67; }},
        {"listenerZ", [](Params& p) { p.listenerZ = 0.56; }},
        {"surface", [](Params& p) { p.surface = "plaster"; }},
        {"mic", [](Params& p) { p.mic = "coincident"; }},
        {"law", [](Params& p) { p.law = "physical"; }},
        {"inputs", [](Params& p) { p.inputs = "mono"; }},
        {"outputs", [](Params& p) { p.outputs = "mono"; }},
    };
    EXPECT_EQ(Params{}, Params{});
    for (const Row& r : rows) {
        Params p;
        r.edit(p);
        EXPECT_NE(p, Params{}) << r.field;
        EXPECT_EQ(p, Params(p)) << r.field;
    }
    // The solved frame keeps an equal copy of its input.
    Params p;
    p.width = 9.0;
    EXPECT_EQ(solve(p).params, p);
}

TEST(SceneGeometry, SmallHelpers) {
    // Even n shifts the coordinate by n*L; odd n mirrors it to (n+1)*L - x. So n = 1 gives 10 -
    // 1.25 = 8.75 and n = -3 gives -10 - 1.25 = -11.25.
    EXPECT_EQ(imgC(0, 5.0, 1.25), 1.25);
    EXPECT_EQ(imgC(1, 5.0, 1.25), 8.75);
    EXPECT_EQ(imgC(-1, 5.0, 1.25), -1.25);
    EXPECT_EQ(imgC(-2, 5.0, 1.25), -8.75);
    EXPECT_EQ(imgC(2, 5.0, 1.25), 11.25);
    EXPECT_EQ(imgC(-3, 5.0, 1.25), -11.25);

    // Distance to a segment of the given half width along x. A point 0.4 along x lies within half
    // width 0.5, so the distance is 0. In the second case the segment ends at x = 1.7, leaving
    // offsets 0.3 and 0.4, so the distance is 0.5.
    EXPECT_EQ(capsuleDist({1.0, 2.0, 3.0}, {1.4, 2.0, 3.0}, 0.5), 0.0);
    EXPECT_NEAR(capsuleDist({1.0, 2.0, 3.0}, {2.0, 2.4, 3.0}, 0.7), 0.5, kTol);
    // Coordinates near 1e200 and 1e-200 check that the distance neither overflows nor underflows.
    EXPECT_NEAR(capsuleDist({0.0, 0.0, 0.0}, {0.0, 3e200, 4e200}, 0.0), 5e200, 1e188);
    EXPECT_NEAR(capsuleDist({0.0, 0.0, 0.0}, {0.0, 3e-200, 4e-200}, 0.0), 5e-200, 1e-212);

    // A 2 by 1 by 0.5 room gives x and y clearances of 0.24 and 0.12 but z 0.3, so its z range
    // runs from 0.3 down to 0.2.
    const Dims small = dims({.width = 2.0, .depth = 1.0, .height = 0.5});
    const auto c = clearances(small);
    EXPECT_NEAR(c[0], 0.24, kTol);
    EXPECT_NEAR(c[1], 0.12, kTol);
    EXPECT_EQ(c[2], 0.3);
    // Height 0.5 leaves an inverted z range: raising first, then lowering ends at the upper bound.
    expectPoint(clampBox({-1.0, 5.0, 0.0}, small), 0.24, 0.88, 0.2);
    // z 0.5 maps to 0.25, midway between the two z bounds, even though they are inverted.
    expectPoint(fromNorm(0.0, 1.0, 0.5, small), 0.24, 0.88, 0.25);

    const auto d0 = diffuserDelays(0, 4.2 * 4.2 * 4.2);
    const auto d1 = diffuserDelays(1, 4.2 * 4.2 * 4.2);
    EXPECT_EQ(d0, (std::array<std::int32_t, 4>{62, 101, 163, 264}));
    EXPECT_EQ(d1, (std::array<std::int32_t, 4>{72, 110, 149, 283}));
    // Index 7 gives the same delays as index 0.
    EXPECT_EQ(diffuserDelays(7, 8.0), diffuserDelays(0, 8.0));
    EXPECT_EQ(scatterPreSamples(), 24);

    // Zero feedback gives zero excess. The reference is 2*sqrt(0.3*0.7)*l^24 times, for each delay
    // d, the allpass-like factor (l^d - 0.6)/(1 - 0.6*l^d).
    EXPECT_EQ(f17Excess(0.0, 0.3, 24, d0), 0.0);
    const double l = 0.9;
    double want = 2.0 * std::sqrt(0.3 * 0.7) * std::pow(l, 24);
    for (int dk : d0) want *= (std::pow(l, dk) - 0.6) / (1.0 - 0.6 * std::pow(l, dk));
    EXPECT_NEAR(f17Excess(l, 0.3, 24, d0), want, 1e-15);

    // A zero pole, or frequency 0, gives unit magnitude.
    EXPECT_NEAR(onePoleMag(0.0, 5000.0, 48000.0), 1.0, kTol);
    EXPECT_NEAR(onePoleMag(0.5, 0.0, 48000.0), 1.0, kTol);
    // Air loss at 1 kHz over 10 m, taken as that number of dB per metre times the distance.
    EXPECT_NEAR(airAmp(1000.0, 10.0), std::pow(10.0, -0.004664731873821475 * 10.0 / 20.0), 1e-12);
    for (int i = 0; i < 8; ++i) {
        const double h = hash01(i - 3, 2 * i, -i);
        EXPECT_GE(h, 0.0);
        EXPECT_LT(h, 1.0);
    }
    // (0,0,0): ((7*73856093) ^ (7*19349663) ^ (7*83492791)) mod 2^32, then the xorshift.
    std::uint32_t h = (7u * 73856093u) ^ (7u * 19349663u) ^ (7u * 83492791u);
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    EXPECT_EQ(hash01(0, 0, 0), h / 4294967296.0);
}

// Constrain: the request, the listener and the half width, with the expected result.
TEST(Constrain, KeepsTheSourceOutOfTheListenerCapsule) {
    // Default room, with the listener at (3, 4, 1.5) and a keep-out distance of 0.5.
    const Dims room = dims(Params{});
    const Point L{3.0, 4.0, 1.5};

    // Already far enough: the clamped request, even when the request lay outside the box.
    expectPoint(constrain({-2.0, 1.0, 9.0}, L, 0.5, room), 0.3, 1.0, 2.7);

    // Straight in front of the listener: pushed radially onto the cylinder.
    expectPoint(constrain({3.2, 3.7, 1.5}, L, 0.5, room), 3.2, 3.5, 1.5);

    // Beyond the segment's end: pushed radially onto the end cap.
    const Point capped = constrain({3.8, 4.0, 1.5}, L, 0.5, room);
    expectPoint(capped, 4.0, 4.0, 1.5);

    // At the listener itself: on the keep-out surface, inside the box.
    for (double hw : {0.0, 0.5, 1.0}) {
        const Point s = constrain(L, L, hw, room);
        EXPECT_NEAR(capsuleDist(s, L, hw), 0.5, 1e-7) << hw;
        EXPECT_GE(s[2], 0.3);
    }
    // Exactly at the listener with no width: the first radial direction (-y) wins.
    expectPoint(constrain(L, L, 0.0, room), 3.0, 3.5, 1.5);
}

TEST(Constrain, NearAWallUsesTheFaceIntersection) {
    // The listener sits 0.2 from the y = 0.3 face, so any push towards -y lands outside the box.
    const Dims room = dims(Params{});   // box x 0.3..5.7, y 0.3..6.7, z 0.3..2.7
    const Point L{3.0, 0.5, 1.5};
    // Pushing towards -y would leave the box; the nearest accepted point lies on the y = 0.3 face.
    const Point s = constrain({3.0, 0.45, 1.5}, L, 0.0, room);
    EXPECT_NEAR(capsuleDist(s, L, 0.0), 0.5, 1e-7);
    EXPECT_GE(s[1], 0.3);
    // Brute-force oracle over the accepted surface: nothing in the box on the surface is nearer.
    double best = 1e9;
    for (int i = 0; i <= 400; ++i) {
        for (int j = 0; j <= 200; ++j) {
            const double th = M_PI * i / 400.0, ph = 2.0 * M_PI * j / 200.0;
            const Point c{L[0] + 0.5 * std::sin(th) * std::cos(ph), L[1] + 0.5 * std::sin(th) * std::sin(ph),
                          L[2] + 0.5 * std::cos(th)};
            if (c[1] < 0.3 || c[2] < 0.3 || c[2] > 2.7) continue;
            best = std::min(best, dist(c, {3.0, 0.45, 1.5}));
        }
    }
    EXPECT_LE(dist(s, {3.0, 0.45, 1.5}), best + 1e-9);
}

TEST(Constrain, FallsBackToTheFarthestCorner) {
    // A 0.8 m cube: x and y clearances are 0.12*0.8 = 0.096 and z runs 0.3..0.5. No corner is 0.5
    // from L, so the farthest corner is returned.
    const Dims tiny = dims({.width = 0.8, .depth = 0.8, .height = 0.8});   // box 0.096..0.704 x2, z 0.3..0.5
    const Point L{0.45, 0.42, 0.38};
    expectPoint(constrain({0.45, 0.42, 0.38}, L, 0.0, tiny), 0.096, 0.096, 0.5);
    // A symmetric listener: every corner ties and the first visited wins.
    expectPoint(constrain({0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}, 0.0, tiny), 0.096, 0.096, 0.3);
}

} // namespace
} // namespace qv::rvb::room::design::a1
