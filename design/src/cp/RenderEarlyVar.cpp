#include "qv/design/a1/SceneGeometry.h"
#include "qv/design/cp/EarlySelection.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp {
namespace {

constexpr std::size_t kTailSamples = 40000;   // room for the air filters and scatter units to ring out
constexpr double kRingFloor = 1e-14;          // a one-pole below this has stopped contributing
constexpr double kTrimFloor = 1e-12;
constexpr double kAllpassGain = 0.6;

// One path through its one-pole air filter at a fractional position delay48 (Lagrange taps),
// added with outGain to `out` (when given) and with feedGain to the scatter feed.
void addPath(std::vector<double>* out, std::vector<double>& feed, double delay48, double pole, double outGain,
             double feedGain) {
    const auto L = static_cast<long long>(feed.size());
    const double fl = std::floor(delay48);
    if (!std::isfinite(fl) || fl > static_cast<double>(L)) return;
    // Far negative positions land nowhere; bounding them keeps the index arithmetic exact.
    const auto n = static_cast<long long>(std::max(fl, -1e15));
    double w[4];
    a1::lagrange4(delay48 - fl, w);
    double y = 0.0;
    for (long long k = 0; n + k < L; ++k) {
        const double x = k < 4 ? w[k] : 0.0;
        y = pole * y + (1.0 - pole) * x;
        const long long idx = n + k - 1;
        if (idx >= 0) {
            if (out != nullptr) (*out)[static_cast<std::size_t>(idx)] += y * outGain;
            if (feedGain != 0.0) feed[static_cast<std::size_t>(idx)] += y * feedGain;
        }
        // Tested after the sample is added, so all four interpolation taps always run.
        if (k >= 3 && std::abs(y) < kRingFloor) break;
    }
}

void allpass(std::vector<double>& x, std::int32_t d) {
    std::vector<double> y(x.size());
    const auto dd = static_cast<std::size_t>(std::max<std::int32_t>(d, 0));
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = -kAllpassGain * x[i] + (i >= dd ? x[i - dd] + kAllpassGain * y[i - dd] : 0.0);
    }
    x.swap(y);
}

} // namespace

a1::IR2 renderEarlyVar(const a1::Frame& frame, const EarlyVar& var) {
    const std::size_t capCount = frame.caps.size();
    std::vector<char> selected(frame.refl.size(), var.lanes > 0 ? 0 : 1);
    S2Sel sel;
    if (var.lanes > 0) {
        sel = s2Select(frame, var.lanes, var.keepDb, var.keep);
        for (std::int32_t i : sel.paths) selected[static_cast<std::size_t>(i)] = 1;
    }

    double maxDelay = 0.0;
    for (const a1::Tap& t : frame.refl) maxDelay = std::max(maxDelay, t.delay48);
    const std::size_t L = static_cast<std::size_t>(std::ceil(maxDelay)) + kTailSamples;

    a1::IR2 out;
    std::array<std::vector<double>, 4> feed;
    for (std::size_t i = 0; i < 4; ++i) {
        out[i].assign(L, 0.0);
        feed[i].assign(L, 0.0);
    }
    for (std::size_t i = 0; i < frame.refl.size(); ++i) {
        const a1::Tap& t = frame.refl[i];
        if (t.culled || t.capsule < 0 || static_cast<std::size_t>(t.capsule) >= capCount || !selected[i]) continue;
        const double a = t.gainScale * t.gainNorm * t.excessNorm;
        const std::size_t ch = static_cast<std::size_t>(t.source * 2 + t.capsule);
        addPath(&out[ch], feed[ch], t.delay48, t.pole, a * std::sqrt(1.0 - t.scatFrac), a * std::sqrt(t.scatFrac));
    }
    for (const S2Proxy& m : sel.merged) {
        if (m.source < 0 || m.source > 1 || m.capsule < 0 || m.capsule > 1) continue;
        const std::size_t ch = static_cast<std::size_t>(m.source * 2 + m.capsule);
        addPath(nullptr, feed[ch], m.delay48, m.pole48, 0.0, m.gain);
    }

    // The scatter units: a short pre-delay, then four all-pass sections per capsule.
    const auto pre = static_cast<std::size_t>(a1::scatterPreSamples());
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t ch = s * 2 + c;
            std::vector<double> x(L, 0.0);
            for (std::size_t i = pre; i < L; ++i) x[i] = feed[ch][i - pre];
            for (std::int32_t d : a1::diffuserDelays(static_cast<std::int32_t>(c), frame.dims.volume)) allpass(x, d);
            for (std::size_t i = 0; i < L; ++i) out[ch][i] += x[i];
        }
    }

    std::size_t len = 1;
    for (const auto& v : out.ir) {
        for (std::size_t i = v.size(); i > 0; --i) {
            if (std::abs(v[i - 1]) > kTrimFloor) {
                len = std::max(len, i);
                break;
            }
        }
    }
    for (auto& v : out.ir) v.resize(len);
    return out;
}

} // namespace qv::rvb::room::design::cp
