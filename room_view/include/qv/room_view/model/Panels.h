#pragma once
// How many acoustic panels a treated wall carries and where they sit along it: panels at most
// 1 m wide, evenly spaced with equal gaps at both ends.

#include <utility>
#include <vector>

namespace qv::room::ui::model {

// One panel per started 1.4 m after the first 0.4 m: none below 1.8 m.
int panelCount(double wallLength);

// The panels' (begin, end) in metres from the wall's start. A negative count means
// panelCount(wallLength); no panels when the count is 0 or the panels would be 5 cm or narrower.
std::vector<std::pair<double, double>> panelSpans(double wallLength, int count = -1);

} // namespace qv::room::ui::model
