#pragma once
// The room view's pinhole camera: where the eye stands, projecting view points to the screen and
// casting the pointer's ray back onto a plane. The camera never tilts, so its optical axis runs
// along +z and screen y grows downwards while view y grows upwards.

#include "qv/room_view/model/Vec3.h"

namespace qv::room::ui::model {

// Where the camera stands for one room and component size; the offset is kept at scale 1 so that
// a view fitted once follows the editor's zoom.
struct View {
    double distance = 0.0;   // m from the open front plane back to the eye
    double height = 0.0;     // eye height above the floor, m
    double offset = 0.0;     // screen y of the optical axis, points at scale 1
};

struct Camera {
    double x = 0.0;          // the eye, view coordinates
    double y = 0.0;
    double z = 0.0;
    double cx = 0.0;         // screen point of the optical axis
    double cy = 0.0;
    double focal = 0.0;      // points
};

// A view point on the screen; depth is its view z minus the eye's.
struct Projected {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;
};

// Where the pointer's ray meets a plane, in view coordinates; found is false on a miss.
struct Hit {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool found = false;
};

// The component's height does not enter: the optical axis is placed by the view's offset.
Camera cameraFor(const View& view, double width, double height, double scale);

// Only for points in front of the eye (depth > 0): every point of the room is.
Projected project(const Camera& camera, const Vec3& viewPoint);

// The pointer's ray through screen point (sx, sy) meets the plane x = plane (y, z) in front of
// the eye, or misses when it runs parallel to the plane or the plane lies behind the eye.
Hit hitX(const Camera& camera, double sx, double sy, double plane);
Hit hitY(const Camera& camera, double sx, double sy, double plane);
Hit hitZ(const Camera& camera, double sx, double sy, double plane);

} // namespace qv::room::ui::model
