#include "qv/room_view/model/Placement.h"

#include "qv/design/a1/SceneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

a1::Dims room(double w, double d, double h) {
    a1::Params p;
    p.width = w;
    p.depth = d;
    p.height = h;
    return a1::dims(p);
}

double dist(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

struct Box {
    Vec3 lo, hi;
};

Box clearanceBox(const a1::Dims& d) {
    const auto c = a1::clearances(d);
    return {{c[0], c[1], c[2]}, {d.width - c[0], d.depth - c[1], d.height - c[2]}};
}

bool inBox(const Vec3& p, const Box& b) {
    for (std::size_t k = 0; k < 3; ++k)
        if (!(p[k] >= b.lo[k] && p[k] <= b.hi[k])) return false;
    return true;
}

TEST(RoomPlacement, NormalisesInsideTheClearances) {
    const a1::Dims d = room(6.0, 7.0, 3.0);   // clearances 0.3 m on every axis
    struct Case {
        const char* name;
        Vec3 point, norm;
    };
    const Case cases[] = {
        {"low corner of the box", {0.3, 0.3, 0.3}, {0, 0, 0}},
        {"high corner of the box", {5.7, 6.7, 2.7}, {1, 1, 1}},
        {"middle", {3.0, 3.5, 1.5}, {0.5, 0.5, 0.5}},
        {"outside: clamped", {-1.0, 10.0, 2.8}, {0, 1, 1}},
        {"not a number: still inside 0..1", {kNaN, 3.5, kNaN}, {0, 0.5, 0}},
    };
    for (const Case& k : cases) {
        const Vec3 n = toNorm(k.point, d);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(n[i], k.norm[i], 1e-12) << k.name << " axis " << i;
    }

    // The solver's mapping from parameters to metres is undone, as writing a position needs.
    const a1::Dims small = room(2.0, 2.0, 2.1);   // clearances 0.24, 0.24, 0.3
    for (const double x : {0.0, 0.17, 0.5, 1.0})
        for (const double y : {0.0, 0.66, 1.0})
            for (const double z : {0.0, 0.55, 1.0})
                for (const a1::Dims& dims : {d, small}) {
                    const Vec3 n = toNorm(a1::fromNorm(x, y, z, dims), dims);
                    EXPECT_NEAR(n[0], x, 1e-12);
                    EXPECT_NEAR(n[1], y, 1e-12);
                    EXPECT_NEAR(n[2], z, 1e-12);
                }
}

struct ConstrainCase {
    const char* name;
    a1::Dims dims;
    Vec3 wanted, other;
    double halfWidth;
    std::optional<Vec3> previous;
    std::initializer_list<int> held;
    Vec3 expected;
};

Vec3 run(const ConstrainCase& k) {
    return constrain(k.wanted, k.other, k.halfWidth, k.dims, k.previous ? &*k.previous : nullptr, k.held);
}

TEST(RoomPlacement, ConstrainMainPaths) {
    const a1::Dims d = room(6.0, 7.0, 3.0);
    const ConstrainCase cases[] = {
        {"far enough: only clamped into the box", d, {-1, 3, 1.5}, {4, 5, 1.5}, 0.5, {}, {}, {0.3, 3, 1.5}},
        {"exactly 0.5 m away: kept", d, {3, 2.5, 1.5}, {3, 2, 1.5}, 0.0, {}, {}, {3, 2.5, 1.5}},
        {"beside the segment: out along the cylinder", d, {3.2, 3.25, 1.5}, {3, 3, 1.5}, 0.5, {}, {}, {3.2, 3.5, 1.5}},
        {"beyond its end: out along the end sphere", d, {2.2, 3.5, 1.5}, {3, 3.5, 1.5}, 0.5, {}, {}, {2.0, 3.5, 1.5}},
        // The side wall cuts the end sphere in a circle of radius sqrt(0.25 - 0.2^2), every point
        // of which is equally near; the one towards the back wall comes first.
        {"wanted beyond the side wall: where the wall cuts the end sphere", d, {-1, 3.5, 1.5}, {1.0, 3.5, 1.5}, 0.5,
         {}, {}, {0.3, 3.5 - std::sqrt(0.21), 1.5}},
    };
    for (const ConstrainCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Vec3 r = run(k);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r[i], k.expected[i], 1e-12) << "axis " << i;
    }
}

// Among equally near points the first in the search order wins: the cylinder towards the wanted
// point (or, with no direction, towards the back wall, the front, up, down), its cuts with the
// box faces, then the end spheres. A previous position breaks a tie only by more than 1e-12.
TEST(RoomPlacement, ConstrainTies) {
    const a1::Dims d = room(6.0, 7.0, 3.0);
    const Vec3 centre{3, 3.5, 1.5};
    const ConstrainCase cases[] = {
        {"on the centre: towards the back wall", d, centre, centre, 0.0, {}, {}, {3, 3.0, 1.5}},
        {"on a wide source's centre: the same", d, centre, centre, 1.0, {}, {}, {3, 3.0, 1.5}},
        {"a previous position above picks the point above", d, centre, centre, 0.0, Vec3{3, 3.5, 2.5}, {},
         {3, 3.5, 2.0}},
        // The point above is 0.4995 m from it, the others 0.50000025 m: 5e-13 of score apart.
        {"a previous position that favours one by less than the margin", d, centre, centre, 0.0,
         Vec3{3, 3.5, 1.5005}, {}, {3, 3.0, 1.5}},
        {"back wall too near: the front, not a cut with the wall", d, {3, 0.5, 1.5}, {3, 0.5, 1.5}, 0.0, {}, {},
         {3, 1.0, 1.5}},
        {"held across and along: up rather than down", d, {3.1, 3.5, 1.5}, centre, 0.0, {}, {0, 1},
         {3.1, 3.5, 1.5 + std::sqrt(0.24)}},
        {"held height: the cut nearer the back wall", d, {3, 3.5, 1.7}, centre, 0.0, {}, {2},
         {3, 3.5 - std::sqrt(0.21), 1.7}},
        {"nothing along the held axes: let go", room(6.0, 7.0, 1.2), {3, 3.5, 0.6}, {3, 3.5, 0.6}, 0.0, {}, {0, 1},
         {3, 3.0, 0.6}},
        // Box 0.06..0.44 x 0.06..0.44 x 0.3..0.5, all of it within 0.5 m of the source; the
        // corners at x = 0.06 and x = 0.44 are equally far from a source spanning the room.
        {"no room anywhere: the farthest corner, the first of a tie", room(0.5, 0.5, 0.8), {0.25, 0.25, 0.4},
         {0.25, 0.1, 0.35}, 10.0, {}, {}, {0.06, 0.44, 0.5}},
    };
    for (const ConstrainCase& k : cases) {
        SCOPED_TRACE(k.name);
        const Vec3 r = run(k);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(r[i], k.expected[i], 1e-12) << "axis " << i;
    }
}

TEST(RoomPlacement, ConstrainStaysInsideForInputThatIsNotANumber) {
    const a1::Dims d = room(6.0, 7.0, 3.0);
    const Box box = clearanceBox(d);
    const Vec3 centre{3, 3.5, 1.5};
    const Vec3 nanPoint{kNaN, kNaN, kNaN};
    struct Case {
        const char* name;
        Vec3 wanted, other;
        double halfWidth;
        const Vec3* previous;
        bool apart;   // a point 0.5 m away is expected too
    };
    const Case cases[] = {
        {"wanted", nanPoint, centre, 0.5, nullptr, true},
        {"one coordinate of the wanted point", {kNaN, 3.5, 1.5}, centre, 0.5, nullptr, true},
        {"previous", centre, centre, 0.5, &nanPoint, true},
        {"half width", centre, centre, kNaN, nullptr, false},
        {"other point", centre, nanPoint, 0.5, nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const auto held : {std::initializer_list<int>{}, std::initializer_list<int>{2}}) {
            const Vec3 r = constrain(k.wanted, k.other, k.halfWidth, d, k.previous, held);
            EXPECT_TRUE(inBox(r, box));
            if (k.apart) {
                EXPECT_GE(a1::capsuleDist(r, k.other, k.halfWidth), 0.4999999);
            }
        }
    }
}

// The nearest allowed point found by brute force: the capsule's surface inside the box (where
// the nearest allowed point lies whenever the clamped wanted point is too near), sampled finely,
// with the held coordinates fixed. Every sample is allowed, so none may be nearer than the result.
double nearestOnSurface(const Vec3& p, const Vec3& o, double r, const Box& box, std::initializer_list<int> held) {
    constexpr double kPi = 3.14159265358979323846;
    double best = std::numeric_limits<double>::infinity();
    const auto consider = [&](const Vec3& c) {
        if (inBox(c, box)) best = std::min(best, dist(c, p));
    };
    // x on a line along the segment, as near to p as the segment and the box allow.
    const auto nearestX = [&](double y, double z) {
        const double lo = std::max(o[0] - r, box.lo[0]), hi = std::min(o[0] + r, box.hi[0]);
        if (lo <= hi) consider({std::min(std::max(p[0], lo), hi), y, z});
    };
    const std::vector<int> axes(held);
    if (axes.empty()) {
        for (int i = 0; i < 3600; ++i) {   // the cylinder, one line along x per angle
            const double a = 2.0 * kPi * i / 3600.0;
            nearestX(o[1] + 0.5 * std::cos(a), o[2] + 0.5 * std::sin(a));
        }
        for (const double side : {-1.0, 1.0}) {   // the end hemispheres
            for (int i = 0; i <= 150; ++i) {
                const double polar = 0.5 * kPi * i / 150.0;
                for (int j = 0; j < 600; ++j) {
                    const double az = 2.0 * kPi * j / 600.0;
                    consider({o[0] + side * (r + 0.5 * std::cos(polar)), o[1] + 0.5 * std::sin(polar) * std::cos(az),
                              o[2] + 0.5 * std::sin(polar) * std::sin(az)});
                }
            }
        }
    } else if (axes.size() == 1 && axes[0] == 2) {   // the capsule's outline in the plane z = p.z
        const double z = box.lo[2];
        const double rho2 = 0.25 - (z - o[2]) * (z - o[2]);
        if (rho2 < 0.0) return best;
        const double rho = std::sqrt(rho2);
        nearestX(o[1] - rho, z);
        nearestX(o[1] + rho, z);
        for (const double side : {-1.0, 1.0})
            for (int i = 0; i <= 3600; ++i) {
                const double a = kPi * (i / 3600.0 - 0.5);
                consider({o[0] + side * (r + rho * std::cos(a)), o[1] + rho * std::sin(a), z});
            }
    } else {   // x and y held: the two points straight above and below
        const Vec3 column{box.lo[0], box.lo[1], o[2]};
        const double across = a1::capsuleDist(column, o, r);
        if (across > 0.5) return best;
        const double s = std::sqrt(0.25 - across * across);
        consider({column[0], column[1], o[2] - s});
        consider({column[0], column[1], o[2] + s});
    }
    return best;
}

// Seeded random drags around a source in rooms of every size: the result lies in the clearance
// box (with the held coordinates kept), at least 0.5 m from the source, and no allowed point is
// nearer to the wanted one.
TEST(RoomPlacement, ConstrainFindsTheNearestAllowedPoint) {
    std::mt19937_64 rng(0x5eed2026);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const std::initializer_list<int> heldChoices[] = {{}, {2}, {0, 1}};
    int nudged = 0;
    for (int n = 0; n < 240; ++n) {
        const a1::Dims d = room(uniform(2.0, 20.0), uniform(2.0, 25.0), uniform(2.1, 10.0));
        const Box box = clearanceBox(d);
        const double halfWidth = n % 4 == 0 ? 0.0 : uniform(0.0, 1.0);
        Vec3 other{uniform(box.lo[0], box.hi[0]), uniform(box.lo[1], box.hi[1]), uniform(box.lo[2], box.hi[2])};
        // Often near a face, an edge or a corner of the box, where the box cuts the capsule.
        for (std::size_t k = 0; k < 3; ++k)
            if (uniform(0.0, 1.0) < 0.4) other[k] = uniform(0.0, 1.0) < 0.5 ? box.lo[k] + uniform(0.0, 0.45) : box.hi[k] - uniform(0.0, 0.45);
        // Mostly near the source, so that the keep-out decides; sometimes outside the box.
        Vec3 wanted{};
        const double reach = n % 5 == 0 ? 2.0 : 0.6;
        wanted[0] = other[0] + uniform(-halfWidth - reach, halfWidth + reach);
        for (std::size_t k = 1; k < 3; ++k) wanted[k] = other[k] + uniform(-reach, reach);
        if (n % 7 == 0) wanted = other;
        const Vec3 previous{wanted[0] + uniform(-0.3, 0.3), wanted[1] + uniform(-0.3, 0.3), wanted[2]};
        const auto held = heldChoices[n % 3];

        SCOPED_TRACE(testing::Message() << "case " << n);
        const Vec3 r = constrain(wanted, other, halfWidth, d, n % 2 == 0 ? &previous : nullptr, held);
        ASSERT_TRUE(inBox(r, box));
        EXPECT_GE(a1::capsuleDist(r, other, halfWidth), 0.4999999);

        Box allowed = box;
        for (const int k : held) {
            const auto i = static_cast<std::size_t>(k);
            const double v = std::min(std::max(wanted[i], box.lo[i]), box.hi[i]);
            EXPECT_EQ(r[i], v) << "held axis " << k;
            allowed.lo[i] = allowed.hi[i] = v;
        }

        Vec3 clamped{};
        for (std::size_t k = 0; k < 3; ++k) clamped[k] = std::min(std::max(wanted[k], allowed.lo[k]), allowed.hi[k]);
        if (a1::capsuleDist(clamped, other, halfWidth) >= 0.5) {
            EXPECT_EQ(r, clamped);
            continue;
        }
        ++nudged;
        EXPECT_LE(dist(r, wanted), nearestOnSurface(wanted, other, halfWidth, allowed, held) + 1e-7);
    }
    EXPECT_GT(nudged, 80);   // the cases exercise the search, not only the clamp
}

// Without held axes or a previous position the rule is the scene solver's own placement of the
// source, so a source the view places is drawn and heard where it was put.
TEST(RoomPlacement, ConstrainAgreesWithTheSolversPlacement) {
    std::mt19937_64 rng(0x501ce);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int n = 0; n < 400; ++n) {
        const a1::Dims d = room(uniform(2.0, 20.0), uniform(2.0, 25.0), uniform(2.1, 10.0));
        const Box box = clearanceBox(d);
        const double halfWidth = n % 4 == 0 ? 0.0 : uniform(0.0, 1.0);
        Vec3 listener{};
        Vec3 wanted{};
        for (std::size_t k = 0; k < 3; ++k) {
            listener[k] = n % 3 == 0 ? (n % 2 == 0 ? box.lo[k] : box.hi[k]) + uniform(-0.2, 0.2)
                                     : uniform(box.lo[k], box.hi[k]);
            wanted[k] = listener[k] + uniform(-0.8, 0.8);
        }
        if (n % 11 == 0) wanted = listener;
        SCOPED_TRACE(testing::Message() << "case " << n);
        EXPECT_EQ(constrain(wanted, listener, halfWidth, d, nullptr, {}), a1::constrain(wanted, listener, halfWidth, d));
    }
}

} // namespace
} // namespace qv::room::ui::model
