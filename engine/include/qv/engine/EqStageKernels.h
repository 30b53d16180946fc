#pragma once
// Block processing of the late record's equaliser stage forms (`SV`, `Sos`), shared by the
// late field's kernels. Inline so the per-sample loops stay visible to the compiler.
// Audio thread; no allocation.

#include "qv/design/EqStages.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb {

// States below this magnitude are set to zero at the end of a flushing span.
inline constexpr float kTinyFilterState = 1e-30f;

// Runs one trapezoidal state-variable stage over x[0..n) in place.
inline void runStage(SV& s, float* x, int n) noexcept {
    float const m0 = s.m0, m1 = s.m1, m2 = s.m2, a1 = s.a1, a2 = s.a2, a3 = s.a3;
    float ic1 = s.ic1;
    float ic2 = s.ic2;
    for (int i = 0; i < n; ++i) {
        float const in = x[i];
        float const t = in - ic2;
        float const bp = a1 * ic1 + a2 * t;
        float const lp = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
        x[i] = m0 * in + m1 * bp + m2 * lp;
    }
    s.ic1 = ic1;
    s.ic2 = ic2;
}

// Two independent state-variable stages over two blocks in one loop; each result equals
// `runStage` alone.
inline void runStagePair(SV& sa, float* xa, SV& sb, float* xb, int n) noexcept {
    float const am0 = sa.m0, am1 = sa.m1, am2 = sa.m2, aa1 = sa.a1, aa2 = sa.a2, aa3 = sa.a3;
    float const bm0 = sb.m0, bm1 = sb.m1, bm2 = sb.m2, ba1 = sb.a1, ba2 = sb.a2, ba3 = sb.a3;
    float aic1 = sa.ic1, aic2 = sa.ic2, bic1 = sb.ic1, bic2 = sb.ic2;
    for (int i = 0; i < n; ++i) {
        float const ina = xa[i];
        float const inb = xb[i];
        float const ta = ina - aic2;
        float const tb = inb - bic2;
        float const bpa = aa1 * aic1 + aa2 * ta;
        float const bpb = ba1 * bic1 + ba2 * tb;
        float const lpa = aic2 + aa2 * aic1 + aa3 * ta;
        float const lpb = bic2 + ba2 * bic1 + ba3 * tb;
        aic1 = 2.0f * bpa - aic1;
        bic1 = 2.0f * bpb - bic1;
        aic2 = 2.0f * lpa - aic2;
        bic2 = 2.0f * lpb - bic2;
        xa[i] = am0 * ina + am1 * bpa + am2 * lpa;
        xb[i] = bm0 * inb + bm1 * bpb + bm2 * lpb;
    }
    sa.ic1 = aic1;
    sa.ic2 = aic2;
    sb.ic1 = bic1;
    sb.ic2 = bic2;
}

// Two cascades of up to 12 state-variable stages (a[0..stages) over xa, b[0..stages) over xb),
// each result equal to `runStage` stage after stage. Run as a wavefront: stage k works on sample
// t - k at step t, so all stages of both cascades advance in one vector step; a lane outside its
// samples keeps its state. Every lane computes `runStage`'s expressions in its order.
inline void runCascadePair(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept {
    using V4 = float __attribute__((vector_size(16)));
    using M4 = int __attribute__((vector_size(16)));
    constexpr int kW = 3;   // vectors per cascade: 12 lanes
    if (stages <= 0 || n <= 0) return;
    struct Cascade {
        V4 m0[kW], m1[kW], m2[kW], a1[kW], a2[kW], a3[kW], ic1[kW], ic2[kW], out[kW];
    };
    auto load = [stages](SV const* sv) {
        Cascade c;
        for (int v = 0; v < kW; ++v) {
            for (int l = 0; l < 4; ++l) {
                int const k = 4 * v + l;
                SV const st = k < stages ? sv[k] : SV{};
                c.m0[v][l] = st.m0;
                c.m1[v][l] = st.m1;
                c.m2[v][l] = st.m2;
                c.a1[v][l] = st.a1;
                c.a2[v][l] = st.a2;
                c.a3[v][l] = st.a3;
                c.ic1[v][l] = st.ic1;
                c.ic2[v][l] = st.ic2;
                c.out[v][l] = 0.0f;
            }
        }
        return c;
    };
    auto store = [stages](Cascade const& c, SV* sv) {
        for (int k = 0; k < stages; ++k) {
            sv[k].ic1 = c.ic1[k / 4][k % 4];
            sv[k].ic2 = c.ic2[k / 4][k % 4];
        }
    };
    Cascade ca = load(a);
    Cascade cb = load(b);
    M4 const lane[kW] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
    auto advance = [&](Cascade& c, float x, M4 const (&on)[kW]) {
        // Lane k's input is lane k-1's output of the previous step (lane 0's the new sample).
        V4 const first = {x, 0.0f, 0.0f, 0.0f};
        V4 in[kW];
        in[0] = __builtin_shufflevector(first, c.out[0], 0, 4, 5, 6);
        in[1] = __builtin_shufflevector(c.out[0], c.out[1], 3, 4, 5, 6);
        in[2] = __builtin_shufflevector(c.out[1], c.out[2], 3, 4, 5, 6);
        for (int v = 0; v < kW; ++v) {
            V4 const t = in[v] - c.ic2[v];
            V4 const bp = c.a1[v] * c.ic1[v] + c.a2[v] * t;
            V4 const lp = c.ic2[v] + c.a2[v] * c.ic1[v] + c.a3[v] * t;
            V4 const n1 = 2.0f * bp - c.ic1[v];
            V4 const n2 = 2.0f * lp - c.ic2[v];
            c.out[v] = c.m0[v] * in[v] + c.m1[v] * bp + c.m2[v] * lp;
            c.ic1[v] = on[v] ? n1 : c.ic1[v];
            c.ic2[v] = on[v] ? n2 : c.ic2[v];
        }
    };
    int const last = stages - 1;
    for (int t = 0; t < n + last; ++t) {
        // Lane k works on sample t - k when that lies in 0..n-1 and k is a stage in use.
        M4 on[kW];
        for (int v = 0; v < kW; ++v) on[v] = (lane[v] <= t) & (lane[v] > t - n) & (lane[v] < stages);
        float const inA = t < n ? xa[t] : 0.0f;
        float const inB = t < n ? xb[t] : 0.0f;
        advance(ca, inA, on);
        advance(cb, inB, on);
        if (t >= last) {
            xa[t - last] = ca.out[last / 4][last % 4];
            xb[t - last] = cb.out[last / 4][last % 4];
        }
    }
    store(ca, a);
    store(cb, b);
}

// `runCascadePair` with both cascades side by side in eight-wide vectors; only where
// `runs(WaveKernel::eight)`.
void runCascadePairEight(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept;

// Runs one biquad section (transposed direct form II) over x[0..n) in place.
inline void runStage(Sos& s, float* x, int n) noexcept {
    float const b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    float s1 = s.s1;
    float s2 = s.s2;
    for (int i = 0; i < n; ++i) {
        float const in = x[i];
        float const y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[i] = y;
    }
    s.s1 = s1;
    s.s2 = s2;
}

// Two independent sections over two blocks in one loop; each result equals `runStage` alone.
inline void runStagePair(Sos& sa, float* xa, Sos& sb, float* xb, int n) noexcept {
    float const ab0 = sa.b0, ab1 = sa.b1, ab2 = sa.b2, aa1 = sa.a1, aa2 = sa.a2;
    float const bb0 = sb.b0, bb1 = sb.b1, bb2 = sb.b2, ba1 = sb.a1, ba2 = sb.a2;
    float as1 = sa.s1, as2 = sa.s2, bs1 = sb.s1, bs2 = sb.s2;
    for (int i = 0; i < n; ++i) {
        float const ia = xa[i];
        float const ib = xb[i];
        float const ya = ab0 * ia + as1;
        float const yb = bb0 * ib + bs1;
        as1 = ab1 * ia - aa1 * ya + as2;
        bs1 = bb1 * ib - ba1 * yb + bs2;
        as2 = ab2 * ia - aa2 * ya;
        bs2 = bb2 * ib - ba2 * yb;
        xa[i] = ya;
        xb[i] = yb;
    }
    sa.s1 = as1;
    sa.s2 = as2;
    sb.s1 = bs1;
    sb.s2 = bs2;
}

// Four independent sections over four blocks, one per vector lane; each lane computes exactly
// what `runStage` computes for its section alone.
inline void runStageQuad(Sos* const (&s)[4], float* const (&x)[4], int n) noexcept {
    using V4 = float __attribute__((vector_size(16)));
    V4 b0, b1, b2, a1, a2, s1, s2;
    for (int k = 0; k < 4; ++k) {
        b0[k] = s[k]->b0;
        b1[k] = s[k]->b1;
        b2[k] = s[k]->b2;
        a1[k] = s[k]->a1;
        a2[k] = s[k]->a2;
        s1[k] = s[k]->s1;
        s2[k] = s[k]->s2;
    }
    float* const x0 = x[0];
    float* const x1 = x[1];
    float* const x2 = x[2];
    float* const x3 = x[3];
    for (int i = 0; i < n; ++i) {
        V4 const in = {x0[i], x1[i], x2[i], x3[i]};
        V4 const y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x0[i] = y[0];
        x1[i] = y[1];
        x2[i] = y[2];
        x3[i] = y[3];
    }
    for (int k = 0; k < 4; ++k) {
        s[k]->s1 = s1[k];
        s[k]->s2 = s2[k];
    }
}

namespace detail {

// `runQuadChain` for a fixed number of sections, so that every state stays in a register.
template <int S>
inline void runQuadChainOf(Sos* const (*s)[4], float* const (&x)[4], int n) noexcept {
    using V4 = float __attribute__((vector_size(16)));
    V4 b0[S], b1[S], b2[S], a1[S], a2[S], s1[S], s2[S], out[S];
    for (int c = 0; c < S; ++c) {
        for (int k = 0; k < 4; ++k) {
            b0[c][k] = s[c][k]->b0;
            b1[c][k] = s[c][k]->b1;
            b2[c][k] = s[c][k]->b2;
            a1[c][k] = s[c][k]->a1;
            a2[c][k] = s[c][k]->a2;
            s1[c][k] = s[c][k]->s1;
            s2[c][k] = s[c][k]->s2;
        }
        out[c] = V4{};
    }
    float* const x0 = x[0];
    float* const x1 = x[1];
    float* const x2 = x[2];
    float* const x3 = x[3];
    auto section = [&](int c, V4 in) {
        V4 const y = b0[c] * in + s1[c];
        s1[c] = b1[c] * in - a1[c] * y + s2[c];
        s2[c] = b2[c] * in - a2[c] * y;
        out[c] = y;
    };
    // Step i: section c works on sample i - c; from the last section back, so each takes its
    // predecessor's output of the previous step.
    auto step = [&](int i, bool whole) {
        for (int c = S - 1; c >= 0; --c) {
            int const at = i - c;
            if (!whole && (at < 0 || at >= n)) continue;
            section(c, c == 0 ? V4{x0[at], x1[at], x2[at], x3[at]} : out[c - 1]);
        }
        if (i >= S - 1) {
            int const at = i - (S - 1);
            x0[at] = out[S - 1][0];
            x1[at] = out[S - 1][1];
            x2[at] = out[S - 1][2];
            x3[at] = out[S - 1][3];
        }
    };
    int const fullFrom = S - 1, fullTo = n;   // steps where every section has a sample
    int i = 0;
    for (; i < std::min(fullFrom, n + S - 1); ++i) step(i, false);
    for (; i < fullTo; ++i) step(i, true);
    for (; i < n + S - 1; ++i) step(i, false);
    for (int c = 0; c < S; ++c) {
        for (int k = 0; k < 4; ++k) {
            s[c][k]->s1 = s1[c][k];
            s[c][k]->s2 = s2[c][k];
        }
    }
}

} // namespace detail

// `runStageQuad` for sections s[0], s[1], .. s[count-1] (count <= 4) in series over the same
// four blocks, as a wavefront: section k works on sample i - k at step i, so the sections'
// recursions overlap instead of waiting on one another. Each lane of each section computes
// exactly what `runStageQuad` computes.
inline void runQuadChain(Sos* const (*s)[4], int count, float* const (&x)[4], int n) noexcept {
    if (n <= 0) return;
    switch (count) {
    case 1: detail::runQuadChainOf<1>(s, x, n); break;
    case 2: detail::runQuadChainOf<2>(s, x, n); break;
    case 3: detail::runQuadChainOf<3>(s, x, n); break;
    case 4: detail::runQuadChainOf<4>(s, x, n); break;
    default: break;
    }
}

inline void flushTiny(float& state) noexcept {
    if (std::fabs(state) < kTinyFilterState) state = 0.0f;
}
inline void flushTiny(SV& s) noexcept {
    flushTiny(s.ic1);
    flushTiny(s.ic2);
}
inline void flushTiny(Sos& s) noexcept {
    flushTiny(s.s1);
    flushTiny(s.s2);
}

// Whether two stages carry the same coefficients (`g` .. `a3`), compared exactly; NaN differs.
inline bool sameCoefficients(SV const& a, SV const& b) noexcept {
    return a.g == b.g && a.k == b.k && a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2
           && a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3;
}

// Copies the coefficients of `from` into `to`, keeping `to`'s states.
inline void takeCoefficients(SV& to, SV const& from) noexcept {
    float const ic1 = to.ic1;
    float const ic2 = to.ic2;
    to = from;
    to.ic1 = ic1;
    to.ic2 = ic2;
}

} // namespace qv::rvb
