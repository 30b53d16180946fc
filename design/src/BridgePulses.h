#pragma once
// Internal: the bridge of the late block, a sparse field of pulses that fills the gap between
// the early reflections and the onset of the late network, with its two equalisers.

#include "qv/design/LateLoad.h"
#include "qv/design/cp/S1Plan.h"

#include <string>

namespace qv::rvb::room::detail {

// Energy of the bridge's three-band split in band 0..2 for a unit impulse at fs, measured at
// 48 kHz. Kept per whole rate for the process (behind one mutex).
double bridgeBetaAt(int band, double fs);

// Writes the bridge fields of `late`. Refuses with "bridge: too many EQ stages" or "bridge: too
// many pulses".
bool bridgeFrom(const design::cp::S1Plan& plan, double fs, LateLoad& late, std::string* err);

} // namespace qv::rvb::room::detail
