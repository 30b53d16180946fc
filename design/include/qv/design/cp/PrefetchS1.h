#pragma once
// Warms the design cache with what the late plan will ask it for at one rate: the stage-1 design
// and the network's unit responses.

#include "qv/design/cp/CaseDef.h"
#include "qv/design/cp/DesignC.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/sb/SceneModel.h"

#include <array>
#include <cstdint>

namespace qv::rvb::room::design::cp {

// Per octave band 125 Hz..8 kHz, the end of the late fit span: the smaller of the cells where the
// diffuse curve has fallen 20 dB from the latest reflection and 60 dB from the mixing time.
std::array<std::int32_t, 7> fitSpanEnds(const sb::SceneModel& model);

// Unit-response length in 1-ms bins: 200 past the longest fit span, and at least what the level
// window needs (3 x maxDelayMs + 1110).
std::int32_t unitLengthMs(const std::array<std::int32_t, 7>& spanEndMs, const DesignC& design);

void prefetchS1(const sb::SceneModel& model, const CaseDef& caseDef, double fs, S1Cache& cache);

} // namespace qv::rvb::room::design::cp
