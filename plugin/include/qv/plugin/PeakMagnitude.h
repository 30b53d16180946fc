#pragma once

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The largest |sample| of a run of samples, as the meters take it: a NaN counts as nothing.
// The plain form and the vector forms give the same value bit for bit (a maximum of magnitudes
// does not round); `largestMagnitude` takes the widest form the processor runs.
namespace qv::room
{
inline float largestMagnitudePlain (const float* x, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        if (const float m = std::abs (x[i]); m > peak)
            peak = m;
    return peak;
}

#if defined(__x86_64__) || defined(__i386__)
// maxps and vmaxps give their second operand where either is a NaN, so the running peak stays.
__attribute__ ((target ("sse2"))) inline float largestMagnitudeSse2 (const float* x, int n) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        a = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i), magnitude), a);
        b = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + i + 4), magnitude), b);
    }
    a = _mm_max_ps (a, b);
    a = _mm_max_ps (a, _mm_movehl_ps (a, a));
    a = _mm_max_ss (a, _mm_shuffle_ps (a, a, 1));
    float peak = _mm_cvtss_f32 (a);
    for (; i < n; ++i)
        if (const float m = std::abs (x[i]); m > peak)
            peak = m;
    return peak;
}

__attribute__ ((target ("avx2"))) inline float largestMagnitudeAvx2 (const float* x, int n) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        a = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (x + i), magnitude), a);
        b = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (x + i + 8), magnitude), b);
    }
    a = _mm256_max_ps (a, b);
    __m128 h = _mm_max_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
    h = _mm_max_ps (h, _mm_movehl_ps (h, h));
    h = _mm_max_ss (h, _mm_shuffle_ps (h, h, 1));
    float peak = _mm_cvtss_f32 (h);
    for (; i < n; ++i)
        if (const float m = std::abs (x[i]); m > peak)
            peak = m;
    return peak;
}

inline float largestMagnitude (const float* x, int n) noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    return avx2 ? largestMagnitudeAvx2 (x, n) : largestMagnitudeSse2 (x, n);
}
#else
inline float largestMagnitude (const float* x, int n) noexcept { return largestMagnitudePlain (x, n); }
#endif
} // namespace qv::room
