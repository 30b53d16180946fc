#include "qv/design/att/Delays.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv::rvb::room::design::att {
namespace {

// Decay rungs keep the delays from moving with every small change of the decay time. The fifth
// rung reaches just past 8 s so that the longest decay the controls allow still falls in it.
double decayRung(double t) {
    if (t < 0.5) return 0.5;
    if (t < 1.0) return 1.0;
    if (t < 2.0) return 2.0;
    if (t < 4.0) return 4.0;
    if (t < 8.000000001) return 8.000000001;
    return 8.0;
}

constexpr double kRatioSum = 16.12566038095069;   // sum of 0.55 x 3^(k/15), k = 0..15

} // namespace

std::vector<std::int32_t> makeDelays(double fs, const RoomDims& dims, double decayS, double share) {
    const double w = dims.width, d = dims.depth, h = dims.height;
    const double mfp = (4.0 * w * d * h) / (2.0 * (d * h + w * h + w * d)) / 343.0;
    const double base = std::max(share * decayRung(decayS) / kRatioSum, mfp);

    std::vector<std::int32_t> out;
    out.reserve(16);
    std::vector<std::int64_t> cand;
    for (int k = 0; k < 16; ++k) {
        const double x = base * fs * (0.55 * std::pow(3.0, k / 15.0));
        cand.clear();
        const auto lo = static_cast<std::int64_t>(std::floor(x)) - 64;
        const auto hi = static_cast<std::int64_t>(std::ceil(x)) + 64;
        for (std::int64_t n = std::max<std::int64_t>(lo, 2); n <= hi; ++n) cand.push_back(n);
        // Nearest first; of two equally near candidates the smaller.
        std::stable_sort(cand.begin(), cand.end(), [x](std::int64_t a, std::int64_t b) {
            return std::abs(static_cast<double>(a) - x) < std::abs(static_cast<double>(b) - x);
        });
        for (const std::int64_t n : cand) {
            const bool coprime = std::all_of(out.begin(), out.end(), [n](std::int32_t e) { return std::gcd<std::int64_t, std::int64_t>(n, e) == 1; });
            if (coprime) {
                out.push_back(static_cast<std::int32_t>(n));
                break;
            }
        }
    }
    return out;
}

} // namespace qv::rvb::room::design::att
