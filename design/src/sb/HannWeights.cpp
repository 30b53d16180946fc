#include "qv/design/sb/EstimatorBands.h"

#include <array>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace qv::rvb::room::design::sb {
namespace {

// One window per length, built on its first request; a full table of every length would
// take about 16 MB for the handful of lengths the design asks for.
struct HannSlot {
    std::once_flag once;
    std::vector<double> w;
};

std::vector<double> buildHann(std::int32_t n) {
    std::vector<double> w(static_cast<std::size_t>(n));
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double s = std::sin((k + 0.5) * M_PI / n);
        w[static_cast<std::size_t>(k)] = s * s;
        sum += s * s;
    }
    for (double& v : w) v /= sum;
    return w;
}

} // namespace

const std::vector<double>& hannWeights(std::int32_t n) {
    static auto& slots = *new std::array<HannSlot, kMaxHannLength + 1>; // never destroyed: workers outlive exit
    if (n < 0 || n > kMaxHannLength) throw std::out_of_range("hannWeights: window length out of range");
    HannSlot& slot = slots[static_cast<std::size_t>(n)];
    std::call_once(slot.once, [&] { slot.w = buildHann(n); });
    return slot.w;
}

} // namespace qv::rvb::room::design::sb
