#pragma once
// The modelled diffuse energy of a scene per grid frequency and 1-ms cell, and its band sums.
// The 540 x n cell array is never held: each grid frequency's row is generated and added into
// the band sums at once. Every cell still receives its terms in grid order, so the sums are
// bit-identical to summing a materialised array cell by cell.

#include "qv/design/a1/Frame.h"
#include "qv/design/sb/SceneModel.h"

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

// Cells 0..n-1 of grid frequency i with decay time T: w_i F M^j E, the integral over cell j of
// a diffuse energy decaying from each source point's direct arrival.
void cellRow(const a1::Frame& frame, std::size_t i, double T, std::int32_t n, std::vector<double>& row);

struct CellSums {
    sb::EstCurves est;      // per estimator band: sum over i of |H_j(f_i)|^2 x cell (terms under 1e-30 skipped)
    sb::BandCurves model;   // per model band: sum over i of mband(b, f_i)^2 x cell
};

// T holds the decay time of every grid frequency.
CellSums cellSums(const a1::Frame& frame, const std::vector<double>& T, std::int32_t n);

// x convolved with energyResp(j), truncated to the length of x.
std::vector<double> convResp(const std::vector<double>& x, int j);

} // namespace qv::rvb::room::design::cp::detail
