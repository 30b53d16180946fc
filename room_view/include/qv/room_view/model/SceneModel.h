#pragma once
// The room view's scene model: pure functions of their arguments, no state, no drawing.

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Panels.h"
#include "qv/room_view/model/Picking.h"
#include "qv/room_view/model/Placement.h"
#include "qv/room_view/model/ReflectionRays.h"
#include "qv/room_view/model/SceneFrame.h"
#include "qv/room_view/model/Vec3.h"
#include "qv/room_view/model/ViewFit.h"
