#include "qv/design/sb/ModelBands.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::sb {
namespace {

// Rising half of the sine crossover at edge k: 0 a sixth of an octave below, 1 a sixth above.
double rise(int k, double f) {
    const double x = 6.0 * std::log2(f / std::ldexp(kBandEdge0, k));
    if (x <= -1.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return std::sin((x + 1.0) * M_PI / 4.0);
}

double fall(int k, double f) {
    const double r = rise(k, f);
    return std::sqrt(std::max(0.0, 1.0 - r * r));
}

} // namespace

double mband(int b, double f) {
    if (f <= 0.0) return b == 7 ? 1.0 : 0.0;
    if (b >= 0 && b <= 6) return rise(b, f) * fall(b + 1, f);
    if (b == 7) return fall(0, f);
    if (b == 8) return rise(7, f);
    return 0.0;
}

double mbandFc(int b) {
    if (b == 7) return 62.5;
    if (b == 8) return 16000.0;
    return std::ldexp(125.0, b);
}

std::int32_t bridgeGroupOf(int b, int groups) {
    if (b <= 1 || b == 7) return 0;
    if (b <= 4) return 1;
    if (groups == 3) return 2;
    if (b == 5) return 2;
    if (b == 6) return 3;
    return 4;   // band 8 (and anything above it)
}

} // namespace qv::rvb::room::design::sb
