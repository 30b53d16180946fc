#pragma once
// The inner loop of rational resampling (L phases, step M): y[j] = sum over m = 0..T-1 of
// h[(j mod L) T + m] x[first(j) + m], first(j) = floor(j M / L) + first0, each sum taken from
// m = 0 upward exactly as a plain loop would. Outputs j = r + L k of one phase row r start M
// input samples apart, so with the input split into M interleaved streams they read neighbouring
// memory for neighbouring k and run in vector lanes (one tap for several outputs per instruction).

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

// Outputs j0 <= j < j1 into y[j]; every input index they touch must lie inside x.
void polyphaseFir(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0,
                  const std::vector<double>& x, double* y, std::int64_t j0, std::int64_t j1);

} // namespace qv::rvb::room::design::cp
