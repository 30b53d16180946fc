#pragma once

#include "qv/engine/Controls.h"
#include "qv/engine/OutputParams.h"
#include "qv/design/cp/CaseDef.h"

// The mapping of the control snapshot onto the design stage's case and the output
// stage's settings. Pure; any thread.
namespace qv::room {

// The design case "room" / "plugin": the scene (positions stay normalised), the material,
// microphone and law names (indices clamped), the channel layouts, the low-decay
// multiplier, the material's decay offset and the decay and size classes.
rvb::room::design::cp::CaseDef caseFor(DesignInputs const& in);

// Output stage settings; the direct sound is silenced (minus infinity) when directOff.
rvb::room::OutputParams outputFor(OutputInputs const& in) noexcept;

} // namespace qv::room
