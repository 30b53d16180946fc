/*
 * Solves the parameters once and bundles the solved positions, the Eyring decay time and the
 * straight source-to-listener distance with them, so callers need not recompute these.
 */
#include "qv/room_view/model/SceneFrame.h"

#include "qv/design/a1/Eyring.h"
#include "qv/design/a1/SceneSolver.h"

#include <cmath>

namespace qv::room::ui::model {

SceneFrame solveScene(const qv::rvb::room::design::a1::Params& params) {
    SceneFrame frame;
    frame.params = params;
    frame.solved = qv::rvb::room::design::a1::solve(params);
    frame.naturalDecaySeconds = qv::rvb::room::design::a1::eyringDecaySeconds(params);
    const auto& s = frame.solved.source;
    const auto& l = frame.solved.listener;
    frame.directDistance = std::hypot(s[0] - l[0], s[1] - l[1], s[2] - l[2]);
    return frame;
}

} // namespace qv::room::ui::model
