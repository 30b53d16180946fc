#pragma once
// The energy recursion of the network's band check, eight model frequencies side by side:
//   e[s] = [s = 0] + sum_k a_k e[s - dd_k],   o[s] = invK sum_k e[s - dd_k]
// over the lines k in order (terms with s < dd_k left out). Every lane runs exactly the
// operations it would alone, so the vector width (chosen by the processor) never changes a bit.
// Internal to the library.

#include <cstddef>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

inline constexpr std::size_t kRecursionLanes = 8;

// a: kRecursionLanes gains per line (line-major); e: nD x kRecursionLanes scratch; o: at least
// nD x kRecursionLanes outputs, step-major.
void energyRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK,
                     double* e, double* o);

} // namespace qv::rvb::room::design::cp::detail
