#include "qv/engine/EqStageKernels.h"
#include "qv/engine/WaveKernel.h"

#include "WavefrontLanes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace qv::rvb {

namespace {

using V8 = float __attribute__((vector_size(32)));
using M8 = int __attribute__((vector_size(32)));

// W vectors of eight lanes: lanes 0-3 of vector v hold stages 4v..4v+3 of cascade a, lanes 4-7
// the same stages of cascade b. Every shuffle stays within a 128-bit half.
template <int W>
struct Wave {
    V8 m0[W], m1[W], m2[W], a1[W], a2[W], a3[W], ic1[W], ic2[W], out[W];
};

// Every lane works in the middle of a block: each stage in use has a sample there, and the lanes
// past the last stage feed nothing that is read. The first and last kLast steps of a longer block
// (step T of the head or tail) know their lanes when compiling.
using wavefront::Lanes;
using wavefront::NoEdge;
using wavefront::VectorWork;

template <int S, bool Tail, int T>
struct EdgeLanes {
    // Stage k works at head step T when it has reached its first sample, at tail step T (step
    // n + T) while its last sample is still to come.
    static constexpr bool on(int k) { return k < S && (Tail ? k > T : k <= T); }
    static constexpr VectorWork kind(int v) {
        int working = 0, used = 0;
        for (int k = 4 * v; k < 4 * v + 4; ++k) {
            working += on(k) ? 1 : 0;
            used += k < S ? 1 : 0;
        }
        return wavefront::vectorWork(working, used);
    }
};

// One vector of one step: lane k takes lane k-1's output of the previous step (lane 0 the new
// sample) and computes `runStage`'s expressions in its order. Lanes that do not work keep their
// states.
template <int S, Lanes L, class E, int V>
[[gnu::always_inline]] inline void advanceVector(Wave<(S + 3) / 4>& c, V8 const& first, int t, int n) noexcept {
    if constexpr (L == Lanes::fixed) {
        if constexpr (E::kind(V) == VectorWork::idle) return;
    }
    V8 in;
    if constexpr (V == 0) in = __builtin_shufflevector(first, c.out[0], 0, 8, 9, 10, 4, 12, 13, 14);
    else in = __builtin_shufflevector(c.out[V - 1], c.out[V], 3, 8, 9, 10, 7, 12, 13, 14);
    V8 const tt = in - c.ic2[V];
    V8 const bp = c.a1[V] * c.ic1[V] + c.a2[V] * tt;
    V8 const lp = c.ic2[V] + c.a2[V] * c.ic1[V] + c.a3[V] * tt;
    V8 const n1 = 2.0f * bp - c.ic1[V];
    V8 const n2 = 2.0f * lp - c.ic2[V];
    c.out[V] = c.m0[V] * in + c.m1[V] * bp + c.m2[V] * lp;
    if constexpr (L == Lanes::masked) {
        constexpr int k = 4 * V;
        M8 const lane = {k, k + 1, k + 2, k + 3, k, k + 1, k + 2, k + 3};
        M8 const on = (lane <= t) & (lane > t - n) & (lane < S);
        c.ic1[V] = on ? n1 : c.ic1[V];
        c.ic2[V] = on ? n2 : c.ic2[V];
    } else if constexpr (L == Lanes::fixed) {
        if constexpr (E::kind(V) == VectorWork::partial) {
            constexpr int k = 4 * V;
            M8 const on = {E::on(k) ? -1 : 0, E::on(k + 1) ? -1 : 0, E::on(k + 2) ? -1 : 0, E::on(k + 3) ? -1 : 0,
                           E::on(k) ? -1 : 0, E::on(k + 1) ? -1 : 0, E::on(k + 2) ? -1 : 0, E::on(k + 3) ? -1 : 0};
            c.ic1[V] = on ? n1 : c.ic1[V];
            c.ic2[V] = on ? n2 : c.ic2[V];
        } else {
            c.ic1[V] = n1;
            c.ic2[V] = n2;
        }
    } else {
        c.ic1[V] = n1;
        c.ic2[V] = n2;
    }
}

template <int S, Lanes L, class E, int... U>
[[gnu::always_inline]] inline void advanceVectors(Wave<(S + 3) / 4>& c, V8 const& first, int t, int n,
                                                  std::integer_sequence<int, U...>) noexcept {
    constexpr int W = (S + 3) / 4;
    (advanceVector<S, L, E, W - 1 - U>(c, first, t, n), ...);
}

// One step of the wavefront for a cascade of S stages. The vectors are updated deepest first, so
// that each still reads its neighbour's output of the previous step.
template <int S, Lanes L, class E = NoEdge>
[[gnu::always_inline]] inline void advance(Wave<(S + 3) / 4>& c, float xa, float xb, int t, int n) noexcept {
    V8 const first = {xa, 0.0f, 0.0f, 0.0f, xb, 0.0f, 0.0f, 0.0f};
    advanceVectors<S, L, E>(c, first, t, n, std::make_integer_sequence<int, (S + 3) / 4>{});
}

// Steps [from, to); the last stage's outputs go out S - 1 samples late.
template <int S, Lanes L>
[[gnu::always_inline]] inline void stepsOf(Wave<(S + 3) / 4>& c, float* xa, float* xb, int from, int to,
                                           int n) noexcept {
    constexpr int kLast = S - 1;
    constexpr bool kEdge = L == Lanes::masked;
    for (int t = from; t < to; ++t) {
        float const inA = !kEdge || t < n ? xa[t] : 0.0f;
        float const inB = !kEdge || t < n ? xb[t] : 0.0f;
        advance<S, L>(c, inA, inB, t, n);
        if (!kEdge || t >= kLast) {
            xa[t - kLast] = c.out[kLast / 4][kLast % 4];
            xb[t - kLast] = c.out[kLast / 4][4 + kLast % 4];
        }
    }
}

// Step U of the head (step U) or of the tail (step n + U) of a block of at least kLast samples,
// its lanes known: the head writes nothing out, the tail a sample per step.
template <int S, bool Tail, int U>
[[gnu::always_inline]] inline void edgeStep(Wave<(S + 3) / 4>& c, float* xa, float* xb, int n) noexcept {
    constexpr int kLast = S - 1;
    int const t = Tail ? n + U : U;
    advance<S, Lanes::fixed, EdgeLanes<S, Tail, U>>(c, Tail ? 0.0f : xa[U], Tail ? 0.0f : xb[U], t, n);
    if constexpr (Tail) {
        xa[t - kLast] = c.out[kLast / 4][kLast % 4];
        xb[t - kLast] = c.out[kLast / 4][4 + kLast % 4];
    }
}

template <int S, bool Tail, int... U>
[[gnu::always_inline]] inline void edgeOf(Wave<(S + 3) / 4>& c, float* xa, float* xb, int n,
                                          std::integer_sequence<int, U...>) noexcept {
    (edgeStep<S, Tail, U>(c, xa, xb, n), ...);
}

// The stage count as a constant: the last stage's lanes and the lanes in use are known, so the
// outputs are read from fixed lanes.
template <int S>
__attribute__((target("avx2"))) void cascadeEight(SV* a, float* xa, SV* b, float* xb, int n) noexcept {
    constexpr int W = (S + 3) / 4;
    static_assert(offsetof(SV, ic2) - offsetof(SV, m0) == 7 * sizeof(float), "m0 .. ic2 are eight floats in a row");
    Wave<W> c;
    for (int v = 0; v < W; ++v) {
        // Rows: m0 .. ic2 of stages 4v..4v+3 of a, then of b; lanes past the last stage run on
        // zeros (nothing they compute is read or kept). Transposed, lane by lane, into the fields.
        V8 r[8];
        for (int l = 0; l < 8; ++l) {
            int const k = 4 * v + l % 4;
            SV const* list = l < 4 ? a : b;
            if (k < S) std::memcpy(&r[l], &list[k].m0, sizeof(V8));
            else r[l] = V8{};
        }
        V8 t[8], u[8];
        for (int p = 0; p < 4; ++p) {
            t[2 * p] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
            t[2 * p + 1] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
        }
        for (int h = 0; h < 2; ++h) {
            for (int q = 0; q < 2; ++q) {
                V8 const& x = t[4 * h + q];
                V8 const& y = t[4 * h + 2 + q];
                u[4 * h + 2 * q] = __builtin_shufflevector(x, y, 0, 1, 8, 9, 4, 5, 12, 13);
                u[4 * h + 2 * q + 1] = __builtin_shufflevector(x, y, 2, 3, 10, 11, 6, 7, 14, 15);
            }
        }
        V8 f[8];
        for (int q = 0; q < 4; ++q) {
            f[q] = __builtin_shufflevector(u[q], u[4 + q], 0, 1, 2, 3, 8, 9, 10, 11);
            f[4 + q] = __builtin_shufflevector(u[q], u[4 + q], 4, 5, 6, 7, 12, 13, 14, 15);
        }
        c.m0[v] = f[0];
        c.m1[v] = f[1];
        c.m2[v] = f[2];
        c.a1[v] = f[3];
        c.a2[v] = f[4];
        c.a3[v] = f[5];
        c.ic1[v] = f[6];
        c.ic2[v] = f[7];
        c.out[v] = V8{};
    }
    constexpr int kLast = S - 1;
    int const total = n + kLast;
    int const head = std::min(kLast, total);
    int const body = std::max(head, n);
    if (n >= kLast) {
        edgeOf<S, false>(c, xa, xb, n, std::make_integer_sequence<int, kLast>{});
        stepsOf<S, Lanes::all>(c, xa, xb, kLast, n, n);
        edgeOf<S, true>(c, xa, xb, n, std::make_integer_sequence<int, kLast>{});
    } else {
        stepsOf<S, Lanes::masked>(c, xa, xb, 0, head, n);
        stepsOf<S, Lanes::all>(c, xa, xb, head, body, n);
        stepsOf<S, Lanes::masked>(c, xa, xb, body, total, n);
    }
    for (int k = 0; k < S; ++k) {
        a[k].ic1 = c.ic1[k / 4][k % 4];
        a[k].ic2 = c.ic2[k / 4][k % 4];
        b[k].ic1 = c.ic1[k / 4][4 + k % 4];
        b[k].ic2 = c.ic2[k / 4][4 + k % 4];
    }
}

} // namespace

void runCascadePairEight(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept {
    if (stages <= 0 || n <= 0) return;
    switch (stages) {
    case 1: cascadeEight<1>(a, xa, b, xb, n); break;
    case 2: cascadeEight<2>(a, xa, b, xb, n); break;
    case 3: cascadeEight<3>(a, xa, b, xb, n); break;
    case 4: cascadeEight<4>(a, xa, b, xb, n); break;
    case 5: cascadeEight<5>(a, xa, b, xb, n); break;
    case 6: cascadeEight<6>(a, xa, b, xb, n); break;
    case 7: cascadeEight<7>(a, xa, b, xb, n); break;
    case 8: cascadeEight<8>(a, xa, b, xb, n); break;
    case 9: cascadeEight<9>(a, xa, b, xb, n); break;
    case 10: cascadeEight<10>(a, xa, b, xb, n); break;
    case 11: cascadeEight<11>(a, xa, b, xb, n); break;
    case 12: cascadeEight<12>(a, xa, b, xb, n); break;
    default: break;
    }
}

} // namespace qv::rvb
