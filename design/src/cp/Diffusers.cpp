/*
 * Turns a chain's four pre-delays into samples and gives the impulse response of its series
 * allpasses: allpassChainIR runs a unit impulse through one section per delay, each section
 * filtering the previous one's output in place.
 */
#include "qv/design/cp/Diffusers.h"

#include <cmath>

namespace qv::rvb::room::design::cp {

const double (&preDelaysMs(std::int32_t chain))[4] {
    return chain == 0 ? voicing::kPreDelaysMsM : voicing::kPreDelaysMsS;
}

std::vector<std::int32_t> delaysSamples(const double (&ms)[4], double fs) {
    std::vector<std::int32_t> d(4);
    for (std::size_t i = 0; i < 4; ++i) {
        const long n = std::lround(ms[i] * fs / 1000.0);
        // Nearest sample, never below one: 2.5 ms at 48 kHz gives 120; 0.01 ms gives 0.48, hence
        // 1.
        d[i] = n > 1 ? static_cast<std::int32_t>(n) : 1;
    }
    return d;
}

std::vector<double> allpassChainIR(const std::vector<std::int32_t>& delays, double g, std::size_t n) {
    std::vector<double> x(n, 0.0);
    if (n == 0) return x;
    x[0] = 1.0;
    std::vector<double> ring;
    // Each delay must be at least one, as delaysSamples gives, since the ring holds d slots.
    for (const std::int32_t d : delays) {
        // ring[k] holds v[t - d] before it is overwritten with v[t].
        ring.assign(static_cast<std::size_t>(d), 0.0);
        std::size_t k = 0;
        for (double& s : x) {
            const double old = ring[k];
            const double v = s + g * old;
            s = -g * v + old;
            ring[k] = v;
            if (++k == ring.size()) k = 0;
        }
    }
    return x;
}

} // namespace qv::rvb::room::design::cp
