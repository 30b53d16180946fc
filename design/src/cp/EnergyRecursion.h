#pragma once
// The energy recursion of the network's band check, eight model frequencies side by side:
//   e[s] = [s = 0] + sum_k a_k e[s - dd_k],   o[s] = invK sum_k e[s - dd_k]
// over the lines k in order (terms with s < dd_k left out). Every lane runs exactly the
// operations it would alone, so the vector width (chosen by the processor) never changes a bit.
// Internal to the library.

#include "Isa.h"

#include <cstddef>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

inline constexpr std::size_t kRecursionLanes = 8;

// a: kRecursionLanes gains per line (line-major); e: nD x kRecursionLanes scratch; o: at least
// nD x kRecursionLanes outputs, step-major.
void energyRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK,
                     double* e, double* o);

// The band check's fast form: the same e recursion in float, sixteen frequencies side by side,
// returning only their weighted sum per step, w[s] += sum_l v_l e_l[s] (in double, for s below nD
// rounded up to a multiple of 8; w must hold that many). The checks need nothing else: the
// backward sums of o follow from backward sums of e. Flush-to-zero is set while it runs, so lanes
// that decay far below the others cost no subnormal arithmetic. With tailEps > 0 it stops once
// everything still to come is provably below tailEps times what was added so far (needs every
// lane's sum_k a_k < 1). Returns the steps run. The code paths of every instruction set give the
// same bits.
inline constexpr std::size_t kFloatLanes = 16;

// a: kFloatLanes gains per line (line-major); v: kFloatLanes weights.
std::size_t weightedEnergy(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd, std::size_t nD,
                           double tailEps, double* w, Isa isa = bestIsa());

} // namespace qv::rvb::room::design::cp::detail
