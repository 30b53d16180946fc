#pragma once
// The streams' per-span health check. A recursive state that has gone non-finite rings forever
// and would keep the output NaN long after the design that caused it is gone, and a state that
// runs away passes through absurd levels first; each stream tests what it rendered and, when the
// test trips, starts again from silence. Audio thread; one pass over the span, no branch per
// sample.

#include <cmath>

namespace qv::rvb {

// 100 dB above full scale, as a mean magnitude: no sound stream comes near it from any signal
// a host sends (the engine clamps its input at 120 dB), and a runaway filter passes it long
// before single precision overflows.
inline constexpr float kRunawayLevel = 1e5f;

// Whether a stereo span is fit to pass on: every sample finite and the mean magnitude below
// kRunawayLevel (a NaN or an infinity makes the sum fail the test too). The sum runs in eight
// partial sums (vectorised, no chain of dependent adds); another order of the sum moves it by
// far less than a part in ten thousand, nothing next to the margin a runaway passes the level by.
inline bool healthySpan(float const* left, float const* right, int n) noexcept {
    float part[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 8; ++k) part[k] += std::fabs(left[i + k]) + std::fabs(right[i + k]);
    }
    float sum = 0.0f;
    for (; i < n; ++i) sum += std::fabs(left[i]) + std::fabs(right[i]);
    for (float p : part) sum += p;
    return sum < kRunawayLevel * static_cast<float>(2 * n + 1);
}

} // namespace qv::rvb
