#pragma once
// Internal: packs a late plan into the late block of a design record. Separate from the driver so
// that the capacity refusals, which no real case reaches, can be tested with hand-made plans.

#include "qv/design/LateLoad.h"
#include "qv/design/cp/CaseDef.h"
#include "qv/design/cp/S1Plan.h"

#include <string>

namespace qv::rvb::room::detail {

// Late taps, input equalisers, diffusers, network, bridge (when `bridgeOn`) and coherence split.
// Returns false with a fixed message at the first block that does not fit.
bool packLate(const design::cp::S1Plan& plan, const design::cp::CaseDef& c, double fs, bool bridgeOn, LateLoad& late,
              std::string* err);

// One normalised biquad as a trapezoidal state-variable stage.
SV svFromBiquad(const design::sb::Biq& s);

// The decay rung of a decay time: 0.5, 1, 2, 4, 8.000000001 (from 4 s up to 8.000000001 s), 8 above.
double decayRung(double T);

} // namespace qv::rvb::room::detail
