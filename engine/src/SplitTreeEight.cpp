#include "qv/engine/SplitTree.h"

#include "qv/engine/EqStageKernels.h"

#include "WavefrontLanes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::rvb {

namespace {

using V8 = float __attribute__((vector_size(32)));
using M8 = int __attribute__((vector_size(32)));

// Both trees of a pair as a wavefront of eight-lane vectors, every section lane working on its
// own sample at each step (sample t - depth at step t):
// - the spine: crossover i's low- and high-pass chains of both trees, two sections per vector
//   (lanes 0-3 section 2h of a's low, b's low, a's high, b's high; lanes 4-7 section 2h + 1);
//   a crossover's input is the previous crossover's high-pass output;
// - the all-pass chains: band j passes, in order, the all-pass sections of every crossover above
//   it. Bands 4g..4g+3 share a group of vectors, vector m holding section m of each of their
//   chains (lanes 2q, 2q + 1 band 4g + q of a and b). With one all-pass per crossover, band 0's
//   last section would have a vector to itself; it rides in lanes 4, 5 of the vector before,
//   which holds only bands 0 and 1.
// Each lane computes `runStage`'s expressions in its order, so every band gets the bits of the
// tree run section after section.
template <int C, int S, int A>
struct Plan {
    static constexpr int kHalf = S / 2;                       // spine vectors per crossover
    static constexpr int kSpine = C * kHalf;
    static constexpr int kChain0 = C >= 2 ? A * (C - 1) : 0;  // all-pass vectors of group 0
    static constexpr int kChain1 = C >= 6 ? A * (C - 5) : 0;  // of group 1 (band 4)
    static constexpr bool kFold = A == 1 && C >= 3;           // band 0's last section folded
    static constexpr int kChain0Vectors = kChain0 - (kFold ? 1 : 0);
    static constexpr int kVectors = kSpine + kChain0Vectors + kChain1;
    static constexpr int kGroups = kChain1 > 0 ? 2 : kChain0 > 0 ? 1 : 0;
    static constexpr int kLast = kHalf - 1;
    static constexpr int spine(int i, int h) { return i * kHalf + h; }
    static constexpr int chain(int g, int m) { return kSpine + (g == 0 ? 0 : kChain0Vectors) + m; }
    static constexpr int chainVectors(int g) { return g == 0 ? kChain0Vectors : kChain1; }
    static constexpr int chainLength(int j) { return j <= C - 2 ? A * (C - 1 - j) : 0; }
    // The vector and first lane (a's; b's is the next) of section m of band j's chain.
    static constexpr bool folded(int j, int m) { return kFold && j == 0 && m == kChain0 - 1; }
    static constexpr int slotVector(int j, int m) { return folded(j, m) ? chain(0, kChain0 - 2) : chain(j / 4, m); }
    static constexpr int slotLane(int j, int m) { return folded(j, m) ? 4 : 2 * (j % 4); }

    // Per lane: the step at which it takes its first sample, and whether it holds a section.
    struct Lanes {
        int depth[kVectors][8];
        int used[kVectors][8];
    };
    static constexpr Lanes lanes() {
        Lanes t{};
        for (int i = 0; i < C; ++i) {
            for (int h = 0; h < kHalf; ++h) {
                for (int l = 0; l < 8; ++l) {
                    t.depth[spine(i, h)][l] = i * S + 2 * h + (l < 4 ? 0 : 1);
                    t.used[spine(i, h)][l] = -1;
                }
            }
        }
        for (int g = 0; g < kGroups; ++g) {
            for (int m = 0; m < chainVectors(g); ++m) {
                for (int l = 0; l < 8; ++l) {
                    int const j = 4 * g + l / 2;
                    t.depth[chain(g, m)][l] = j * S + S + m;
                    t.used[chain(g, m)][l] = m < chainLength(j) ? -1 : 0;
                }
            }
        }
        if (kFold) {
            int const m = kChain0 - 1;
            for (int l = 4; l < 8; ++l) {
                t.depth[slotVector(0, m)][l] = S + m;
                t.used[slotVector(0, m)][l] = l < 6 ? -1 : 0;
            }
        }
        return t;
    }
    static constexpr Lanes kLanes = lanes();
};

template <int N>
struct Wave {
    V8 b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N], out[N];
    M8 depth[N];
    M8 used[N];
};

// The lanes of step T of the head (step T) or of the tail (step n + T) of a longer block are known
// when compiling.
using wavefront::Lanes;
using wavefront::NoEdge;
using wavefront::VectorWork;

template <class P, bool Tail, int T>
struct EdgeLanes {
    static constexpr bool kTail = Tail;
    static constexpr int kStep = T;
    // A section works at head step T once it has reached its first sample, at tail step T while
    // its last sample is still to come.
    static constexpr bool on(int v, int l) {
        int const d = P::kLanes.depth[v][l];
        return P::kLanes.used[v][l] != 0 && (Tail ? d > T : d <= T);
    }
    static constexpr VectorWork kind(int v) {
        int working = 0, used = 0;
        for (int l = 0; l < 8; ++l) {
            working += on(v, l) ? 1 : 0;
            used += P::kLanes.used[v][l] != 0 ? 1 : 0;
        }
        return wavefront::vectorWork(working, used);
    }
};

// Vector V of the wave takes its input and runs one step.
template <Lanes L, class E, int V, int N>
[[gnu::always_inline]] inline void advanceVector(Wave<N>& w, V8 const& x, int t, int n) noexcept {
    if constexpr (L == Lanes::fixed) {
        if constexpr (E::kind(V) == VectorWork::idle) return;
    }
    V8 const y = w.b0[V] * x + w.s1[V];
    V8 const n1 = w.b1[V] * x - w.a1[V] * y + w.s2[V];
    V8 const n2 = w.b2[V] * x - w.a2[V] * y;
    w.out[V] = y;
    if constexpr (L == Lanes::masked) {
        M8 const on = w.used[V] & (w.depth[V] <= t) & (w.depth[V] > t - n);
        w.s1[V] = on ? n1 : w.s1[V];
        w.s2[V] = on ? n2 : w.s2[V];
    } else if constexpr (L == Lanes::fixed) {
        if constexpr (E::kind(V) == VectorWork::partial) {
            M8 const on = {E::on(V, 0) ? -1 : 0, E::on(V, 1) ? -1 : 0, E::on(V, 2) ? -1 : 0, E::on(V, 3) ? -1 : 0,
                           E::on(V, 4) ? -1 : 0, E::on(V, 5) ? -1 : 0, E::on(V, 6) ? -1 : 0, E::on(V, 7) ? -1 : 0};
            w.s1[V] = on ? n1 : w.s1[V];
            w.s2[V] = on ? n2 : w.s2[V];
        } else {
            w.s1[V] = n1;
            w.s2[V] = n2;
        }
    } else {
        w.s1[V] = n1;
        w.s2[V] = n2;
    }
}

// Vectors [From, From + sizeof...(U)) of the wave take their inputs and run one step.
template <Lanes L, class E, int From, int N, int... U>
[[gnu::always_inline]] inline void advance(Wave<N>& w, V8 const* in, int t, int n,
                                           std::integer_sequence<int, U...>) noexcept {
    (advanceVector<L, E, From + U, N>(w, in[U], t, n), ...);
}

// One step of the spine. Afterwards raw[g] holds, for the all-pass chains' next step, the
// low-pass outputs of bands 4g..4g+3 in lanes 2q, 2q + 1; the top two bands are written out.
template <int C, int S, int A, Lanes L, class E = NoEdge>
[[gnu::always_inline]] inline void spineStep(Wave<Plan<C, S, A>::kVectors>& w, float const* inA, float const* inB,
                                             float* const* bandA, float* const* bandB, V8* raw, int t,
                                             int n) noexcept {
    using P = Plan<C, S, A>;
    V8 in[P::kSpine];
    bool takes;   // whether step t has an input sample
    if constexpr (L == Lanes::fixed) takes = !E::kTail;
    else takes = L == Lanes::all || t < n;
    float const xa = takes ? inA[t] : 0.0f;
    float const xb = takes ? inB[t] : 0.0f;
    V8 const x = {xa, xb, xa, xb, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < C; ++i) {
        for (int h = 0; h < P::kHalf; ++h) {
            int const v = P::spine(i, h);
            if (h > 0) in[v] = __builtin_shufflevector(w.out[v - 1], w.out[v], 4, 5, 6, 7, 8, 9, 10, 11);
            else if (i > 0) in[v] = __builtin_shufflevector(w.out[P::spine(i - 1, P::kLast)], w.out[v], 6, 7, 6, 7, 8, 9, 10, 11);
            else in[v] = __builtin_shufflevector(x, w.out[v], 0, 1, 2, 3, 8, 9, 10, 11);
        }
    }
    advance<L, E, 0, P::kVectors>(w, in, t, n, std::make_integer_sequence<int, P::kSpine>{});
    for (int g = 0; g < P::kGroups; ++g) {
        V8 part[4];
        for (int q = 0; q < 4; ++q) {
            int const j = 4 * g + q;
            part[q] = j < C ? w.out[P::spine(j, P::kLast)] : V8{};
        }
        V8 const r01 = __builtin_shufflevector(part[0], part[1], 4, 5, 12, 13, 4, 5, 12, 13);
        V8 const r23 = __builtin_shufflevector(part[2], part[3], 4, 5, 12, 13, 4, 5, 12, 13);
        raw[g] = __builtin_shufflevector(r01, r23, 0, 1, 2, 3, 12, 13, 14, 15);
    }
    int const at = t - (C * S - 1);
    // The top sections reach their samples only in the tail of a block as deep as the wave.
    if constexpr (L == Lanes::fixed) {
        if constexpr (!E::kTail) return;
    } else if (L == Lanes::masked && (at < 0 || at >= n)) {
        return;
    }
    V8 const top = w.out[P::spine(C - 1, P::kLast)];
    bandA[C - 1][at] = top[4];
    bandB[C - 1][at] = top[5];
    bandA[C][at] = top[6];
    bandB[C][at] = top[7];
}

// One step of the all-pass chains, group 0's first vector taking raw[0], group 1's raw[1]; each
// band's last section writes its sample t - depth.
template <int C, int S, int A, Lanes L, class E = NoEdge>
[[gnu::always_inline]] inline void chainStep(Wave<Plan<C, S, A>::kVectors>& w, V8 const* raw, float* const* bandA,
                                             float* const* bandB, int t, int n) noexcept {
    using P = Plan<C, S, A>;
    constexpr int kChains = P::kVectors - P::kSpine;
    V8 in[kChains > 0 ? kChains : 1];
    for (int g = 0; g < P::kGroups; ++g) {
        in[P::chain(g, 0) - P::kSpine] = raw[g];
        for (int m = 1; m < P::chainVectors(g); ++m) in[P::chain(g, m) - P::kSpine] = w.out[P::chain(g, m - 1)];
    }
    if constexpr (P::kFold) {
        // Lanes 4, 5 take band 0's previous section, in lanes 0, 1 of their own vector.
        constexpr int v = P::chain(0, P::kChain0 - 2);
        V8 const& before = v == P::chain(0, 0) ? raw[0] : w.out[v > P::kSpine ? v - 1 : v];
        in[v - P::kSpine] = __builtin_shufflevector(before, w.out[v], 0, 1, 2, 3, 8, 9, 10, 11);
    }
    advance<L, E, P::kSpine, P::kVectors>(w, in, t, n, std::make_integer_sequence<int, kChains>{});
    for (int j = 0; j <= C - 2; ++j) {
        int const length = P::chainLength(j);
        int const v = P::slotVector(j, length - 1);
        int const lane = P::slotLane(j, length - 1);
        int const depth = j * S + S + length - 1;
        int const at = t - depth;
        if constexpr (L == Lanes::fixed) {
            // Head step T writes the bands whose last section has reached its first sample; tail
            // step T those whose last section still has a sample to give.
            if (E::kTail ? depth <= E::kStep : depth > E::kStep) continue;
        } else if (L == Lanes::masked && (at < 0 || at >= n)) {
            continue;
        }
        bandA[j][at] = w.out[v][lane];
        bandB[j][at] = w.out[v][lane + 1];
    }
}

// The head (steps 0 .. D - 1) or the tail (steps n .. n + D - 1) of a block of at least D samples,
// step by step with the lanes known.
template <int C, int S, int A, bool Tail, int... T>
[[gnu::always_inline]] inline void spineEdge(Wave<Plan<C, S, A>::kVectors>& w, float const* inA, float const* inB,
                                             float* const* bandA, float* const* bandB, V8 (*raw)[Plan<C, S, A>::kGroups > 0 ? Plan<C, S, A>::kGroups : 1],
                                             int n, std::integer_sequence<int, T...>) noexcept {
    int const from = Tail ? n : 0;
    (spineStep<C, S, A, Lanes::fixed, EdgeLanes<Plan<C, S, A>, Tail, T>>(w, inA, inB, bandA, bandB, raw[from + T + 1],
                                                                          from + T, n),
     ...);
}

template <int C, int S, int A, bool Tail, int... T>
[[gnu::always_inline]] inline void chainEdge(Wave<Plan<C, S, A>::kVectors>& w, V8 const (*raw)[Plan<C, S, A>::kGroups > 0 ? Plan<C, S, A>::kGroups : 1],
                                             float* const* bandA, float* const* bandB, int n,
                                             std::integer_sequence<int, T...>) noexcept {
    int const from = Tail ? n : 0;
    (chainStep<C, S, A, Lanes::fixed, EdgeLanes<Plan<C, S, A>, Tail, T>>(w, raw[from + T], bandA, bandB, from + T, n),
     ...);
}

// The spine runs over the whole block first, leaving the chains' inputs step by step; then the
// chains (each pass has fewer states to keep in registers than the two together). Coefficients
// and states come as whole vectors (M of them, the first N in use); the states go back the same
// way, flushed in the vectors when `flush` asks.
template <int C, int S, int A, int M>
__attribute__((target("avx2"), flatten)) void runPair(float const (*coefs)[M][8], float (*states)[M][8],
                                                      float const* inA, float const* inB, float* const* bandA,
                                                      float* const* bandB, int n, bool flush) noexcept {
    using P = Plan<C, S, A>;
    constexpr int N = P::kVectors;
    static_assert(N <= M);
    Wave<N> w;
    V8* const fields[5] = {w.b0, w.b1, w.b2, w.a1, w.a2};
    for (int f = 0; f < 5; ++f) std::memcpy(fields[f], coefs[f], sizeof(V8) * N);
    std::memcpy(w.s1, states[0], sizeof(V8) * N);
    std::memcpy(w.s2, states[1], sizeof(V8) * N);
    for (int v = 0; v < N; ++v) w.out[v] = V8{};
    constexpr int kDeepest = C * S - 1;
    constexpr int kMaxSteps = SplitTree::kMaxBlock + kDeepest;
    int const total = n + kDeepest;
    int const head = std::min(kDeepest, total);
    int const body = std::max(head, n);
    // raw[t][g]: the chains' first input at step t (the spine's outputs of step t - 1).
    V8 raw[kMaxSteps + 1][P::kGroups > 0 ? P::kGroups : 1];
    for (V8& r : raw[0]) r = V8{};
    // The chains' outputs are all written by step n + (C - 1) S - 1.
    constexpr int kChainDeepest = (C - 1) * S + A - 1 > 0 ? (C - 1) * S + A - 1 : 0;
    // A block at least as long as the wave is deep has its edges' lanes known when compiling. Only
    // the fourth-order trees, which the streams run, write their edges out step by step: the
    // eighth-order waves are twice as deep and twice as wide, and would take four times the code.
    constexpr bool kEdgesKnown = S == 2;
    bool const edgesKnown = kEdgesKnown && n >= kDeepest;
    if constexpr (kEdgesKnown) {
        if (edgesKnown) {
            spineEdge<C, S, A, false>(w, inA, inB, bandA, bandB, raw, n, std::make_integer_sequence<int, kDeepest>{});
            for (int t = kDeepest; t < n; ++t) spineStep<C, S, A, Lanes::all>(w, inA, inB, bandA, bandB, raw[t + 1], t, n);
            spineEdge<C, S, A, true>(w, inA, inB, bandA, bandB, raw, n, std::make_integer_sequence<int, kDeepest>{});
            if constexpr (P::kGroups > 0) {
                chainEdge<C, S, A, false>(w, raw, bandA, bandB, n, std::make_integer_sequence<int, kChainDeepest>{});
                for (int t = kChainDeepest; t < n; ++t) chainStep<C, S, A, Lanes::all>(w, raw[t], bandA, bandB, t, n);
                chainEdge<C, S, A, true>(w, raw, bandA, bandB, n, std::make_integer_sequence<int, kChainDeepest>{});
            }
        }
    }
    if (!edgesKnown) {
        std::memcpy(w.depth, P::kLanes.depth, sizeof w.depth);
        std::memcpy(w.used, P::kLanes.used, sizeof w.used);
        int t = 0;
        for (; t < head; ++t) spineStep<C, S, A, Lanes::masked>(w, inA, inB, bandA, bandB, raw[t + 1], t, n);
        for (; t < body; ++t) spineStep<C, S, A, Lanes::all>(w, inA, inB, bandA, bandB, raw[t + 1], t, n);
        for (; t < total; ++t) spineStep<C, S, A, Lanes::masked>(w, inA, inB, bandA, bandB, raw[t + 1], t, n);
        if constexpr (P::kGroups > 0) {
            int const chainTotal = n + kChainDeepest;
            int const chainHead = std::min(kChainDeepest, chainTotal);
            int const chainBody = std::max(chainHead, n);
            for (t = 0; t < chainHead; ++t) chainStep<C, S, A, Lanes::masked>(w, raw[t], bandA, bandB, t, n);
            for (; t < chainBody; ++t) chainStep<C, S, A, Lanes::all>(w, raw[t], bandA, bandB, t, n);
            for (; t < chainTotal; ++t) chainStep<C, S, A, Lanes::masked>(w, raw[t], bandA, bandB, t, n);
        }
    }
    if (flush) {
        // `flushTiny` on every state: |s| < 1e-30 becomes 0 (a NaN stays).
        for (int v = 0; v < N; ++v) {
            V8 const a1 = w.s1[v] < 0.0f ? -w.s1[v] : w.s1[v];
            V8 const a2 = w.s2[v] < 0.0f ? -w.s2[v] : w.s2[v];
            w.s1[v] = a1 < kTinyFilterState ? V8{} : w.s1[v];
            w.s2[v] = a2 < kTinyFilterState ? V8{} : w.s2[v];
        }
    }
    std::memcpy(states[0], w.s1, sizeof(V8) * N);
    std::memcpy(states[1], w.s2, sizeof(V8) * N);
}

// The sections' states into vectors (lanes holding no section get zeros: they run on zeros, and
// nothing they compute is read or kept) and back.
template <int M>
void gatherStates(Sos* const (*lanes)[8], int vectors, float (*states)[M][8]) noexcept {
    for (int v = 0; v < vectors; ++v) {
        for (int l = 0; l < 8; ++l) {
            Sos const* sos = lanes[v][l];
            states[0][v][l] = sos != nullptr ? sos->s1 : 0.0f;
            states[1][v][l] = sos != nullptr ? sos->s2 : 0.0f;
        }
    }
}

template <int M>
void scatterStates(Sos* const (*lanes)[8], int vectors, float const (*states)[M][8]) noexcept {
    for (int v = 0; v < vectors; ++v) {
        for (int l = 0; l < 8; ++l) {
            if (lanes[v][l] == nullptr) continue;
            lanes[v][l]->s1 = states[0][v][l];
            lanes[v][l]->s2 = states[1][v][l];
        }
    }
}

} // namespace

// Reaches the trees' sections and bands for the eight-wide pass.
struct SplitTreeEight {
    template <int C, int S, int A>
    static void run(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush) noexcept;
    static void run(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush) noexcept;
};

template <int C, int S, int A>
void SplitTreeEight::run(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush) noexcept {
    using P = Plan<C, S, A>;
    constexpr int N = P::kVectors;
    // Which section each lane holds (null: none).
    auto mapLanes = [&](Sos* (*lanes)[8]) {
        for (int i = 0; i < C; ++i) {
            for (int h = 0; h < P::kHalf; ++h) {
                for (int l = 0; l < 8; ++l) {
                    int const k = 2 * h + (l < 4 ? 0 : 1);
                    SplitTree& tree = l % 2 == 0 ? a : b;
                    lanes[P::spine(i, h)][l] = l % 4 < 2 ? &tree.lowPass_[i][k] : &tree.highPass_[i][k];
                }
            }
        }
        for (int g = 0; g < P::kGroups; ++g) {
            for (int m = 0; m < P::chainVectors(g); ++m) {
                for (int l = 0; l < 8; ++l) {
                    int const j = 4 * g + l / 2;
                    SplitTree& tree = l % 2 == 0 ? a : b;
                    bool const used = m < P::chainLength(j);
                    lanes[P::chain(g, m)][l] = used ? &tree.allPass_[j + 1 + m / A][j][m % A] : nullptr;
                }
            }
        }
        if constexpr (P::kFold) {
            constexpr int m = P::kChain0 - 1;
            for (int l = 4; l < 8; ++l) {
                SplitTree& tree = l % 2 == 0 ? a : b;
                lanes[P::slotVector(0, m)][l] = l < 6 ? &tree.allPass_[1 + m][0][0] : nullptr;
            }
        }
    };
    auto gatherCoefs = [&]<int M>(Sos* const (*lanes)[8], float (*coefs)[M][8]) {
        for (int v = 0; v < N; ++v) {
            for (int l = 0; l < 8; ++l) {
                Sos const* sos = lanes[v][l];
                Sos const zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                Sos const& c = sos != nullptr ? *sos : zero;
                float const values[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
                for (int f = 0; f < 5; ++f) coefs[f][v][l] = values[f];
            }
        }
    };
    float* bandA[SplitTree::kMaxBands];
    float* bandB[SplitTree::kMaxBands];
    for (int k = 0; k <= C; ++k) {
        bandA[k] = a.bands_[k].data();
        bandB[k] = b.bands_[k].data();
    }
    if constexpr (N <= SplitTree::kPairVectors) {
        // The pair's coefficients and states stay in a's vectors from span to span while the pair
        // runs here: the coefficients change only at `init` (a new stamp), the states only here
        // until anything else takes them back into the sections (`settle`).
        bool const live = a.holder_ == &a && b.holder_ == &a && a.pairPartner_ == &b && a.pairA_ == a.stamp_
                          && a.pairB_ == b.stamp_ && a.pairVectors_ == N;
        if (!live) {
            a.settle();
            b.settle();
            mapLanes(a.pairLanes_);
            gatherCoefs(a.pairLanes_, a.pairCoefs_);
            gatherStates<SplitTree::kPairVectors>(a.pairLanes_, N, a.pairStates_);
            a.pairA_ = a.stamp_;
            a.pairB_ = b.stamp_;
            a.pairVectors_ = N;
            a.pairPartner_ = &b;
            a.holder_ = b.holder_ = &a;
        }
        runPair<C, S, A>(a.pairCoefs_, a.pairStates_, inA, inB, bandA, bandB, n, flush);
    } else {
        a.settle();
        b.settle();
        Sos* lanes[N][8];
        mapLanes(lanes);
        alignas(32) float coefs[5][N][8];
        alignas(32) float states[2][N][8];
        gatherCoefs(lanes, coefs);
        gatherStates<N>(lanes, N, states);
        runPair<C, S, A>(coefs, states, inA, inB, bandA, bandB, n, flush);
        scatterStates<N>(lanes, N, states);
    }
}

void SplitTreeEight::run(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush) noexcept {
    int const count = a.count_;
    if (count == 0) {
        std::copy_n(inA, n, a.bands_[0].data());
        std::copy_n(inB, n, b.bands_[0].data());
        return;
    }
    if (n > 0) {
        bool const eighth = a.sections_ == 4;
        switch (count) {
        case 1: eighth ? run<1, 4, 2>(a, b, inA, inB, n, flush) : run<1, 2, 1>(a, b, inA, inB, n, flush); break;
        case 2: eighth ? run<2, 4, 2>(a, b, inA, inB, n, flush) : run<2, 2, 1>(a, b, inA, inB, n, flush); break;
        case 3: eighth ? run<3, 4, 2>(a, b, inA, inB, n, flush) : run<3, 2, 1>(a, b, inA, inB, n, flush); break;
        case 4: eighth ? run<4, 4, 2>(a, b, inA, inB, n, flush) : run<4, 2, 1>(a, b, inA, inB, n, flush); break;
        case 5: eighth ? run<5, 4, 2>(a, b, inA, inB, n, flush) : run<5, 2, 1>(a, b, inA, inB, n, flush); break;
        case 6: eighth ? run<6, 4, 2>(a, b, inA, inB, n, flush) : run<6, 2, 1>(a, b, inA, inB, n, flush); break;
        default: break;
        }
    } else if (flush) {
        a.settle();
        b.settle();
        a.flushStates();
        b.flushStates();
    }
}

void runSplit2Eight(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush) noexcept {
    SplitTreeEight::run(a, b, inA, inB, n, flush);
}

} // namespace qv::rvb
