#include "qv/room_view/model/Camera.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::room::ui::model {
namespace {

// The editor's room view area with a camera standing 8 m back at ear height.
Camera roomCamera() { return cameraFor({8.0, 2.1, 150.0}, 1076.0, 452.0, 1.0); }

enum class Plane { x, y, z };

Hit hitOn(Plane plane, const Camera& c, double sx, double sy, double value) {
    switch (plane) {
    case Plane::x: return hitX(c, sx, sy, value);
    case Plane::y: return hitY(c, sx, sy, value);
    case Plane::z: return hitZ(c, sx, sy, value);
    }
    return {};
}

TEST(RoomCamera, StandsOnTheViewAndScalesItsLensAndAxis) {
    const Camera c = cameraFor({8.0, 2.1, 150.0}, 1076.0, 9999.0, 2.0);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.y, 2.1);
    EXPECT_EQ(c.z, -8.0);
    EXPECT_EQ(c.cx, 538.0);
    EXPECT_EQ(c.cy, 300.0);   // the offset is kept at scale 1; the height plays no part
    EXPECT_EQ(c.focal, 1200.0);

    // A point on the optical axis lands on its screen point; up in the room is up on the screen.
    const Projected axis = project(c, {0.0, 2.1, 4.0});
    EXPECT_DOUBLE_EQ(axis.x, 538.0);
    EXPECT_DOUBLE_EQ(axis.y, 300.0);
    EXPECT_DOUBLE_EQ(axis.depth, 12.0);
    const Projected upRight = project(c, {1.0, 3.1, 4.0});
    EXPECT_DOUBLE_EQ(upRight.x, 538.0 + 100.0);
    EXPECT_DOUBLE_EQ(upRight.y, 300.0 - 100.0);
}

// Picking inverts projection: the pointer over a projected point of a plane finds that point.
TEST(RoomCamera, PointerRayFindsTheProjectedPointOnEachPlane) {
    struct Case {
        const char* name;
        Plane plane;
        Vec3 point;   // on the plane
    };
    const Case cases[] = {
        {"left wall", Plane::x, {-3.0, 1.0, 5.0}},
        {"right wall near the front", Plane::x, {3.0, 2.5, 0.5}},
        {"floor", Plane::y, {1.2, 0.0, 6.0}},
        {"ceiling", Plane::y, {-2.0, 3.0, 4.0}},
        {"far wall", Plane::z, {0.5, 0.8, 7.0}},
        {"open front", Plane::z, {-2.9, 2.9, 0.0}},
    };
    const Camera c = roomCamera();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Projected s = project(c, k.point);
        const Hit h = hitOn(k.plane, c, s.x, s.y, k.point[static_cast<std::size_t>(k.plane)]);
        ASSERT_TRUE(h.found);
        EXPECT_NEAR(h.x, k.point[0], 1e-9);
        EXPECT_NEAR(h.y, k.point[1], 1e-9);
        EXPECT_NEAR(h.z, k.point[2], 1e-9);
    }
}

TEST(RoomCamera, PointerRayMissesParallelPlanesAndPlanesBehindTheEye) {
    struct Case {
        const char* name;
        Plane plane;
        double sx, sy, value;
    };
    const Camera c = roomCamera();
    const Case cases[] = {
        {"straight ahead runs parallel to the side walls", Plane::x, c.cx, 100.0, -3.0},
        {"left of the axis never reaches the right wall", Plane::x, c.cx - 200.0, 200.0, 3.0},
        {"level with the eye runs parallel to the floor", Plane::y, 300.0, c.cy, 0.0},
        {"above the horizon never reaches the floor", Plane::y, 300.0, c.cy - 50.0, 0.0},
        {"below the horizon never reaches the ceiling", Plane::y, 300.0, c.cy + 50.0, 3.0},
        {"a plane behind the eye", Plane::z, 300.0, 200.0, -9.0},
        {"the eye's own plane", Plane::z, 300.0, 200.0, -8.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(hitOn(k.plane, c, k.sx, k.sy, k.value).found);
    }
}

} // namespace
} // namespace qv::room::ui::model
