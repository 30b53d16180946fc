#pragma once
// The stage-1 late design: the network structure plus what later stages read from it often.
// Immutable once built; the design cache shares it as a pointer to a constant object.

#include "qv/design/sb/FdnDesign.h"

#include <cstdint>

namespace qv::rvb::room::design::cp {

struct DesignC : sb::FdnDesign {
    double designFs = 48000.0;     // the rate the design was made for
    std::int32_t minDelay = 0;     // shortest line, samples
    std::int32_t maxDelayMs = 0;   // ceil(longest line x 1000 / fs), ms
};

} // namespace qv::rvb::room::design::cp
