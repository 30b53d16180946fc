#pragma once
// The late field's two chains of all-pass diffusers (mid and side): their pre-delays, the
// conversion to samples and the impulse response of a chain. Pure functions; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design {
namespace voicing {

inline constexpr double kPreDelaysMsM[4] = {0.33, 0.51, 0.79, 1.2};    // mid chain, ms
inline constexpr double kPreDelaysMsS[4] = {0.36, 0.57, 0.85, 1.28};   // side chain, ms

} // namespace voicing

namespace cp {

// The mid chain's delays for chain 0, the side chain's for any other value.
const double (&preDelaysMs(std::int32_t chain))[4];

// Four delays in whole samples at fs, never below 1.
std::vector<std::int32_t> delaysSamples(const double (&ms)[4], double fs);

// First n samples of the impulse response of the all-passes (-g + z^-d) / (1 - g z^-d) in series,
// one per delay (each >= 1), in list order.
std::vector<double> allpassChainIR(const std::vector<std::int32_t>& delays, double g, std::size_t n);

} // namespace cp
} // namespace qv::rvb::room::design
