/*
 * Derives the delay lengths from the room size and decay, and records their minimum and their
 * maximum rounded up to whole ms. designS1 adds the chosen high-cut order and line fits. kappaOf
 * turns the summed fitted attenuation into an energy decay rate.
 */
#include "qv/design/cp/DesignS1.h"

#include "qv/design/att/Delays.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp {

DesignC designS1Delays(const a1::Params& params, double fs, std::uint32_t seed) {
    DesignC d;
    d.delays = att::makeDelays(fs, {params.width, params.depth, params.height}, params.decay, 0.15);
    d.fs = d.designFs = fs;
    d.seed = seed;
    // With no delays, minDelay and maxDelayMs keep their defaults.
    if (!d.delays.empty()) {
        d.minDelay = *std::min_element(d.delays.begin(), d.delays.end());
        // For example, 1500 samples at 48000 Hz is 31.25 ms, which rounds up to 32.
        d.maxDelayMs = static_cast<std::int32_t>(std::ceil(*std::max_element(d.delays.begin(), d.delays.end()) * 1000.0 / fs));
    }
    return d;
}

DesignC designS1(const a1::Params& params, double fs, const DecayTarget& decayAt, std::uint32_t seed) {
    DesignC d = designS1Delays(params, fs, seed);
    d.order = chooseHfT(d.delays, fs, decayAt, &d.lines);
    return d;
}

// For example, fs 48000, a total of 6 dB and 4800 delay samples give 48000 x 0.2303 x 6 / 4800,
// about 13.8 per second.
double kappaOf(const sb::FdnDesign& design, double f) {
    if (design.lines.empty()) return 0.0;
    double att = 0.0;
    for (const att::LineFit& l : design.lines) att += att::fittedAttDb(l, f, design.fs);
    double total = 0.0;
    for (std::int32_t d : design.delays) total += d;
    // ln 10 / 10: dB per pass to nepers of energy.
    return design.fs * 0.23025850929940458 * att / total;
}

} // namespace qv::rvb::room::design::cp
