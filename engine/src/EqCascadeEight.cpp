#include "qv/engine/EqStageKernels.h"
#include "qv/engine/WaveKernel.h"

#include <algorithm>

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

// One step of the wavefront for a cascade of S stages: lane k takes lane k-1's output of the
// previous step (lane 0 the new sample) and computes `runStage`'s expressions in its order. With
// `Edge`, lanes outside their samples keep their states; without, every lane runs (the middle of a
// block, where each stage in use has a sample and the lanes past the last stage feed nothing that
// is read).
template <int S, bool Edge>
[[gnu::always_inline]] inline void advance(Wave<(S + 3) / 4>& c, float xa, float xb, int t, int n) noexcept {
    constexpr int W = (S + 3) / 4;
    V8 const first = {xa, 0.0f, 0.0f, 0.0f, xb, 0.0f, 0.0f, 0.0f};
    V8 in[W];
    in[0] = __builtin_shufflevector(first, c.out[0], 0, 8, 9, 10, 4, 12, 13, 14);
    for (int v = 1; v < W; ++v) in[v] = __builtin_shufflevector(c.out[v - 1], c.out[v], 3, 8, 9, 10, 7, 12, 13, 14);
    for (int v = 0; v < W; ++v) {
        V8 const tt = in[v] - c.ic2[v];
        V8 const bp = c.a1[v] * c.ic1[v] + c.a2[v] * tt;
        V8 const lp = c.ic2[v] + c.a2[v] * c.ic1[v] + c.a3[v] * tt;
        V8 const n1 = 2.0f * bp - c.ic1[v];
        V8 const n2 = 2.0f * lp - c.ic2[v];
        c.out[v] = c.m0[v] * in[v] + c.m1[v] * bp + c.m2[v] * lp;
        if constexpr (Edge) {
            int const k = 4 * v;
            M8 const lane = {k, k + 1, k + 2, k + 3, k, k + 1, k + 2, k + 3};
            M8 const on = (lane <= t) & (lane > t - n) & (lane < S);
            c.ic1[v] = on ? n1 : c.ic1[v];
            c.ic2[v] = on ? n2 : c.ic2[v];
        } else {
            c.ic1[v] = n1;
            c.ic2[v] = n2;
        }
    }
}

// Steps [from, to); the last stage's outputs go out S - 1 samples late.
template <int S, bool Edge>
[[gnu::always_inline]] inline void stepsOf(Wave<(S + 3) / 4>& c, float* xa, float* xb, int from, int to,
                                           int n) noexcept {
    constexpr int kLast = S - 1;
    for (int t = from; t < to; ++t) {
        float const inA = !Edge || t < n ? xa[t] : 0.0f;
        float const inB = !Edge || t < n ? xb[t] : 0.0f;
        advance<S, Edge>(c, inA, inB, t, n);
        if (!Edge || t >= kLast) {
            xa[t - kLast] = c.out[kLast / 4][kLast % 4];
            xb[t - kLast] = c.out[kLast / 4][4 + kLast % 4];
        }
    }
}

// The stage count as a constant: the last stage's lanes and the lanes in use are known, so the
// outputs are read from fixed lanes.
template <int S>
__attribute__((target("avx2"))) void cascadeEight(SV* a, float* xa, SV* b, float* xb, int n) noexcept {
    constexpr int W = (S + 3) / 4;
    Wave<W> c;
    for (int v = 0; v < W; ++v) {
        for (int l = 0; l < 8; ++l) {
            int const k = 4 * v + l % 4;
            SV const* list = l < 4 ? a : b;
            // Lanes past the last stage run on zeros: nothing they compute is read or kept.
            bool const used = k < S;
            c.m0[v][l] = used ? list[k].m0 : 0.0f;
            c.m1[v][l] = used ? list[k].m1 : 0.0f;
            c.m2[v][l] = used ? list[k].m2 : 0.0f;
            c.a1[v][l] = used ? list[k].a1 : 0.0f;
            c.a2[v][l] = used ? list[k].a2 : 0.0f;
            c.a3[v][l] = used ? list[k].a3 : 0.0f;
            c.ic1[v][l] = used ? list[k].ic1 : 0.0f;
            c.ic2[v][l] = used ? list[k].ic2 : 0.0f;
            c.out[v][l] = 0.0f;
        }
    }
    constexpr int kLast = S - 1;
    int const total = n + kLast;
    int const head = std::min(kLast, total);
    int const body = std::max(head, n);
    stepsOf<S, true>(c, xa, xb, 0, head, n);
    stepsOf<S, false>(c, xa, xb, head, body, n);
    stepsOf<S, true>(c, xa, xb, body, total, n);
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
