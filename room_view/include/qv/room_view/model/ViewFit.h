#pragma once
// Choosing the camera distance that shows a room in a component: the eye backs away in steps of
// 8 % from 1.2 m until the open front frame fits inside the component's margins.

#include "qv/room_view/model/Camera.h"
#include "qv/design/a1/Params.h"

namespace qv::room::ui::model {

// The frame centred between 30-point side margins and 50-point top and bottom margins. When no
// distance fits, the farthest one, with the frame's top edge on the top margin.
View fitView(const qv::rvb::room::design::a1::Dims& dims, double width, double height, double scale);

// Only the height is fitted, and the floor's front edge stands 50 points above the component's
// bottom whatever the room's width; falls back to fitView when no distance fits.
View fitViewAnchored(const qv::rvb::room::design::a1::Dims& dims, double width, double height, double scale);

} // namespace qv::room::ui::model
