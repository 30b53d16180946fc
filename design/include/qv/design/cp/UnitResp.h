#pragma once
// Unit responses of the lossless late network: for each measured row, the smoothed energy per
// 1-ms bin that an impulse into that row produces at each output in each of the nine model bands,
// and the mean level over a window after the network has mixed. Immutable once built; the
// design cache shares it as a pointer to a constant object.

#include "qv/design/cp/DesignC.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace qv::rvb::room::design::cp {

inline constexpr int kUnitBands = 9;

using BandCurves = std::array<std::array<std::vector<double>, kUnitBands>, 2>;   // [channel][band]
using BandLevels = std::array<std::array<double, kUnitBands>, 2>;

struct UnitResp {
    std::int32_t lengthMs = 0;        // bins per curve
    std::int32_t windowStartMs = 0;   // 3 x maxDelayMs + 100: first bin of the level window
    std::map<std::int32_t, BandCurves> curves;
    std::map<std::int32_t, BandLevels> levels;   // mean of the curve over 1000 bins from windowStartMs
};

// Splits a 48 kHz signal's energy into the nine model bands: B bins of binS seconds from sample
// `start` (the band model's maskEnergyBins).
using BandEnergySplit = std::array<std::vector<double>, kUnitBands> (*)(const std::vector<double>& x48, double binS,
                                                                          std::int64_t start, std::int32_t B);

// The rows the late plan and the design cache measure: the four mid and four side inputs.
inline const std::vector<std::int32_t>& unitRows() {
    static const auto& rows = *new const std::vector<std::int32_t>{3, 6, 7, 9, 11, 12, 13, 14}; // never destroyed
    return rows;
}

// Throws std::runtime_error "unit-response length too short" when lengthMs < 3 x maxDelayMs +
// 1100 (the level window must fit), and whatever FdnC::init throws for the design. A row listed
// twice keeps its last result.
UnitResp measureUnit(const DesignC& design, const std::vector<std::int32_t>& rows, std::int32_t lengthMs,
                     BandEnergySplit bands);

// The same with the band model's split (sb::maskEnergyBins).
UnitResp measureUnit(const DesignC& design, const std::vector<std::int32_t>& rows, std::int32_t lengthMs);

} // namespace qv::rvb::room::design::cp
