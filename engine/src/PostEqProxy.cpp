/*
 * Filters stereo audio through three fixed biquad sections computed for the sample rate: a 140 Hz
 * high-pass, a 2.5 dB cut at 320 Hz and a 3 dB high-shelf cut at 7500 Hz. prepare must run before
 * processing, since it fills the coefficients and clears state. process and processPlain apply the
 * same transposed direct form II recursion. Both share the per-channel state, with left in slots
 * 0..2 and right in 3..5.
 */
#include "qv/engine/PostEqProxy.h"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace qv::rvb::room {

void PostEqProxy::prepare(double fs) noexcept {
    auto omega = [fs](double f) { return 2.0 * std::numbers::pi * f / fs; };
    {
        // alpha = sin(w) / (2Q), so the divisor 1.42 gives Q of about 0.71. Every coefficient is
        // divided by a0 = 1 + alpha, which leaves a0 out of the recursion.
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
        // In this peaking section the numerator and denominator share the -2cos(w) term, so b1
        // equals a1.
        s.b1 = s.a1 = -2.0 * c / norm;
        s.b2 = (1.0 - alpha * a) / norm;
        s.a2 = (1.0 - alpha / a) / norm;
    }
    {
        double const w = omega(7500.0), c = std::cos(w), alpha = std::sin(w) / 1.42;
        double const a = 0.8413951416451951;          // 10^(-3 / 40)
        double const twoSqrtA = 1.8345518707795592;   // 2 sqrt(A)
        // Shelf normaliser: the other five coefficients are divided by it so the recursion's
        // leading feedback term is 1.
        double const a0 = (a + 1.0) - (a - 1.0) * c + twoSqrtA * alpha;
        Section& s = sections_[2];
        s.b0 = a * ((a + 1.0) + (a - 1.0) * c + twoSqrtA * alpha) / a0;
        s.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
        s.b2 = a * ((a + 1.0) + (a - 1.0) * c - twoSqrtA * alpha) / a0;
        s.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
        s.a2 = ((a + 1.0) - (a - 1.0) * c - twoSqrtA * alpha) / a0;
    }
    // State from a previous rate's coefficients would otherwise feed into the new filter.
    clear();
}

void PostEqProxy::clear() noexcept { state_ = {}; }

void PostEqProxy::process(float* left, float* right, int n) noexcept {
    // Left and right in the two lanes of one vector, each lane with the plain form's operations in
    // its order (no contraction), so the channels' dependent chains overlap at the same bits.
    using V2 = double __attribute__((vector_size(16)));
    V2 b0[3], b1[3], b2[3], a1[3], a2[3], s1[3], s2[3];
    for (std::size_t k = 0; k < 3; ++k) {
        Section const& c = sections_[k];
        b0[k] = V2{c.b0, c.b0};
        b1[k] = V2{c.b1, c.b1};
        b2[k] = V2{c.b2, c.b2};
        a1[k] = V2{c.a1, c.a1};
        a2[k] = V2{c.a2, c.a2};
        // Left state goes into lane 0 from state_[k] and right into lane 1 from state_[3 + k]. It
        // is written back after the block so the next call continues seamlessly.
        s1[k] = V2{state_[k][0], state_[3 + k][0]};
        s2[k] = V2{state_[k][1], state_[3 + k][1]};
    }
    for (int i = 0; i < n; ++i) {
        V2 v = {left[i], right[i]};
        for (int k = 0; k < 3; ++k) {
            // The output comes from the input and the first state; the two states then take the
            // feed-forward and feedback terms for the next sample.
            V2 const y = b0[k] * v + s1[k];
            s1[k] = b1[k] * v - a1[k] * y + s2[k];
            s2[k] = b2[k] * v - a2[k] * y;
            v = y;
        }
        left[i] = static_cast<float>(v[0]);
        right[i] = static_cast<float>(v[1]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        state_[k] = {s1[k][0], s2[k][0]};
        state_[3 + k] = {s1[k][1], s2[k][1]};
    }
}

void PostEqProxy::processPlain(float* left, float* right, int n) noexcept {
    // The three sections run per sample in double; only the result is rounded to float.
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        float* x = channels[c];
        // Channel c uses slots c*3 to c*3+2, the layout process loads into its lanes, so calls to
        // the two paths can alternate between blocks.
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
