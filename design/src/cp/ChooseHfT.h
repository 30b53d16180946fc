#pragma once
// chooseHfT with a record of the band checks it ran, as (high cuts, band) in running order.
// Internal to the library; the tests reach it directly.

#include "qv/design/cp/DesignS1.h"

#include <array>
#include <utility>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

using CheckLog = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::int32_t chooseHfTLogged(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& decayAt,
                             std::vector<att::LineFit>* linesOut, CheckLog* checks);

// The band checks' parts for the tests: a band passes when the model's decay time is within its
// tolerance of the target's. bandDecays: every band's decay times with m high cuts; exact: the
// model curves of the plain double recursion (the reference) in place of the fast float form.
bool bandPasses(int b, double model, double target);

struct BandDecays {
    std::array<double, 8> model{}, target{};
};
BandDecays bandDecays(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T, int m, bool exact);

} // namespace qv::rvb::room::design::cp::detail
