#pragma once
// Unit responses of several rows of the lossless network at once (four or eight per pass): the same single-precision
// steps as FdnC, lane by lane, so each row's output equals FdnC's bit for bit while the rows'
// dependency chains (the in-order output sums) overlap.

#include "qv/design/sb/FdnDesign.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

inline constexpr std::size_t kSideBySideRows = 8;   // rows handed over at once (one or two passes)

// Left and right responses, n samples each, of an impulse into each row (single precision, as
// computed); validates the design as FdnC::init does.
std::vector<std::array<std::vector<float>, 2>> simulateRows(const sb::FdnDesign& design, const std::vector<std::int32_t>& rows,
                                                             std::size_t n);

} // namespace qv::rvb::room::design::cp
