#include "qv/room_view/model/ReflectionRays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

double dist(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The source mirrored in one wall: axis and which end of it.
Vec3 mirror(const Vec3& s, std::size_t axis, bool far, double length) {
    Vec3 m = s;
    m[axis] = far ? 2.0 * length - s[axis] : -s[axis];
    return m;
}

struct Wall {
    std::size_t axis;
    bool far;
};
constexpr Wall kWalls[] = {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}};

// Each ray goes from the listener to a point on its own wall and on to the source, and that
// point is the mirror point: the path is as long as the line to the mirrored source.
TEST(RoomReflectionRays, OnePathByWayOfEachWall) {
    a1::Params rooms[3];
    rooms[1].width = 20.0;
    rooms[1].depth = 25.0;
    rooms[1].height = 10.0;
    rooms[1].listenerX = 0.05;
    rooms[1].sourceZ = 0.95;
    rooms[2].sourceX = 0.6;   // source straight in front of the listener
    rooms[2].sourceZ = 0.55;
    for (const a1::Params& params : rooms) {
        const SceneFrame frame = solveScene(params);
        const auto& s = frame.solved;
        const Vec3 lengths{s.dims.width, s.dims.depth, s.dims.height};
        const auto rays = firstOrderRays(frame);
        ASSERT_EQ(rays.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "room " << s.dims.width << " wall " << i);
            const Wall w = kWalls[i];
            const auto& pts = rays[i].points;
            ASSERT_EQ(pts.size(), 3u);
            EXPECT_EQ(pts[0], s.listener);
            EXPECT_EQ(pts[2], s.source);
            EXPECT_EQ(pts[1][w.axis], w.far ? lengths[w.axis] : 0.0);
            for (std::size_t a = 0; a < 3; ++a) {
                EXPECT_GE(pts[1][a], 0.0);
                EXPECT_LE(pts[1][a], lengths[a]);
            }
            const Vec3 image = mirror(s.source, w.axis, w.far, lengths[w.axis]);
            EXPECT_NEAR(dist(pts[0], pts[1]) + dist(pts[1], pts[2]), dist(s.listener, image), 1e-9);
        }
    }
}

// Each reflection is the direct sound over its path's length, under the distance law, times
// what one wall reflects specularly.
TEST(RoomReflectionRays, GainFollowsPathLengthLawAndWalls) {
    struct Case {
        const char* law;
        double exponent;   // of (half the direct distance) in the law's gain
    };
    const Case cases[] = {{"physical", 0.0}, {"gentle", -0.5}, {"constant", -1.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.law);
        a1::Params params;
        params.law = k.law;
        params.surface = "masonry";
        params.diffusion = 70.0;
        const SceneFrame frame = solveScene(params);
        const auto& s = frame.solved;
        const Vec3 lengths{s.dims.width, s.dims.depth, s.dims.height};
        const double direct = dist(s.source, s.listener);
        // Amplitude left by Eyring's absorption of the 0.8 s decay, times the specular share left
        // by masonry's scattering (1.05 x 0.7 x 70 %).
        const double wall = std::sqrt(std::exp(-0.161 * 126.0 / (162.0 * 0.8))) * std::sqrt(1.0 - 0.5145);
        const auto rays = firstOrderRays(frame);
        for (std::size_t i = 0; i < 6; ++i) {
            const double path = dist(s.listener, mirror(s.source, kWalls[i].axis, kWalls[i].far, lengths[kWalls[i].axis]));
            EXPECT_NEAR(rays[i].gain, direct / path * std::pow(0.5 * direct, k.exponent) * wall, 1e-12) << "wall " << i;
        }
    }
}

// A frame that no parameter can produce (a room of no size, or one that is not a number) still
// gives six rays from the listener to the source, at once.
TEST(RoomReflectionRays, DegenerateRoomsGiveSixRaysWithoutHanging) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double length : {0.0, -3.0, 1e-300, nan, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(length);
        SceneFrame frame;
        frame.solved.dims = {length, length, length, 0.0, 0.0};
        frame.solved.listener = {1.0, 2.0, 1.5};
        frame.solved.source = {2.0, 1.0, 1.2};
        const auto rays = firstOrderRays(frame);
        ASSERT_EQ(rays.size(), 6u);
        for (const Ray& r : rays) {
            ASSERT_GE(r.points.size(), 2u);
            EXPECT_EQ(r.points.front(), frame.solved.listener);
            EXPECT_EQ(r.points.back(), frame.solved.source);
        }
    }
}

} // namespace
} // namespace qv::room::ui::model
