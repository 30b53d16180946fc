/*
 * Models a pinhole camera looking along +z into the room: cameraFor places the eye from a View,
 * project maps room points to the screen, and the hit functions cast the pointer's ray back onto
 * an axis-aligned plane.
 */
#include "qv/room_view/model/Camera.h"

#include <cmath>

namespace qv::room::ui::model {
namespace {

constexpr double kFocalAtScale1 = 600.0;   // focal length, points at scale 1
constexpr double kParallel = 1e-9;         // ray direction components below this miss the plane

struct PointerRay {
    double a;   // across per unit of z
    double b;   // up per unit of z
};

// Gives the ray's x and y per unit of z, so the depth travelled is the ray parameter; screen y
// grows downward, hence the negated b.
PointerRay rayThrough(const Camera& camera, double sx, double sy) {
    return {(sx - camera.cx) / camera.focal, -(sy - camera.cy) / camera.focal};
}

} // namespace

Camera cameraFor(const View& view, double width, double /*height*/, double scale) {
    Camera c;
    c.x = 0.0;
    c.y = view.height;
    c.z = -view.distance;
    c.cx = 0.5 * width;
    c.cy = view.offset * scale;
    c.focal = kFocalAtScale1 * scale;
    return c;
}

// Example: focal 1200 (scale 2), a point 1 m right of the eye at depth 3 lands 400 points right of
// cx.
Projected project(const Camera& camera, const Vec3& p) {
    const double depth = p[2] - camera.z;
    return {camera.cx + camera.focal * (p[0] - camera.x) / depth, camera.cy - camera.focal * (p[1] - camera.y) / depth,
            depth};
}

Hit hitX(const Camera& camera, double sx, double sy, double plane) {
    const PointerRay r = rayThrough(camera, sx, sy);
    // The negated >= also treats a NaN component as parallel.
    if (!(std::abs(r.a) >= kParallel)) return {};
    const double t = (plane - camera.x) / r.a;
    // A t of zero or less puts the plane at or behind the eye.
    if (!(t > 0.0)) return {};
    return {plane, camera.y + t * r.b, camera.z + t, true};
}

Hit hitY(const Camera& camera, double sx, double sy, double plane) {
    const PointerRay r = rayThrough(camera, sx, sy);
    if (!(std::abs(r.b) >= kParallel)) return {};
    const double t = (plane - camera.y) / r.b;
    if (!(t > 0.0)) return {};
    return {camera.x + t * r.a, plane, camera.z + t, true};
}

Hit hitZ(const Camera& camera, double sx, double sy, double plane) {
    const PointerRay r = rayThrough(camera, sx, sy);
    // No parallel test is needed here, since the ray always advances 1 in z per unit of t.
    const double t = plane - camera.z;
    if (!(t > 0.0)) return {};
    return {camera.x + t * r.a, camera.y + t * r.b, plane, true};
}

} // namespace qv::room::ui::model
