#pragma once

#include "qv/engine/BandState.h"

#include <array>
#include <type_traits>

namespace qv {

// The wanted settings of one equaliser graph, published whole through a TripleBuffer.
struct Snapshot
{
    static constexpr int kMaxBands = 24;

    std::array<BandState, kMaxBands> bands{};
    double outputGainDb = 0.0; // applied after all bands
    double gainScale = 1.0;    // multiplies every band's gain in the design
};

static_assert(std::is_trivially_copyable_v<Snapshot>, "copied whole through the triple buffer");

} // namespace qv
