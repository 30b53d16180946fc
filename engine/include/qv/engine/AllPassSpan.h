#pragma once
// A Schroeder all-pass over a span: v = x + g w, y = w - g v, where w is v of `length` samples
// before (a ring of `length` samples at `position`). Optionally a v below `tiny` in magnitude is
// stored as zero. The ring is read a whole run at a time: within one pass around the ring no
// sample written is read again, so a run has no recursion and vectorises, with each sample's
// arithmetic unchanged. Audio thread; no allocation.

#include "qv/engine/WaveKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::rvb {

// The per-sample form (the reference).
inline void allPassPlain(float* x, int n, float* ring, std::int32_t& position, std::int32_t length, float g,
                         float tiny) noexcept {
    std::int32_t pos = position;
    for (int i = 0; i < n; ++i) {
        float const old = ring[pos];
        float v = x[i] + g * old;
        x[i] = old - g * v;
        if (std::abs(v) < tiny) v = 0.0f;
        ring[pos] = v;
        if (++pos == length) pos = 0;
    }
    position = pos;
}

namespace detail {

// `allPassSpan`'s body, inlined into each instruction-set form.
[[gnu::always_inline]] inline void allPassRuns(float* __restrict x, int n, float* __restrict ring,
                                               std::int32_t& position, std::int32_t length, float g,
                                               float tiny) noexcept {
    std::int32_t pos = position;
    int done = 0;
    while (done < n) {
        int const run = std::min(n - done, static_cast<int>(length - pos));
        float* __restrict xs = x + done;
        float* __restrict rs = ring + pos;
        for (int i = 0; i < run; ++i) {
            float const old = rs[i];
            float v = xs[i] + g * old;
            xs[i] = old - g * v;
            v = std::abs(v) < tiny ? 0.0f : v;
            rs[i] = v;
        }
        done += run;
        pos += run;
        if (pos == length) pos = 0;
    }
    position = pos;
}

} // namespace detail

// The same in runs up to the ring's end. x and ring must not overlap.
inline void allPassSpan(float* __restrict x, int n, float* __restrict ring, std::int32_t& position,
                        std::int32_t length, float g, float tiny) noexcept {
    detail::allPassRuns(x, n, ring, position, length, g, tiny);
}

// `allPassSpan` with the runs in eight-wide vectors; only where `runs(WaveKernel::eight)`.
void allPassSpanEight(float* __restrict x, int n, float* __restrict ring, std::int32_t& position,
                      std::int32_t length, float g, float tiny) noexcept;

// The form `kernel` names.
inline void allPassSpan(float* __restrict x, int n, float* __restrict ring, std::int32_t& position,
                        std::int32_t length, float g, float tiny, WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) allPassSpanEight(x, n, ring, position, length, g, tiny);
    else allPassSpan(x, n, ring, position, length, g, tiny);
}

// One all-pass of a chain: its ring of `length` samples, the place in it and its gain.
struct AllPassStage {
    float* ring = nullptr;
    std::int32_t position = 0;
    std::int32_t length = 1;
    float gain = 0.0f;
};

// `count` all-passes one after another over x: the bits of `allPassSpan` for each stage in turn.
inline void allPassChain(float* __restrict x, int n, AllPassStage* stages, int count, float tiny) noexcept {
    for (int s = 0; s < count; ++s) {
        AllPassStage& a = stages[s];
        allPassSpan(x, n, a.ring, a.position, a.length, a.gain, tiny);
    }
}

// `allPassChain` in eight-wide vectors, each eight samples passing every stage in registers (where
// every ring holds at least eight samples, so that no stage reads what the same vector writes);
// only where `runs(WaveKernel::eight)`.
void allPassChainEight(float* __restrict x, int n, AllPassStage* stages, int count, float tiny) noexcept;

inline void allPassChain(float* __restrict x, int n, AllPassStage* stages, int count, float tiny,
                         WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) allPassChainEight(x, n, stages, count, tiny);
    else allPassChain(x, n, stages, count, tiny);
}

} // namespace qv::rvb
