#include "qv/rvb/room/design/cp/IrTo48.h"

#include "Kaiser.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::rvb::room::design::cp {
namespace {

constexpr int kDecimTaps = 511;
constexpr int kDecimHalf = 255;

// The 192 kHz decimation low-pass, normalised to unit DC gain. Built on first use (concurrent
// first callers wait for it) and read-only afterwards.
const std::array<double, kDecimTaps>& decimFir() {
    static const std::array<double, kDecimTaps> h = [] {
        std::array<double, kDecimTaps> t{};
        const double i0Beta = besselI0(10.0);
        for (int i = 0; i < kDecimTaps; ++i) {
            const int e = i - kDecimHalf;
            const double s = e == 0 ? 0.21875 : std::sin(0.6872233929727672 * e) / (M_PI * e);
            const double r = static_cast<double>(e) / kDecimHalf;
            const double w = besselI0(10.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
            t[static_cast<std::size_t>(i)] = s * w;
        }
        double sum = 0.0;
        for (const double v : t) sum += v;
        for (double& v : t) v /= sum;
        return t;
    }();
    return h;
}

} // namespace

std::vector<double> decimate4(const std::vector<double>& x, std::int32_t offset) {
    const auto N = static_cast<std::int64_t>(x.size());
    const std::int64_t c = N + offset;
    if (c <= 0) return {};
    const auto& h = decimFir();
    std::vector<double> y(static_cast<std::size_t>((c + 3) / 4));
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Input index of tap m is top - m; only the taps that land inside the input contribute,
        // and skipping the others leaves the sum (taken from m = 0 upward) unchanged.
        const std::int64_t top = 4 * static_cast<std::int64_t>(i) - offset + kDecimHalf;
        const std::int64_t mLo = std::max<std::int64_t>(0, top - (N - 1));
        const std::int64_t mHi = std::min<std::int64_t>(kDecimTaps - 1, top);
        double acc = 0.0;
        for (std::int64_t m = mLo; m <= mHi; ++m) acc += h[static_cast<std::size_t>(m)] * x[static_cast<std::size_t>(top - m)];
        y[i] = acc;
    }
    return y;
}

std::vector<double> irTo48(const std::vector<double>& ir, double fs, std::int32_t offset) {
    const long r = std::lround(fs);
    if (r == 48000) return ir;
    std::vector<double> y = r == 192000 ? decimate4(ir, offset) : resampleTo48(ir, fs, offset);
    const double scale = fs / 48000.0;
    for (double& v : y) v *= scale;
    return y;
}

} // namespace qv::rvb::room::design::cp
