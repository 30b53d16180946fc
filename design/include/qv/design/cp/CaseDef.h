#pragma once
// The design stage's input case: a scene plus the decay modifiers the control layer derives.

#include "qv/design/a1/Params.h"

#include <string>

namespace qv::rvb::room::design::cp {

struct CaseDef {
    std::string name;         // "room" from the plug-in
    std::string origin;       // "plugin"
    std::string decayClass;   // "short", "mid" or "long"
    std::string sizeClass;    // "small", "medium" or "large"
    a1::Params params{};
    double lowDecay = 1.0;        // low-frequency decay multiplier
    double materialOffset = 0.0;  // decay offset of the surface material

    bool operator==(const CaseDef&) const = default;
};

} // namespace qv::rvb::room::design::cp
