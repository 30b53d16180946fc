#pragma once
// The structure of the 16-line late network: line delays, input injection, per-line attenuation
// fits and the polarity seed. A plain value, copied freely.

#include "qv/design/att/LineFit.h"

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::sb {

struct FdnDesign {
    std::vector<std::int32_t> delays;     // samples at fs, shortest target first
    std::vector<double> injection{1.0};   // only the head injection {1.0} is supported
    std::vector<att::LineFit> lines;      // one per line; empty means lossless
    std::int32_t order = 1;               // high cuts per line fit, 1..3
    double fs = 48000.0;                  // rate at which the line fits are evaluated
    std::uint32_t seed = 20261017;        // seed of the per-row output polarities
};

} // namespace qv::rvb::room::design::sb
