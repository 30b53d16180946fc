#include "qv/rvb/EqStageKernels.h"
#include "qv/rvb/WaveKernel.h"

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
    M8 lane[W];
};

// One step of the wavefront: lane k takes lane k-1's output of the previous step (lane 0 the new
// sample) and computes `runStage`'s expressions in its order. With `Edge`, lanes outside their
// samples keep their states; without, every lane runs (the middle of a block, where each stage in
// use has a sample and the lanes past the last stage feed nothing that is read).
template <int W, bool Edge>
__attribute__((target("avx2"))) void advance(Wave<W>& c, float xa, float xb, int t, int n, int stages) noexcept {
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
            M8 const on = (c.lane[v] <= t) & (c.lane[v] > t - n) & (c.lane[v] < stages);
            c.ic1[v] = on ? n1 : c.ic1[v];
            c.ic2[v] = on ? n2 : c.ic2[v];
        } else {
            c.ic1[v] = n1;
            c.ic2[v] = n2;
        }
    }
}

template <int W, bool Edge>
__attribute__((target("avx2"))) void stepsOf(Wave<W>& c, float* xa, float* xb, int from, int to, int n,
                                             int stages) noexcept {
    int const last = stages - 1;
    for (int t = from; t < to; ++t) {
        float const inA = t < n ? xa[t] : 0.0f;
        float const inB = t < n ? xb[t] : 0.0f;
        advance<W, Edge>(c, inA, inB, t, n, stages);
        if (t >= last) {
            xa[t - last] = c.out[last / 4][last % 4];
            xb[t - last] = c.out[last / 4][4 + last % 4];
        }
    }
}

template <int W>
__attribute__((target("avx2"))) void cascadeEight(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept {
    Wave<W> c;
    for (int v = 0; v < W; ++v) {
        for (int l = 0; l < 8; ++l) {
            int const k = 4 * v + l % 4;
            SV const* list = l < 4 ? a : b;
            // Lanes past the last stage run on zeros: nothing they compute is read or kept.
            bool const used = k < stages;
            c.m0[v][l] = used ? list[k].m0 : 0.0f;
            c.m1[v][l] = used ? list[k].m1 : 0.0f;
            c.m2[v][l] = used ? list[k].m2 : 0.0f;
            c.a1[v][l] = used ? list[k].a1 : 0.0f;
            c.a2[v][l] = used ? list[k].a2 : 0.0f;
            c.a3[v][l] = used ? list[k].a3 : 0.0f;
            c.ic1[v][l] = used ? list[k].ic1 : 0.0f;
            c.ic2[v][l] = used ? list[k].ic2 : 0.0f;
            c.out[v][l] = 0.0f;
            c.lane[v][l] = k;
        }
    }
    int const last = stages - 1;
    int const total = n + last;
    int const head = std::min(last, total);
    int const body = std::max(head, n);
    stepsOf<W, true>(c, xa, xb, 0, head, n, stages);
    stepsOf<W, false>(c, xa, xb, head, body, n, stages);
    stepsOf<W, true>(c, xa, xb, body, total, n, stages);
    for (int k = 0; k < stages; ++k) {
        a[k].ic1 = c.ic1[k / 4][k % 4];
        a[k].ic2 = c.ic2[k / 4][k % 4];
        b[k].ic1 = c.ic1[k / 4][4 + k % 4];
        b[k].ic2 = c.ic2[k / 4][4 + k % 4];
    }
}

} // namespace

void runCascadePairEight(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept {
    if (stages <= 0 || n <= 0) return;
    switch ((stages + 3) / 4) {
    case 1: cascadeEight<1>(a, xa, b, xb, stages, n); break;
    case 2: cascadeEight<2>(a, xa, b, xb, stages, n); break;
    case 3: cascadeEight<3>(a, xa, b, xb, stages, n); break;
    default: break;
    }
}

} // namespace qv::rvb
