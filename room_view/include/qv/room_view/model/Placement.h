#pragma once
// Where the listener and the source may stand: inside the room's wall clearances and at least
// 0.5 m from the source, which spans a segment across the room (its width).

#include "qv/room_view/model/Vec3.h"
#include "qv/design/a1/Params.h"

#include <initializer_list>

namespace qv::room::ui::model {

// A scene point as the normalised position the parameters hold: 0..1 per axis inside the
// clearances, clamped (also for a point that is not a number).
Vec3 toNorm(const Vec3& scenePoint, const qv::rvb::room::design::a1::Dims& dims);

// The point nearest to `wanted` that lies inside the clearance box and at least 0.5 m from the
// capsule of half width `halfWidth` (along x) around `other`. Held axes (0 x, 1 y, 2 z) keep the
// wanted coordinate, clamped into the box; when that leaves no room, the axes are let go.
//
// Ties matter while dragging: among equally near points the first in a fixed search order wins,
// unless `previous` (the point's last position, may be null) is nearer to one of them by enough
// to matter, so a point pushed round the capsule does not jump from side to side. When no point
// of the box is far enough from the capsule, the box corner farthest from it is returned.
Vec3 constrain(const Vec3& wanted, const Vec3& other, double halfWidth, const qv::rvb::room::design::a1::Dims& dims,
               const Vec3* previous, std::initializer_list<int> heldAxes);

} // namespace qv::room::ui::model
