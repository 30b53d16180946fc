#include "TapLayout.h"

#include <cmath>
#include <stdexcept>

namespace qv::rvb::room::design::cp::detail {

// Whole-kilohertz rates need a predelay of whole samples. Multiples of 48 kHz get one from the
// driver's 48 kHz quantisation and refuse anything else; at the other whole-kilohertz rates
// (32, 64 kHz ..) a 48 kHz sample is not whole, so the predelay is rounded to the rate's samples.
double wholeSamplePredelay(double fs, double predelayMs) {
    const long r = std::lround(fs);
    if (r % 1000 != 0) return predelayMs;
    const double x = fs * predelayMs / 1000.0;
    if (std::fabs(x - std::round(x)) <= 1e-9) return predelayMs;
    if (r % 48000 == 0) throw std::runtime_error("non-integer predelay at fs");
    return std::round(x) * 1000.0 / fs;
}

void placeTaps(S1Plan& p) {
    const double a = p.tapFromMs, b = p.tapToMs, span = b - a;
    const double at[4] = {a, a + 0.283 * span, a + 0.617 * span, b};
    const std::int32_t sign[4] = {1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) {
        if (c > 0 && !(at[c] - p.tapMs[static_cast<std::size_t>(p.tapCount - 1)] >= 1.0)) continue;
        const auto t = static_cast<std::size_t>(p.tapCount++);
        p.tapMs[t] = at[c];
        p.tapSign[t] = sign[c];
    }
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t) {
        p.tapPos[t] = (p.tapMs[t] + p.predelayMs) * p.fs / 1000.0 + 1.0;
        p.rowM[t] = voicing::kRowM[t];
        p.rowS[t] = voicing::kRowS[t];
    }
}

} // namespace qv::rvb::room::design::cp::detail
