#pragma once
// A point or direction of the room view: x, y, z in metres. Scene points (across from the left
// wall, along the depth from the back wall, height) and view points (across from the centre
// line, up from the floor, into the room from its open front) share this type.

#include <array>

namespace qv::room::ui::model {

using Vec3 = std::array<double, 3>;

} // namespace qv::room::ui::model
