#pragma once
// Conversion of impulse responses to the design stage's 48 kHz time base. Both filters are
// Kaiser-windowed sincs (cutoff 21 kHz, beta 10) that span 255 samples at 192 kHz on each side.
// `offset` delays the input by that many input samples, as if zeros were put in front.
// Safe on any thread; the filter tables are built once and shared read-only.

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

// A copy at 48 kHz; otherwise the converted response scaled by fs / 48000, so that energy sums
// per unit time match a response computed at 48 kHz.
std::vector<double> irTo48(const std::vector<double>& ir, double fs, std::int32_t offset);

// 4:1 decimation from 192 kHz with the fixed 511-tap low-pass; ceil((N + offset) / 4) outputs.
std::vector<double> decimate4(const std::vector<double>& x, std::int32_t offset);

// Rational polyphase resampling from fs to 48 kHz; ceil((N + offset) L / M) outputs for
// 48000 / round(fs) = L / M in lowest terms. The L phase filters of the four most recent rates
// are kept (an odd rate such as 47999 Hz has 48000 of them, built in some 0.3 s on first use and
// kept in float, about 25 MB; in double under ReferenceKernels). Throws std::invalid_argument unless round(fs) > 0.
std::vector<double> resampleTo48(const std::vector<double>& x, double fs, std::int32_t offset);

} // namespace qv::rvb::room::design::cp
