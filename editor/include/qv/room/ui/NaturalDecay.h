#pragma once
// The room's natural decay time by Eyring's formula, from its size and surface material alone.
// Plain C++ so that the scene model (which has no JUCE) and the editor bridge share one formula.

#include "qv/rvb/room/design/a1/SceneGeometry.h"

#include <cmath>

namespace qv::room::ui {

inline double eyringDecaySeconds(const qv::rvb::room::design::a1::Params& params)
{
    namespace a1 = qv::rvb::room::design::a1;
    const a1::Dims d = a1::dims(params);
    const double absorption = a1::profileOf(params.surface).first;
    return -0.161 * d.volume / (d.area * std::log(1.0 - absorption));
}

} // namespace qv::room::ui
