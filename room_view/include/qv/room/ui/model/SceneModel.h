#pragma once
// The room view's scene model: pure functions of their arguments, no state, no drawing.

#include "qv/room/ui/model/Camera.h"
#include "qv/room/ui/model/Panels.h"
#include "qv/room/ui/model/Picking.h"
#include "qv/room/ui/model/Placement.h"
#include "qv/room/ui/model/ReflectionRays.h"
#include "qv/room/ui/model/SceneFrame.h"
#include "qv/room/ui/model/Vec3.h"
#include "qv/room/ui/model/ViewFit.h"
