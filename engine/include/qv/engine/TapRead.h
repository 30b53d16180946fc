#pragma once
// One late tap read from a ring of 2^k samples: out[i] += g * (c1 r[p] + c0 r[p+1] + c2 r[p-1]
// + c3 r[p-2]) with p = (base + i) & mask. Audio thread; no allocation.

#include "qv/engine/WaveKernel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::rvb {

// The per-sample form (the reference).
inline void tapReadPlain(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g, float* out,
                         int n) noexcept {
    for (int i = 0; i < n; ++i) {
        unsigned const at = base + static_cast<unsigned>(i);
        unsigned const d0 = at & mask, dm1 = (at + 1u) & mask, dp1 = (at - 1u) & mask, dp2 = (at - 2u) & mask;
        out[i] += g * (c[1] * ring[d0] + c[0] * ring[dm1] + c[2] * ring[dp1] + c[3] * ring[dp2]);
    }
}

namespace detail {

// `tapRead`'s body, inlined into each instruction-set form. `Fresh` starts every sample from 0
// (the bits of zeroing out first: 0 + x, so a -0 tap gives +0) instead of reading out.
template <bool Fresh = false>
[[gnu::always_inline]] inline void tapReadRuns(float const* ring, unsigned mask, unsigned base, float const (&c)[4],
                                               float g, float* __restrict out, int n) noexcept {
    int i = 0;
    while (i < n) {
        unsigned const p = (base + static_cast<unsigned>(i)) & mask;
        int const run = p >= 2u ? std::min(n - i, static_cast<int>(mask - p)) : 0;   // p + 1 <= mask
        if (run <= 0) {
            if (Fresh) out[i] = 0.0f;
            tapReadPlain(ring, mask, base + static_cast<unsigned>(i), c, g, out + i, 1);
            ++i;
            continue;
        }
        float const* r = ring + p;
        float* o = out + i;
        for (int j = 0; j < run; ++j) {
            o[j] = (Fresh ? 0.0f : o[j]) + g * (c[1] * r[j] + c[0] * r[j + 1] + c[2] * r[j - 1] + c[3] * r[j - 2]);
        }
        i += run;
    }
}

} // namespace detail

// The same, in runs whose four reads do not wrap (vectorised), the samples near the ring's ends
// one at a time; every sample's arithmetic unchanged.
inline void tapRead(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                    float* __restrict out, int n) noexcept {
    detail::tapReadRuns(ring, mask, base, c, g, out, n);
}

// `tapRead` with the runs in eight-wide vectors; only where `runs(WaveKernel::eight)`.
void tapReadEight(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                  float* __restrict out, int n) noexcept;

// `tapRead` into out zeroed first, without the zeroing pass (the same bits).
inline void tapReadFresh(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                         float* __restrict out, int n) noexcept {
    detail::tapReadRuns<true>(ring, mask, base, c, g, out, n);
}

void tapReadFreshEight(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                       float* __restrict out, int n) noexcept;

inline void tapReadFresh(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                         float* __restrict out, int n, WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) tapReadFreshEight(ring, mask, base, c, g, out, n);
    else tapReadFresh(ring, mask, base, c, g, out, n);
}

// `tapReadFresh` of one tap from two rings of one length (mid and side) into outA and outB, in one
// pass: the same bits as two calls.
void tapReadFreshPairEight(float const* ringA, float const* ringB, unsigned mask, unsigned base, float const (&c)[4],
                           float g, float* __restrict outA, float* __restrict outB, int n) noexcept;

inline void tapReadFreshPair(float const* ringA, float const* ringB, unsigned mask, unsigned base, float const (&c)[4],
                             float g, float* __restrict outA, float* __restrict outB, int n, WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) {
        tapReadFreshPairEight(ringA, ringB, mask, base, c, g, outA, outB, n);
    } else {
        tapReadFresh(ringA, mask, base, c, g, outA, n);
        tapReadFresh(ringB, mask, base, c, g, outB, n);
    }
}

// A set of taps read from two rings of one length (mid and side): tap t reads at write - delay[t]
// with weights[t] and gain[t], from ringA into outs + 2 t stride and from ringB into
// outs + (2 t + 1) stride.
struct TapPairSet {
    int count;
    std::int32_t const* delay;
    std::array<float, 4> const* weights;
    float const* gain;
};

// `tapReadFreshPair` of every tap of the set in one call, so that a short block pays the set-up of
// one call rather than one per tap; the same bits.
void tapReadFreshPairsEight(float const* ringA, float const* ringB, unsigned mask, unsigned write,
                            TapPairSet const& taps, float* outs, std::size_t stride, int n) noexcept;

inline void tapReadFreshPairs(float const* ringA, float const* ringB, unsigned mask, unsigned write,
                              TapPairSet const& taps, float* outs, std::size_t stride, int n,
                              WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) {
        tapReadFreshPairsEight(ringA, ringB, mask, write, taps, outs, stride, n);
        return;
    }
    for (int t = 0; t < taps.count; ++t) {
        auto const& w = taps.weights[t];
        float const c[4] = {w[0], w[1], w[2], w[3]};
        auto const base = write - static_cast<unsigned>(taps.delay[t]);
        float* const out = outs + 2 * static_cast<std::size_t>(t) * stride;
        tapReadFreshPair(ringA, ringB, mask, base, c, taps.gain[t], out, out + stride, n, kernel);
    }
}

// The form `kernel` names.
inline void tapRead(float const* ring, unsigned mask, unsigned base, float const (&c)[4], float g,
                    float* __restrict out, int n, WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) tapReadEight(ring, mask, base, c, g, out, n);
    else tapRead(ring, mask, base, c, g, out, n);
}

} // namespace qv::rvb
