#pragma once
// Whether a design record is fit for the engine: every value the engine reads is finite, every
// count, index and delay lies in its range, and every recursive filter the engine would run is
// stable (as it runs: the state-variable and biquad stages from their per-sample coefficients,
// the network's attenuation sections and line gains with a loop gain of at most 1). Capacity
// against the engine's prepared buffers is the loaders' test, not this one.
//
// The engine host refuses records that are not sound, so that a fault anywhere in a design costs
// that design and never the session's audio. Pure; any thread; no allocation.

#include "qv/design/DesignRecords.h"

namespace qv::rvb::room {

bool isSound(const EarlyDesignRT& r) noexcept;
bool isSound(const RoomDesignRT& r) noexcept;

} // namespace qv::rvb::room
