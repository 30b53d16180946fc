/*
 * Finds, for cell f and each estimation band, where the model's diffuse estimate falls to a fixed
 * share of a reference value. The search goes up to 1% of the value at f within the next 299
 * cells, and to a millionth of the reference from f and from the mix cell onward.
 */
#include "qv/design/sb/SceneModel.h"

#include <algorithm>

namespace qv::rvb::room::design::sb {
namespace {

// First cell c in [from, last] with d[c] <= limit, else `none`.
std::int32_t firstAtOrBelow(const std::vector<double>& d, std::int32_t from, std::int32_t last, double limit,
                            std::int32_t none) {
    for (std::int32_t c = from; c <= last; ++c)
        if (d[static_cast<std::size_t>(c)] <= limit) return c;
    return none;
}

} // namespace

Spans spansAt(const SceneModel& model, std::int32_t f) {
    Spans s;
    s.first = f;
    const std::int32_t n = model.endMs;
    if (n <= 0) return s;
    f = std::clamp(f, 0, n - 1);
    s.first = f;
    const std::int32_t mix = std::max(model.mixMs, 0);
    for (std::size_t j = 0; j < kEstBands; ++j) {
        const std::vector<double>& d = model.diffuseEst[j];
        const double atF = d[static_cast<std::size_t>(f)];
        // With f=100 and n=1000 this searches cells 101..399 and falls back to 400. Near the end
        // the fallback is n.
        s.end20[j] = firstAtOrBelow(d, f + 1, std::min(f + 299, n - 1), 0.01 * atF, std::min(f + 300, std::max(n, f + 1)));
        s.end60[j] = firstAtOrBelow(d, f, n - 2, 1e-6 * atF, n - 1);
        s.mixEnd60[j] = mix >= n - 1 ? n - 1 : firstAtOrBelow(d, mix, n - 2, 1e-6 * d[static_cast<std::size_t>(mix)], n - 1);
    }
    return s;
}

} // namespace qv::rvb::room::design::sb
