#pragma once
// Eyring's relation between a room's size, its mean absorption and its decay time, shared by
// the scene solver, the room view's scene model and the editor.

#include "qv/design/a1/SceneGeometry.h"

#include <cmath>

namespace qv::rvb::room::design::a1 {

// Sabine's constant 24 ln 10 / c in seconds per metre.
inline constexpr double kSabineConstant = 0.161;

// The mean absorption that gives a room of this volume (m^3) and surface area (m^2) the
// decay time in seconds.
inline double eyringAbsorption(double volume, double area, double decaySeconds)
{
    return 1.0 - std::exp(-kSabineConstant * volume / (area * decaySeconds));
}

// The room's natural decay time from its size and surface material alone.
inline double eyringDecaySeconds(const Params& params)
{
    const Dims d = dims(params);
    const double absorption = profileOf(params.surface).first;
    return -kSabineConstant * d.volume / (d.area * std::log(1.0 - absorption));
}

} // namespace qv::rvb::room::design::a1
