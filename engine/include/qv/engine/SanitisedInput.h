#pragma once
// The engine's input made safe for its recursive filters: every sample clamped to +-1e6 (120 dB
// above full scale: far beyond any real signal, far below where a resonant filter or the network
// could overflow single precision), a non-finite one replaced by silence. Both forms give the
// same bits; the eight-wide one needs AVX2. Audio thread; header only, so that the engine's span
// can inline the pass.

#include "qv/engine/WaveKernel.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace qv::rvb {

inline constexpr float kInputLimit = 1e6f;

inline void sanitiseFour(float const* in, float* out, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        float const x = in[i];
        out[i] = std::isfinite(x) ? std::clamp(x, -kInputLimit, kInputLimit) : 0.0f;
    }
}

// For a finite x, max then min is the clamp (-0 stays -0, as in std::clamp); a non-finite x
// fails the magnitude test and its lane is cleared to +0.
__attribute__((target("avx2"))) inline void sanitiseEight(float const* in, float* out, int n) noexcept {
    __m256 const upper = _mm256_set1_ps(kInputLimit);
    __m256 const lower = _mm256_set1_ps(-kInputLimit);
    __m256 const infinity = _mm256_set1_ps(INFINITY);
    __m256 const magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 const x = _mm256_loadu_ps(in + i);
        __m256 const finite = _mm256_cmp_ps(_mm256_and_ps(x, magnitude), infinity, _CMP_LT_OQ);
        __m256 const clamped = _mm256_min_ps(_mm256_max_ps(x, lower), upper);
        _mm256_storeu_ps(out + i, _mm256_and_ps(clamped, finite));
    }
    sanitiseFour(in + i, out + i, n - i);
}

inline void sanitiseInput(WaveKernel k, float const* in, float* out, int n) noexcept {
    if (k == WaveKernel::eight) sanitiseEight(in, out, n);
    else sanitiseFour(in, out, n);
}

} // namespace qv::rvb
