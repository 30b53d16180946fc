#pragma once
// Screen geometry of the room for drawing and picking: the six faces as projected quads, the
// inside test for a quad and the distance from a point to a segment.

#include "qv/room_view/model/Camera.h"
#include "qv/design/a1/Params.h"

#include <array>

namespace qv::room::ui::model {

// Four projected corners; the order of each face's corners is fixed (see facesFor), the renderer
// maps textures by it.
using Quad = std::array<Projected, 4>;

enum Face { kFloor = 0, kCeiling = 1, kLeftWall = 2, kRightWall = 3, kFarWall = 4, kOpenFront = 5 };

// In Face order. With W, D, H the room's width, depth and height, corners in view coordinates:
//   floor       (-W/2,0,0) (W/2,0,0) (W/2,0,D) (-W/2,0,D)
//   ceiling     (-W/2,H,0) (-W/2,H,D) (W/2,H,D) (W/2,H,0)
//   left wall   (-W/2,0,0) (-W/2,0,D) (-W/2,H,D) (-W/2,H,0)
//   right wall  (W/2,0,0) (W/2,H,0) (W/2,H,D) (W/2,0,D)
//   far wall    (-W/2,0,D) (W/2,0,D) (W/2,H,D) (-W/2,H,D)
//   open front  (-W/2,0,0) (W/2,0,0) (W/2,H,0) (-W/2,H,0)
std::array<Quad, 6> facesFor(const Camera& camera, const qv::rvb::room::design::a1::Dims& dims);

// Even-odd rule on the screen (depth ignored). The crossing rule is half-open, so of two quads
// sharing an edge only one claims a point on it; an upright rectangle holds the points of its
// left and top edges, not those of its right and bottom edges.
bool inPoly(double sx, double sy, const Quad& quad);

// Distance from p to the segment a-b; a segment of zero length is the point a.
double segDist(double px, double py, double ax, double ay, double bx, double by);

} // namespace qv::room::ui::model
