#pragma once
// Equaliser stage forms carried by the late design record and run by the engine's kernels.
// Plain floats only, so records that hold them stay trivially copyable.

#include <type_traits>

namespace qv::rvb {

// One trapezoidal (zero-delay feedback) state-variable stage. `a1`..`a3` are the per-sample
// coefficients, `m0`..`m2` the mix of input, band-pass and low-pass, `ic1`/`ic2` the integrator
// states. `g` (prewarped cutoff) and `k` (damping) travel with the stage for comparison only.
// The default value is the identity stage (output = input).
struct SV {
    float g = 1.0f;
    float k = 2.0f;
    float m0 = 1.0f;
    float m1 = 0.0f;
    float m2 = 0.0f;
    float a1 = 0.25f;
    float a2 = 0.25f;
    float a3 = 0.25f;
    float ic1 = 0.0f;
    float ic2 = 0.0f;
};

// One biquad section in transposed direct form II:
// y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. The default value is the identity.
struct Sos {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
};

static_assert(std::is_trivially_copyable_v<SV>);
static_assert(std::is_trivially_copyable_v<Sos>);

} // namespace qv::rvb
