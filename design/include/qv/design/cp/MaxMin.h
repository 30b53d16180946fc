#pragma once
// Max-min weights on the simplex: w >= 0 over the first n coordinates with sum 1, maximising the
// smallest row value row . w. Constraint generation around a small dense simplex: an active subset
// of rows is solved exactly, every row is evaluated at the solution and the most violated rows
// join the subset. Pure function; safe on any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

using Row4 = std::array<double, 4>;

// n = 1..4 taps; weights[n..3] are 0. Returns the smallest row value at the returned weights
// (+infinity without rows). `iterations`, when given, receives the number of programs solved
// (left alone without rows or for n = 1).
double maxMin(const std::vector<Row4>& rows, std::int32_t n, std::array<double, 4>& weights, std::int32_t* iterations);

} // namespace qv::rvb::room::design::cp
