#pragma once
// The nine power-complementary model bands in which every energy target of the late design is
// expressed: 0..6 the octaves 125 Hz..8 kHz, 7 everything below them, 8 everything above.
// Neighbouring bands cross over with sine/cosine weights over a third of an octave centred on
// the edges 88.388 x 2^k Hz, so the squared weights of the nine bands sum to 1.
// Pure functions; safe on any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::sb {

inline constexpr int kModelBands = 9;
inline constexpr double kBandEdge0 = 88.38834764831844;   // 125 / sqrt 2: edge k is this x 2^k, k = 0..7

// Amplitude weight 0..1 of band b at f; for f <= 0 band 7 takes everything.
double mband(int b, double f);

// Centre of band b: 125 x 2^b for 0..6, 62.5 for 7 and 16000 for 8.
double mbandFc(int b);

// Band energies of a 48 kHz signal per bin of binS seconds: for each model band, B bins starting
// at sample `start`; band b is the signal's spectrum weighted by mband(b, f).
std::array<std::vector<double>, kModelBands> maskEnergyBins(const std::vector<double>& x, double binS,
                                                            std::int64_t start, std::int32_t B);

// The group of the late field's bridge that carries band b: three groups (low, mid, high) or
// five (low, mid, 4 kHz, 8 kHz, above).
std::int32_t bridgeGroupOf(int b, int groups);

} // namespace qv::rvb::room::design::sb
