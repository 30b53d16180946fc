#pragma once
// The Kaiser window's Bessel function, shared by the resampling filters.

namespace qv::rvb::room::design::cp {

// Zeroth-order modified Bessel function of the first kind, by its power series (at most 59
// terms, until a term falls below 1e-17 of the sum).
double besselI0(double x);

} // namespace qv::rvb::room::design::cp
