#pragma once
// The scene solver: one scene description to one solved Frame.
// Pure computation on the calling thread; allocates only the Frame's vectors; never fails but
// for memory exhaustion.

#include "qv/design/a1/Frame.h"

namespace qv::rvb::room::design::a1 {

Frame solve(const Params& p);

} // namespace qv::rvb::room::design::a1
