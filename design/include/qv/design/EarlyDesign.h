#pragma once
// The early-only design the engine host's early worker runs while the controls change: the early
// lanes, scatter settings and direct taps of a case at any sample rate.

#include "qv/design/DesignRecords.h"
#include "qv/design/cp/CaseDef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::rvb::room {

// Designs the early part of `c` at rate fs into `out`, which starts value-initialised.
// `keep` is the lane keys of the last successful early design (empty for none); persisting
// groups get a 3 dB advantage. Returns false with a fixed message in *err (when given) when the
// design does not fit the record; exceptions of the scene solver pass to the caller.
// Pure computation on the calling thread; allocates; never touches the floating-point mode.
bool designEarly(const design::cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep,
                 EarlyDesignRT& out, std::string* err);

// A one-pole coefficient designed at 48 kHz moved to rate fs.
double earlyPoleAt(double pole48, double fs);

// ms rounded to a whole number of samples at 48 kHz (half away from zero).
double quantizePredelayMs(double ms);

} // namespace qv::rvb::room
