#pragma once
// chooseHfT with a record of the band checks it ran, as (high cuts, band) in running order.
// Internal to the library; the tests reach it directly.

#include "qv/rvb/room/design/cp/DesignS1.h"

#include <utility>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

using CheckLog = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::int32_t chooseHfTLogged(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& decayAt,
                             std::vector<att::LineFit>* linesOut, CheckLog* checks);

} // namespace qv::rvb::room::design::cp::detail
