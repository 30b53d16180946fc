#pragma once
// Nine-section equalisers that realise given power gains in the nine model bands: a low shelf,
// seven octave peaks and a high shelf, fitted by iterating the section gains against the mean
// response over each band. Pure functions; safe on any thread.

#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/sb/ModelBands.h"

#include <array>
#include <vector>

namespace qv::rvb::room::design::sb {

// One equaliser section, the design stage's normalised biquad.
using Biq = a1::Biquad;

using BandGains = std::array<double, kModelBands>;

// Squared magnitude of the cascade at f (a1::mag2); an empty cascade is 1.
double eqMag2(const std::vector<Biq>& eq, double f, double fs);

// Mean squared magnitude of the cascade over 16 log-spaced points of model band b.
double bandRealized(const std::vector<Biq>& eq, int b, double fs);

// Equaliser of nine sections (band 7's low shelf, peaks for bands 0..6, band 8's high shelf)
// whose band powers meet `target` within 1e-4 dB where the section gain limits
// (-150..40 dB) allow. All targets below 1e-10 give one all-zero section (silence).
// `realised`, when given, receives the band powers of the result.
std::vector<Biq> fitBandEq(const BandGains& target, BandGains* realised, double fs);

} // namespace qv::rvb::room::design::sb
