#include "qv/design/cp/IrTo48.h"

#include "Kaiser.h"
#include "StridedFir.h"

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
    const auto n = static_cast<std::int64_t>(y.size());
    // Input index of tap m for output i is top(i) - m.
    const auto top = [offset](std::int64_t i) { return 4 * i - offset + kDecimHalf; };
    // Near the ends some taps fall outside the input; they would add exact zeros, so they are
    // skipped and the sum (from m = 0 upward) is unchanged.
    const auto edge = [&](std::int64_t i) {
        const std::int64_t tp = top(i);
        const std::int64_t mLo = std::max<std::int64_t>(0, tp - (N - 1));
        const std::int64_t mHi = std::min<std::int64_t>(kDecimTaps - 1, tp);
        double acc = 0.0;
        for (std::int64_t m = mLo; m <= mHi; ++m) acc += h[static_cast<std::size_t>(m)] * x[static_cast<std::size_t>(tp - m)];
        y[static_cast<std::size_t>(i)] = acc;
    };
    std::int64_t i = 0;
    for (; i < n && top(i) - (kDecimTaps - 1) < 0; ++i) edge(i);
    // Inside: every tap lands in the input.
    std::int64_t end = i;
    while (end < n && top(end) < N) ++end;
    stridedFir(h.data(), kDecimTaps, -1, x, 4, kDecimHalf - offset, y.data(), i, end);
    i = end;
    for (; i < n; ++i) edge(i);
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
