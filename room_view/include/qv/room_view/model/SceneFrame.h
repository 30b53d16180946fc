#pragma once
// The scene the room view draws: solved by the same scene solver as the reverb design, so what
// is drawn is the room that is heard.

#include "qv/design/a1/Frame.h"
#include "qv/design/a1/Params.h"

namespace qv::room::ui::model {

struct SceneFrame {
    qv::rvb::room::design::a1::Params params{};   // the scene description it was solved from
    qv::rvb::room::design::a1::Frame solved{};    // room, listener, constrained source, capsules
    double naturalDecaySeconds = 0.0;             // the room's own decay time (Eyring), shown on Decay
    double directDistance = 0.0;                  // m from the listener to the source centre
};

SceneFrame solveScene(const qv::rvb::room::design::a1::Params& params);

} // namespace qv::room::ui::model
