#pragma once

#include "qv/engine/BandCoeffs.h"
#include "qv/engine/BandState.h"

#include <array>
#include <complex>

namespace qv {

// Band filter design shared by the audio path and the editor's drawn curve, so that the curve
// shown is the filter that runs. Every function here is pure, re-entrant, allocation-free and
// safe on any thread; it works on the caller's BandCoeffs and reports no errors.

// Designs the sections of `band` for sample rate `fs` (Hz) with its gain multiplied by
// `gainScale`. Frequency is clamped to 10 Hz .. 0.475 fs, gain to -30..30 dB times the scale
// (itself clamped to 0..2), q to 0.025..40, shape to 0..1 and slope to 12..96 dB/oct.
// A type outside 0..7 leaves `out` untouched. Extreme inputs may still give unstable or
// non-finite sections: whoever runs them checks each section first.
void designBand(BandState const& band, double fs, double gainScale, BandCoeffs& out) noexcept;

// Complex response of the cascade at `freqHz`: the product of its sections at
// z = exp(j 2 pi freqHz / fs); exactly 1 for an empty cascade.
std::complex<double> bandResponse(BandCoeffs const& coeffs, double freqHz, double fs) noexcept;

// Bell slopes (dB/oct) and the cascade order each one selects.
inline constexpr std::array<double, 6> kSteps{12.0, 24.0, 36.0, 48.0, 72.0, 96.0};
inline constexpr std::array<int, 6> kOrders{1, 2, 3, 4, 6, 8};

// Rounds the slope to the nearest step (halves upward) and returns that step's order.
int bellOrderForSlope(double slopeDb) noexcept;

// Building blocks. Arguments are taken as given (designBand clamps before calling them);
// orders are limited to what fits a BandCoeffs.

// Bell of `order` sections with the band edges of `q` around `freqHz`; no section when
// |gainDb| < 1e-6.
void designBellCascade(double freqHz, double gainDb, double q, int order, double fs,
                       BandCoeffs& out) noexcept;
// Butterworth cascade of order lround(slopeDb / 6); the sharpest section's Q is scaled by
// q / sqrt(1/2), so q = 0.7071 is a plain Butterworth corner.
void designHighPassCascade(double freqHz, double slopeDb, double q, double fs,
                           BandCoeffs& out) noexcept;
void designLowPassCascade(double freqHz, double slopeDb, double q, double fs,
                          BandCoeffs& out) noexcept;
// High pass at freqHz * 2^(-1/(2q)) then low pass at freqHz * 2^(1/(2q)), normalised to
// 0 dB at freqHz.
void designBandPassComposed(double freqHz, double q, double slopeDb, double fs,
                            BandCoeffs& out) noexcept;
// Low shelf of -gainDb/2 then high shelf of +gainDb/2 at the same frequency (two sections).
void designTiltShelf(double freqHz, double gainDb, double shape, double fs,
                     BandCoeffs& out) noexcept;

namespace detail {
// Matched shelf with linear gain `linearGain` at normalised frequency x = 2 f / fs
// (1 at Nyquist); the identity section when the gain is within 1e-6 of 1.
void matchedShelfCore(double x, double linearGain, bool lowShelf, SectionCoeffs& out) noexcept;
} // namespace detail

} // namespace qv
