#include "qv/rvb/room/PostEqProxy.h"

#include <cmath>
#include <numbers>

namespace qv::rvb::room {

void PostEqProxy::prepare(double fs) noexcept {
    auto omega = [fs](double f) { return 2.0 * std::numbers::pi * f / fs; };
    {
        double const w = omega(140.0), c = std::cos(w), alpha = std::sin(w) / 1.42;
        Section& s = sections_[0];
        s.b0 = s.b2 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.a1 = -2.0 * c / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    {
        double const w = omega(320.0), c = std::cos(w), alpha = std::sin(w) / 2.2;
        double const a = 0.8659643233600653;   // 10^(-2.5 / 40)
        double const norm = 1.0 + alpha / a;
        Section& s = sections_[1];
        s.b0 = (1.0 + alpha * a) / norm;
        s.b1 = s.a1 = -2.0 * c / norm;
        s.b2 = (1.0 - alpha * a) / norm;
        s.a2 = (1.0 - alpha / a) / norm;
    }
    {
        double const w = omega(7500.0), c = std::cos(w), alpha = std::sin(w) / 1.42;
        double const a = 0.8413951416451951;          // 10^(-3 / 40)
        double const twoSqrtA = 1.8345518707795592;   // 2 sqrt(A)
        double const a0 = (a + 1.0) - (a - 1.0) * c + twoSqrtA * alpha;
        Section& s = sections_[2];
        s.b0 = a * ((a + 1.0) + (a - 1.0) * c + twoSqrtA * alpha) / a0;
        s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
        s.b2 = a * ((a + 1.0) + (a - 1.0) * c - twoSqrtA * alpha) / a0;
        s.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
        s.a2 = ((a + 1.0) - (a - 1.0) * c - twoSqrtA * alpha) / a0;
    }
    clear();
}

void PostEqProxy::clear() noexcept { state_ = {}; }

void PostEqProxy::process(float* left, float* right, int n) noexcept {
    // The three sections run per sample in double; only the result is rounded to float.
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        float* x = channels[c];
        auto* st = &state_[static_cast<std::size_t>(c) * 3];
        for (int i = 0; i < n; ++i) {
            double v = x[i];
            for (int k = 0; k < 3; ++k) {
                Section const& s = sections_[k];
                double const y = s.b0 * v + st[k][0];
                st[k][0] = s.b1 * v - s.a1 * y + st[k][1];
                st[k][1] = s.b2 * v - s.a2 * y;
                v = y;
            }
            x[i] = static_cast<float>(v);
        }
    }
}

} // namespace qv::rvb::room
