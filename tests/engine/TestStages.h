#pragma once
// Equaliser stages with known responses, for the engine tests.

#include "qv/design/EqStages.h"

#include <cmath>
#include <numbers>

namespace qv::rvb::test {

// Trapezoidal state-variable bell: gain `db` at `f` Hz with quality `q`.
inline SV bell(double f, double q, double db, double fs) {
    double const a = std::pow(10.0, db / 40.0);
    double const g = std::tan(std::numbers::pi * f / fs);
    double const k = 1.0 / (q * a);
    double const a1 = 1.0 / (1.0 + g * (g + k));
    double const a2 = g * a1;
    double const a3 = g * a2;
    SV s;
    s.g = static_cast<float>(g);
    s.k = static_cast<float>(k);
    s.m0 = 1.0f;
    s.m1 = static_cast<float>(k * (a * a - 1.0));
    s.m2 = 0.0f;
    s.a1 = static_cast<float>(a1);
    s.a2 = static_cast<float>(a2);
    s.a3 = static_cast<float>(a3);
    return s;
}

// Trapezoidal state-variable low-pass at `f` Hz with quality `q`.
inline SV lowPass(double f, double q, double fs) {
    SV s = bell(f, q, 0.0, fs);
    s.m0 = 0.0f;
    s.m1 = 0.0f;
    s.m2 = 1.0f;
    return s;
}

// Audio-cookbook low-pass biquad as a transposed direct form II section.
inline Sos sosLowPass(double f, double q, double fs) {
    double const w = 2.0 * std::numbers::pi * f / fs;
    double const alpha = std::sin(w) / (2.0 * q);
    double const a0 = 1.0 + alpha;
    Sos s;
    s.b0 = static_cast<float>((1.0 - std::cos(w)) / 2.0 / a0);
    s.b1 = static_cast<float>((1.0 - std::cos(w)) / a0);
    s.b2 = s.b0;
    s.a1 = static_cast<float>(-2.0 * std::cos(w) / a0);
    s.a2 = static_cast<float>((1.0 - alpha) / a0);
    return s;
}

} // namespace qv::rvb::test
