#pragma once
// The coherence stage's mix of two band-split signals: per band k, left takes
// same[k] L_k + cross[k] R_k and right cross[k] L_k + same[k] R_k, each output summed from zero in
// band order. Audio thread; no allocation.

#include "qv/engine/WaveKernel.h"

#include <algorithm>

namespace qv::rvb {

// Sixteen samples at a time with the running sums in registers, the last few one by one.
inline void bandMix(float const* const* left, float const* const* right, float const* same, float const* cross,
                    int bands, float* outL, float* outR, int n) noexcept {
    constexpr int kChunk = 16;
    int i0 = 0;
    for (; i0 + kChunk <= n; i0 += kChunk) {
        float l[kChunk] = {}, r[kChunk] = {};
        for (int k = 0; k < bands; ++k) {
            float const a = same[k];
            float const b = cross[k];
            float const* lb = left[k] + i0;
            float const* rb = right[k] + i0;
            for (int j = 0; j < kChunk; ++j) {
                l[j] += a * lb[j] + b * rb[j];
                r[j] += b * lb[j] + a * rb[j];
            }
        }
        std::copy_n(l, kChunk, outL + i0);
        std::copy_n(r, kChunk, outR + i0);
    }
    for (int i = i0; i < n; ++i) {
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < bands; ++k) {
            l += same[k] * left[k][i] + cross[k] * right[k][i];
            r += cross[k] * left[k][i] + same[k] * right[k][i];
        }
        outL[i] = l;
        outR[i] = r;
    }
}

// `bandMix` in eight-wide vectors, the last few samples in one masked step; only where
// `runs(WaveKernel::eight)`.
void bandMixEight(float const* const* left, float const* const* right, float const* same, float const* cross,
                  int bands, float* outL, float* outR, int n) noexcept;

// The form `kernel` names.
inline void bandMix(float const* const* left, float const* const* right, float const* same, float const* cross,
                    int bands, float* outL, float* outR, int n, WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) bandMixEight(left, right, same, cross, bands, outL, outR, n);
    else bandMix(left, right, same, cross, bands, outL, outR, n);
}

} // namespace qv::rvb
