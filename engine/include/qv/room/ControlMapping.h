#pragma once
// Pure mappings from the control snapshot to the design stage's case and the output stage's
// settings. Stateless; any thread.

#include "qv/room/Controls.h"
#include "qv/rvb/room/OutputParams.h"
#include "qv/rvb/room/design/cp/CaseDef.h"

namespace qv::room {

// The design case of the design part (allocates the case's strings).
rvb::room::design::cp::CaseDef caseFor(DesignInputs const& in);

// The output stage's settings of the output part.
rvb::room::OutputParams outputFor(OutputInputs const& in) noexcept;

} // namespace qv::room
