/*
 * Checks the room view's picking helpers against the default room seen through the editor's view
 * camera. facesFor must give each face's projected corners in a fixed order. The five inner faces
 * must each claim their own middle point. inPoly must decide whether a screen point falls inside a
 * quad, including points on its edges and NaN input. segDist must give the distance from a point
 * to a segment. Expected results come from project on the same camera, so the checks hold only
 * while facesFor and project agree.
 */
#include "qv/room_view/model/Picking.h"
#include "qv/room_view/model/ViewFit.h"

#include "qv/design/a1/SceneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

a1::Dims defaultRoom() { return a1::dims(a1::Params{}); }

Camera defaultCamera() {
    const a1::Dims dims = defaultRoom();
    // The camera comes from a view fitted and anchored to a 1076 x 452 area at scale 1, and both
    // the faces and the expected points are projected through it.
    return cameraFor(fitViewAnchored(dims, 1076.0, 452.0, 1.0), 1076.0, 452.0, 1.0);
}

// The renderer maps each face's texture by its corner order, so the order is part of the result.
TEST(RoomPicking, FacesListTheirCornersInTheFixedOrder) {
    const a1::Dims dims = defaultRoom();
    // These coordinates assume the default room: 6 m wide and centred on x = 0, 3 m high and 7 m
    // deep, with the open front at z = 0.
    const double l = -3.0, r = 3.0, h = 3.0, d = 7.0;
    const std::array<std::array<Vec3, 4>, 6> corners{{
        {{{l, 0, 0}, {r, 0, 0}, {r, 0, d}, {l, 0, d}}},   // floor
        {{{l, h, 0}, {l, h, d}, {r, h, d}, {r, h, 0}}},   // ceiling
        {{{l, 0, 0}, {l, 0, d}, {l, h, d}, {l, h, 0}}},   // left wall
        {{{r, 0, 0}, {r, h, 0}, {r, h, d}, {r, 0, d}}},   // right wall
        {{{l, 0, d}, {r, 0, d}, {r, h, d}, {l, h, d}}},   // far wall
        {{{l, 0, 0}, {r, 0, 0}, {r, h, 0}, {l, h, 0}}},   // open front
    }};
    const Camera c = defaultCamera();
    const auto faces = facesFor(c, dims);
    for (std::size_t f = 0; f < 6; ++f) {
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "face " << f << " corner " << i);
            const Projected expected = project(c, corners[f][i]);
            // Exact equality: facesFor must project each corner with the same arithmetic as
            // project.
            EXPECT_EQ(faces[f][i].x, expected.x);
            EXPECT_EQ(faces[f][i].y, expected.y);
            EXPECT_EQ(faces[f][i].depth, expected.depth);
        }
    }
}

// Seen from the open front, the five inner faces tile the picture without overlapping: a point
// in the middle of each is inside that face alone.
TEST(RoomPicking, EachInnerFaceClaimsItsOwnMiddle) {
    const a1::Dims dims = defaultRoom();
    const Camera c = defaultCamera();
    const auto faces = facesFor(c, dims);
    struct Case {
        Face face;
        Vec3 middle;
    };
    const Case cases[] = {
        {kFloor, {0.0, 0.0, 3.5}},     {kCeiling, {0.0, 3.0, 3.5}},  {kLeftWall, {-3.0, 1.5, 3.5}},
        {kRightWall, {3.0, 1.5, 3.5}}, {kFarWall, {0.0, 1.5, 7.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.face);
        const Projected s = project(c, k.middle);
        // The middle of each face must lie in that face alone, which shows the inner faces do not
        // overlap on screen.
        for (const Case& other : cases)
            EXPECT_EQ(inPoly(s.x, s.y, faces[other.face]), other.face == k.face) << "face " << other.face;
        // The open front outlines the room's mouth, so every inner face's middle also lies inside
        // it.
        EXPECT_TRUE(inPoly(s.x, s.y, faces[kOpenFront]));
    }
}

TEST(RoomPicking, InsideTestOfAQuad) {
    const Quad square{{{10, 10, 1}, {20, 10, 1}, {20, 30, 1}, {10, 30, 1}}};
    const Quad diamond{{{50, 0, 1}, {60, 10, 1}, {50, 20, 1}, {40, 10, 1}}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const Quad& quad;
        double x, y;
        bool inside;
    };
    // Points on the left and top edges count as inside and points on the right and bottom edges as
    // outside. Two quads that share an edge therefore never both claim a point on it.
    const Case cases[] = {
        {"middle", square, 15, 20, true},
        {"left of it", square, 5, 20, false},
        {"right of it", square, 25, 20, false},
        {"above it", square, 15, 5, false},
        {"below it", square, 15, 35, false},
        {"on the left edge", square, 10, 20, true},
        {"on the right edge", square, 20, 20, false},
        {"on the top edge", square, 15, 10, true},
        {"on the bottom edge", square, 15, 30, false},
        {"diamond middle", diamond, 50, 10, true},
        {"inside the diamond's bounds, outside its corner", diamond, 42, 2, false},
        {"near the diamond's right corner", diamond, 59, 10, true},
        {"not a number", square, nan, nan, false},
    };
    for (const Case& k : cases) EXPECT_EQ(inPoly(k.x, k.y, k.quad), k.inside) << k.name;
}

TEST(RoomPicking, DistanceToASegment) {
    struct Case {
        const char* name;
        double px, py, ax, ay, bx, by, expected;
    };
    // Past either end, the distance is measured to the nearer endpoint: (-3, 4) against the
    // segment from (0, 0) gives 5. A segment of no length acts as a single point.
    const Case cases[] = {
        {"beside the middle", 5, 3, 0, 0, 10, 0, 3},
        {"on the segment", 4, 0, 0, 0, 10, 0, 0},
        {"beyond the start", -3, 4, 0, 0, 10, 0, 5},
        {"beyond the end", 13, -4, 0, 0, 10, 0, 5},
        {"slanted segment", 0, 10, 0, 0, 10, 10, std::sqrt(50.0)},
        {"a segment of no length is a point", 3, 4, 0, 0, 0, 0, 5},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(segDist(k.px, k.py, k.ax, k.ay, k.bx, k.by), k.expected, 1e-12) << k.name;
}

} // namespace
} // namespace qv::room::ui::model
