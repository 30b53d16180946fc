#pragma once
// The eight estimator bands that measure and compare decay curves: fourth-order Butterworth
// band-passes at 48 kHz, half an octave each side of 125 Hz..8 kHz (0..6), and a narrower band
// 1/6 octave each side of 8 kHz (7). Their filters and smoothed energy responses are built once
// per process on first use; the Hann windows once per length on first use. Safe on any thread.

#include "qv/design/a1/SignalHelpers.h"

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::sb {

inline constexpr int kEstBands = 8;
inline constexpr int kRespCells = 2000;    // 1-ms cells of an energy response
inline constexpr int kMaxHannLength = 1999;

double estFc(int j);
double estHalfOct(int j);
// (2^h - 2^-h) x centre, Hz.
double estBandwidth(int j);
// Cells of the smoothing window for band j: lround(max(5, 35000 / bandwidth)).
std::int32_t windowBins(int j);

// n weights sin^2((k + 0.5) pi / n), normalised to sum 1; n = 0 gives none.
// Throws std::out_of_range for n < 0 or n > 1999.
const std::vector<double>& hannWeights(std::int32_t n);

// Band-pass cascade of band j = 0..7.
const std::vector<a1::Biquad>& estFilter(int j);

// Energy envelope of band j's impulse response in 1-ms cells at 48 kHz (48-sample running mean,
// summed per cell), normalised to the filter's total energy; kRespCells values.
const std::vector<double>& energyResp(int j);

} // namespace qv::rvb::room::design::sb
