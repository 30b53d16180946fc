#pragma once
// The inner loop of the 4:1 decimator and of integer-ratio resampling: one fixed filter slid over
// the input in steps of S samples, y[j] = sum over m = 0..T-1 of taps[m] x[j S + first + dir m],
// each sum taken from m = 0 upward exactly as a plain loop would. The input is split into S
// interleaved streams so that neighbouring outputs read neighbouring memory and run in vector
// lanes.

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

// Outputs j0 <= j < j1 into y[j]; every input index they touch must lie inside x. dir is +1 or -1.
void stridedFir(const double* taps, std::int64_t T, std::int32_t dir, const std::vector<double>& x, std::int64_t S,
                std::int64_t first, double* y, std::int64_t j0, std::int64_t j1);

} // namespace qv::rvb::room::design::cp
