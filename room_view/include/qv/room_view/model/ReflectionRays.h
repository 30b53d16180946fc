#pragma once
// The six first-order reflection paths the room view draws, from the listener by way of one wall
// to the source, with the level of each reflection.

#include "qv/room_view/model/SceneFrame.h"
#include "qv/room_view/model/Vec3.h"

#include <vector>

namespace qv::room::ui::model {

struct Ray {
    std::vector<Vec3> points;   // scene points: listener, wall point, source centre
    double gain = 0.0;          // linear, relative to the direct sound at half its distance
};

// Walls in the order x = 0, x = W, y = 0, y = D, z = 0, z = H; always six rays.
std::vector<Ray> firstOrderRays(const SceneFrame& frame);

} // namespace qv::room::ui::model
