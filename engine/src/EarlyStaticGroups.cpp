#include "qv/engine/EarlyStaticGroups.h"

#include "QuadTranspose.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <immintrin.h>

namespace qv::rvb::room {

namespace {

using Grp = EarlyStream::Grp;
using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));

// A group's slots with the inactive ones silenced: weights, coefficients and gains all zero.
struct Srcs {
    float const* src[4];
};

struct Slots : EarlySlotValues, Srcs {};

Slots slotsOf(Grp const& grp, float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask) noexcept {
    Slots s;
    for (int k = 0; k < 4; ++k) {
        bool const on = grp.active[k];
        std::uint32_t const p = (writePos - 2u - static_cast<std::uint32_t>(grp.delayInt[k])) & mask;
        s.src[k] = hist[on ? grp.source[k] : 0] + (on ? p : 0u);
        for (int t = 0; t < 4; ++t) s.w[t][k] = on ? grp.weights[k][t] : 0.0f;
        s.b0[k] = on ? grp.b0[k] : 0.0f;
        s.pole[k] = on ? grp.pole[k] : 0.0f;
        s.gd[k] = on ? grp.gainDry[k] : 0.0f;
        s.gs[k] = on ? grp.gainScatter[k] : 0.0f;
    }
    return s;
}

// A group's entry in a static table.
EarlyStaticTable::Group groupValues(Grp const& grp) noexcept {
    float const* const none[2] = {nullptr, nullptr};
    EarlyStaticTable::Group v;
    static_cast<EarlySlotValues&>(v) = slotsOf(grp, none, 0, 0);
    v.capsule = grp.capsule;
    for (int k = 0; k < 4; ++k) {
        bool const on = grp.active[k];
        v.on[k] = on;
        v.side[k] = on ? grp.source[k] : 0;
        v.back[k] = on ? 2u + static_cast<std::uint32_t>(grp.delayInt[k]) : 0u;
        v.keep[k] = on ? ~0u : 0u;
    }
    return v;
}

void keepStates(Grp& grp, float const (&y)[4]) noexcept {
    for (int k = 0; k < 4; ++k) {
        if (grp.active[k]) grp.state[k] = y[k];
    }
}

// One sample of one group from sample index j on: the reference arithmetic every form keeps.
inline void plainSample(EarlySlotValues const& s, float const* const (&src)[4], float (&y)[4], float* dry, float* feed,
                        int j) noexcept {
    for (int k = 0; k < 4; ++k) {
        float const* h = src[k] + j;
        float const x = s.w[0][k] * h[0] + s.w[1][k] * h[1] + s.w[2][k] * h[2] + s.w[3][k] * h[3];
        y[k] = s.b0[k] * x + s.pole[k] * y[k];
    }
    float outDry = s.gd[0] * y[0], outFeed = s.gs[0] * y[0];
    for (int k = 1; k < 4; ++k) {
        outDry += s.gd[k] * y[k];
        outFeed += s.gs[k] * y[k];
    }
    dry[j] += outDry;
    feed[j] += outFeed;
}

void renderPlain(Grp* const* g, float* const* dry, float* const* feed, int count, float const* const (&hist)[2],
                 std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    // Sample by sample across all groups, so that a shared output sample gets the groups' sums
    // in group order just as in the vector forms.
    Slots s[EarlyStream::kMaxGroups];
    float y[EarlyStream::kMaxGroups][4];
    for (int c = 0; c < count; ++c) {
        s[c] = slotsOf(*g[c], hist, writePos, mask);
        for (int k = 0; k < 4; ++k) y[c][k] = g[c]->state[k];
    }
    for (int j = 0; j < n; ++j) {
        for (int c = 0; c < count; ++c) plainSample(s[c], s[c].src, y[c], dry[c], feed[c], j);
    }
    for (int c = 0; c < count; ++c) keepStates(*g[c], y[c]);
}

template <class V>
V loadV(float const* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
void storeV(float* p, V v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

V4 splat4(float a) noexcept { return V4{a, a, a, a}; }

V4 vec4(float const (&a)[4]) noexcept { return V4{a[0], a[1], a[2], a[3]}; }

// G groups interleaved (their recursions are independent, so one hides the other's latency).
// Four samples at a time: each slot's interpolation is a vector over samples, the one-pole
// recursion a vector over the four slots, with 4x4 transposes between the two.
template <int G>
void renderSse(Grp* const* g, float* const* dry, float* const* feed, float const* const (&hist)[2],
               std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    Slots s[G];
    V4 w[G][4][4], b0[G], pole[G], gd[G][4], gs[G][4], y[G];
    for (int c = 0; c < G; ++c) {
        s[c] = slotsOf(*g[c], hist, writePos, mask);
        for (int t = 0; t < 4; ++t) {
            for (int k = 0; k < 4; ++k) w[c][t][k] = splat4(s[c].w[t][k]);
        }
        for (int k = 0; k < 4; ++k) {
            gd[c][k] = splat4(s[c].gd[k]);
            gs[c][k] = splat4(s[c].gs[k]);
        }
        b0[c] = vec4(s[c].b0);
        pole[c] = vec4(s[c].pole);
        y[c] = V4{g[c]->state[0], g[c]->state[1], g[c]->state[2], g[c]->state[3]};
    }
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        V4 x[G][4];   // x[c][k]: slot k at samples j..j+3, then (transposed) the slots at j + k
        for (int c = 0; c < G; ++c) {
            for (int k = 0; k < 4; ++k) {
                float const* h = s[c].src[k] + j;
                x[c][k] = w[c][0][k] * loadV<V4>(h) + w[c][1][k] * loadV<V4>(h + 1) + w[c][2][k] * loadV<V4>(h + 2)
                          + w[c][3][k] * loadV<V4>(h + 3);
            }
            quad::transpose(x[c]);
        }
        V4 ys[G][4];
        for (int i = 0; i < 4; ++i) {
            for (int c = 0; c < G; ++c) {
                y[c] = b0[c] * x[c][i] + pole[c] * y[c];
                ys[c][i] = y[c];
            }
        }
        for (int c = 0; c < G; ++c) {
            quad::transpose(ys[c]);   // ys[c][k]: slot k at samples j..j+3
            V4 outDry = gd[c][0] * ys[c][0];
            V4 outFeed = gs[c][0] * ys[c][0];
            for (int k = 1; k < 4; ++k) {
                outDry = outDry + gd[c][k] * ys[c][k];
                outFeed = outFeed + gs[c][k] * ys[c][k];
            }
            storeV(dry[c] + j, loadV<V4>(dry[c] + j) + outDry);
            storeV(feed[c] + j, loadV<V4>(feed[c] + j) + outFeed);
        }
    }
    float ys[G][4];
    for (int c = 0; c < G; ++c) {
        for (int k = 0; k < 4; ++k) ys[c][k] = y[c][k];
    }
    for (; j < n; ++j) {
        for (int c = 0; c < G; ++c) plainSample(s[c], s[c].src, ys[c], dry[c], feed[c], j);
    }
    for (int c = 0; c < G; ++c) keepStates(*g[c], ys[c]);
}

void renderSseAll(Grp* const* g, float* const* dry, float* const* feed, int count, float const* const (&hist)[2],
                  std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    int c = 0;
    for (; c + 2 <= count; c += 2) renderSse<2>(g + c, dry + c, feed + c, hist, writePos, mask, n);
    if (c < count) renderSse<1>(g + c, dry + c, feed + c, hist, writePos, mask, n);
}

// Two groups in one eight-wide vector: lanes 0-3 the first group, 4-7 the second. Every
// shuffle stays within a 128-bit half, and each half's arithmetic is the four-wide form's.
__attribute__((target("avx2"))) V8 pair8(V4 a, V4 b) noexcept {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

// Four floats at a in lanes 0-3 and four at b in lanes 4-7. The upper half is inserted straight
// from memory: the register form of the insert is a shuffle, and shuffles bound this kernel.
__attribute__((target("avx2"))) inline V8 loadPair(float const* a, float const* b) noexcept {
    return reinterpret_cast<V8>(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1));
}

__attribute__((target("avx2"))) inline V8 load8(float const* p) noexcept {
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The generic storeV takes its vector by value without AVX enabled, which clang refuses for
// eight-wide vectors (it would change the call's ABI).
__attribute__((target("avx2"))) inline void store8(float* p, V8 v) noexcept { std::memcpy(p, &v, sizeof v); }

// Lanes 0-3 x, lanes 4-7 y.
__attribute__((target("avx2"))) inline V8 halves(float x, float y) noexcept { return V8{x, x, x, x, y, y, y, y}; }

// A pair's vectors: lanes 0-3 the first group's slots, 4-7 the second's, each stored whole.
__attribute__((target("avx2"))) void pairValues(EarlySlotValues const& a, EarlySlotValues const& b,
                                                EarlyPairValues& t) noexcept {
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 4; ++k) store8(t.w[q][k], halves(a.w[q][k], b.w[q][k]));
    }
    for (int k = 0; k < 4; ++k) {
        store8(t.gd[k], halves(a.gd[k], b.gd[k]));
        store8(t.gs[k], halves(a.gs[k], b.gs[k]));
    }
    store8(t.b0, pair8(loadV<V4>(a.b0), loadV<V4>(b.b0)));
    store8(t.pole, pair8(loadV<V4>(a.pole), loadV<V4>(b.pole)));
}

__attribute__((target("avx2"))) inline V8 splat8(float x) noexcept { return V8{x, x, x, x, x, x, x, x}; }

// Adds P pairs' outputs for samples j..j+3 (ys[p][i]: pair p's slots at sample j + i) into the
// dry and feed buffers, each group's sums in group order.
template <int P, bool Shared>
__attribute__((target("avx2"))) inline void addOutputs(EarlyPairValues const* tab, V8 (&ys)[P][4], float* const* dry,
                                                      float* const* feed, int j) noexcept {
    V4 sharedDry{}, sharedFeed{};
    if constexpr (Shared) {
        sharedDry = loadV<V4>(dry[0] + j);
        sharedFeed = loadV<V4>(feed[0] + j);
    }
#pragma GCC unroll 4
    for (int p = 0; p < P; ++p) {
        EarlyPairValues const& t = tab[p];
        quad::transposeHalves(ys[p]);
        V8 outDry = load8(t.gd[0]) * ys[p][0];
        V8 outFeed = load8(t.gs[0]) * ys[p][0];
        for (int k = 1; k < 4; ++k) {
            outDry = outDry + load8(t.gd[k]) * ys[p][k];
            outFeed = outFeed + load8(t.gs[k]) * ys[p][k];
        }
        // The first group's sums land before the second's (both may share a channel).
        V4 const dryA = __builtin_shufflevector(outDry, outDry, 0, 1, 2, 3);
        V4 const dryB = __builtin_shufflevector(outDry, outDry, 4, 5, 6, 7);
        V4 const feedA = __builtin_shufflevector(outFeed, outFeed, 0, 1, 2, 3);
        V4 const feedB = __builtin_shufflevector(outFeed, outFeed, 4, 5, 6, 7);
        if constexpr (Shared) {
            sharedDry = (sharedDry + dryA) + dryB;
            sharedFeed = (sharedFeed + feedA) + feedB;
        } else {
            int const a = 2 * p, b = 2 * p + 1;
            storeV(dry[a] + j, loadV<V4>(dry[a] + j) + dryA);
            storeV(feed[a] + j, loadV<V4>(feed[a] + j) + feedA);
            storeV(dry[b] + j, loadV<V4>(dry[b] + j) + dryB);
            storeV(feed[b] + j, loadV<V4>(feed[b] + j) + feedB);
        }
    }
    if constexpr (Shared) {
        storeV(dry[0] + j, sharedDry);
        storeV(feed[0] + j, sharedFeed);
    }
}

// A table group's read positions, its four slots at once: slot k reads
// hist[side[k]] + ((writePos - back[k]) & mask), an inactive slot the start of history 0.
__attribute__((target("avx2"))) inline Srcs srcsOf(EarlyStaticTable::Group const& g, float const* const (&hist)[2],
                                                   std::uint32_t writePos, std::uint32_t mask) noexcept {
    static_assert(sizeof(float const*) == 8 && sizeof(Srcs) == 32);
    __m128i const at = _mm_set1_epi32(static_cast<int>(writePos));
    __m128i const wrap = _mm_set1_epi32(static_cast<int>(mask));
    __m256i const first = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(hist[0])));
    __m256i const toSecond = _mm256_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(hist[1])
                                                                       - reinterpret_cast<std::uintptr_t>(hist[0])));
    __m128i const back = _mm_loadu_si128(reinterpret_cast<__m128i const*>(g.back));
    __m128i const keep = _mm_loadu_si128(reinterpret_cast<__m128i const*>(g.keep));
    __m128i const side = _mm_loadu_si128(reinterpret_cast<__m128i const*>(g.side));
    __m128i const offset = _mm_and_si128(_mm_and_si128(_mm_sub_epi32(at, back), wrap), keep);
    __m256i const bytes = _mm256_slli_epi64(_mm256_cvtepu32_epi64(offset), 2);
    __m256i const second = _mm256_cvtepi32_epi64(_mm_cmpgt_epi32(side, _mm_setzero_si128()));
    __m256i const base = _mm256_add_epi64(first, _mm256_and_si256(second, toSecond));
    Srcs s;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.src), _mm256_add_epi64(base, bytes));
    return s;
}

__attribute__((target("avx2"))) inline __m128i loadKeep(EarlyStaticTable::Group const& g) noexcept {
    return _mm_loadu_si128(reinterpret_cast<__m128i const*>(g.keep));
}

// The groups a kernel call renders: an array of pointers, or (base set) groups side by side.
struct GroupsAt {
    Grp* const* ptrs = nullptr;
    Grp* base = nullptr;
    Grp& operator[](int i) const noexcept { return base != nullptr ? base[i] : *ptrs[i]; }
};

// With Shared, every group adds into the same dry and feed buffers (the usual case: groups are
// ordered by channel), dry[0] and feed[0]: each output vector is then loaded and stored once per
// four samples, the groups' sums added to it in group order in between.
template <int P, bool Shared>
__attribute__((target("avx2"))) void renderAvx2Pairs(GroupsAt g, EarlyStaticTable::Group const* v,
                                                     EarlyPairValues const* table, float const* const (&hist)[2],
                                                     std::uint32_t writePos, std::uint32_t mask, float* const* dry,
                                                     float* const* feed, int n) noexcept {
    constexpr int G = 2 * P;
    EarlyPairValues const* const tab = table;
    Srcs s[G];
    for (int c = 0; c < G; ++c) s[c] = srcsOf(v[c], hist, writePos, mask);
    V8 y[P];
    for (int p = 0; p < P; ++p) y[p] = loadPair(g[2 * p].state.data(), g[2 * p + 1].state.data());
    int j = 0;
    // Eight samples at a time: each group's slots read eight samples per load, the two groups'
    // four-by-four blocks then joined by halves (two shuffles per sample pair of vectors instead of
    // an insert per read); the arithmetic of every sample is the four-sample form's.
    for (; j + 8 <= n; j += 8) {
        V8 lo[P][4], hi[P][4];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            EarlySlotValues const& va = v[2 * p];
            EarlySlotValues const& vb = v[2 * p + 1];
            V8 ra[4], rb[4];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                float const* ha = s[2 * p].src[k] + j;
                float const* hb = s[2 * p + 1].src[k] + j;
                ra[k] = splat8(va.w[0][k]) * load8(ha) + splat8(va.w[1][k]) * load8(ha + 1)
                        + splat8(va.w[2][k]) * load8(ha + 2) + splat8(va.w[3][k]) * load8(ha + 3);
                rb[k] = splat8(vb.w[0][k]) * load8(hb) + splat8(vb.w[1][k]) * load8(hb + 1)
                        + splat8(vb.w[2][k]) * load8(hb + 2) + splat8(vb.w[3][k]) * load8(hb + 3);
            }
            quad::transposeHalves(ra);   // ra[i]: the first group's slots at j + i (lanes 0-3) and j + 4 + i (4-7)
            quad::transposeHalves(rb);
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                lo[p][i] = __builtin_shufflevector(ra[i], rb[i], 0, 1, 2, 3, 8, 9, 10, 11);
                hi[p][i] = __builtin_shufflevector(ra[i], rb[i], 4, 5, 6, 7, 12, 13, 14, 15);
            }
        }
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            V8 ys[P][4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
#pragma GCC unroll 4
                for (int p = 0; p < P; ++p) {
                    y[p] = load8(tab[p].b0) * (half == 0 ? lo[p][i] : hi[p][i]) + load8(tab[p].pole) * y[p];
                    ys[p][i] = y[p];
                }
            }
            addOutputs<P, Shared>(tab, ys, dry, feed, j + 4 * half);
        }
    }
    for (; j + 4 <= n; j += 4) {
        V8 x[P][4];
#pragma GCC unroll 4
        for (int p = 0; p < P; ++p) {
            EarlyPairValues const& t = tab[p];
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                float const* ha = s[2 * p].src[k] + j;
                float const* hb = s[2 * p + 1].src[k] + j;
                V8 const h0 = loadPair(ha, hb);
                V8 const h1 = loadPair(ha + 1, hb + 1);
                V8 const h2 = loadPair(ha + 2, hb + 2);
                V8 const h3 = loadPair(ha + 3, hb + 3);
                x[p][k] = load8(t.w[0][k]) * h0 + load8(t.w[1][k]) * h1 + load8(t.w[2][k]) * h2
                          + load8(t.w[3][k]) * h3;
            }
            quad::transposeHalves(x[p]);
        }
        V8 ys[P][4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
#pragma GCC unroll 4
            for (int p = 0; p < P; ++p) {
                y[p] = load8(tab[p].b0) * x[p][i] + load8(tab[p].pole) * y[p];
                ys[p][i] = y[p];
            }
        }
        addOutputs<P, Shared>(tab, ys, dry, feed, j);
    }
    if (j < n) {
        float ys[G][4];
        for (int p = 0; p < P; ++p) {
            for (int k = 0; k < 4; ++k) {
                ys[2 * p][k] = y[p][k];
                ys[2 * p + 1][k] = y[p][k + 4];
            }
        }
        for (; j < n; ++j) {
            for (int c = 0; c < G; ++c) {
                int const out = Shared ? 0 : c;   // shared buffers are named once
                plainSample(v[c], s[c].src, ys[c], dry[out], feed[out], j);
            }
        }
        for (int p = 0; p < P; ++p) y[p] = loadPair(ys[2 * p], ys[2 * p + 1]);
    }
    // The active slots' states, by masked stores (an inactive slot keeps whatever it holds).
    for (int p = 0; p < P; ++p) {
        __m256 const out = reinterpret_cast<__m256>(y[p]);
        _mm_maskstore_ps(g[2 * p].state.data(), loadKeep(v[2 * p]), _mm256_castps256_ps128(out));
        _mm_maskstore_ps(g[2 * p + 1].state.data(), loadKeep(v[2 * p + 1]), _mm256_extractf128_ps(out, 1));
    }
}

using V16 = float __attribute__((vector_size(64)));

#define QV_AVX512 __attribute__((target("avx2,avx512f,avx512vl")))

QV_AVX512 inline V16 load16(float const* p) noexcept {
    V16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QV_AVX512 inline void store16(float* p, V16 v) noexcept { std::memcpy(p, &v, sizeof v); }

QV_AVX512 inline V16 splat16(float x) noexcept { return V16{x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x}; }

// Eight lanes from each of two pairs' vectors: lanes 0-7 a, 8-15 b.
QV_AVX512 inline V16 join16(float const* a, float const* b) noexcept {
    V8 const x = load8(a), y = load8(b);
    return __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The 4 x 4 transpose of each 128-bit quarter of the four vectors on its own.
QV_AVX512 inline void transposeQuarters(V16 (&m)[4]) noexcept {
    V16 const t0 = __builtin_shufflevector(m[0], m[1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    V16 const t1 = __builtin_shufflevector(m[2], m[3], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    V16 const t2 = __builtin_shufflevector(m[0], m[1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    V16 const t3 = __builtin_shufflevector(m[2], m[3], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    m[0] = __builtin_shufflevector(t0, t1, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    m[1] = __builtin_shufflevector(t0, t1, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    m[2] = __builtin_shufflevector(t2, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    m[3] = __builtin_shufflevector(t2, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
}

// The 4 x 4 transpose of the four vectors' quarters: quarter c of m[q] becomes quarter q of m[c].
QV_AVX512 inline void transposeBlocks(V16 (&m)[4]) noexcept {
    V16 const t0 = __builtin_shufflevector(m[0], m[1], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    V16 const t1 = __builtin_shufflevector(m[0], m[1], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    V16 const t2 = __builtin_shufflevector(m[2], m[3], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    V16 const t3 = __builtin_shufflevector(m[2], m[3], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    m[0] = __builtin_shufflevector(t0, t2, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    m[1] = __builtin_shufflevector(t1, t3, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    m[2] = __builtin_shufflevector(t0, t2, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    m[3] = __builtin_shufflevector(t1, t3, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
}

// Runs of four groups (of one channel with Shared), each run as one sixteen-wide vector of
// its groups' slots: sixteen samples a step, each slot's interpolation a vector over samples, the
// recursion a vector over the four groups' slots, with transposes of quarters and of whole
// quarters between the two. Every lane's arithmetic and each output sample's order of sums
// (the four groups in order) are the eight-wide form's; the last samples of a span (under
// sixteen) go to that form. Without Shared (one run only), group c adds into dry[c] and feed[c].
template <bool Shared>
QV_AVX512 void renderAvx512Quads(Grp* groups, EarlyStaticTable::Group const* v, EarlyPairValues const* tab,
                                 float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                                 float* const* dry, float* const* feed, int n, int runs) noexcept {
    for (int r = 0; r < runs; ++r, groups += 4, v += 4, tab += 2) {
        Srcs s[4];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) s[c] = srcsOf(v[c], hist, writePos, mask);
        V16 const b0 = join16(tab[0].b0, tab[1].b0);
        V16 const pole = join16(tab[0].pole, tab[1].pole);
        V16 gd[4], gs[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            gd[k] = join16(tab[0].gd[k], tab[1].gd[k]);
            gs[k] = join16(tab[0].gs[k], tab[1].gs[k]);
        }
        V8 const firstPair = loadPair(groups[0].state.data(), groups[1].state.data());
        V8 const secondPair = loadPair(groups[2].state.data(), groups[3].state.data());
        V16 y = __builtin_shufflevector(firstPair, secondPair, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        int j = 0;
        for (; j + 16 <= n; j += 16) {
            V16 x[4][4];   // x[c][k]: group c's slot k at samples j..j+15
#pragma GCC unroll 4
            for (int c = 0; c < 4; ++c) {
                EarlySlotValues const& w = v[c];
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k) {
                    float const* h = s[c].src[k] + j;
                    x[c][k] = splat16(w.w[0][k]) * load16(h) + splat16(w.w[1][k]) * load16(h + 1)
                              + splat16(w.w[2][k]) * load16(h + 2) + splat16(w.w[3][k]) * load16(h + 3);
                }
                transposeQuarters(x[c]);   // x[c][i]: quarter q group c's slots at j + 4q + i
            }
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                V16 at[4] = {x[0][i], x[1][i], x[2][i], x[3][i]};
                transposeBlocks(at);   // at[q]: quarter c group c's slots at j + 4q + i
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q) x[q][i] = at[q];
            }
            V16 sumDry[4], sumFeed[4];   // quarter c: group c's sums at j + 4q .. j + 4q + 3
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                V16 ys[4];
#pragma GCC unroll 4
                for (int i = 0; i < 4; ++i) {
                    y = b0 * x[q][i] + pole * y;
                    ys[i] = y;
                }
                transposeQuarters(ys);   // ys[k]: quarter c group c's slot k at j + 4q .. j + 4q + 3
                V16 outDry = gd[0] * ys[0];
                V16 outFeed = gs[0] * ys[0];
#pragma GCC unroll 4
                for (int k = 1; k < 4; ++k) {
                    outDry = outDry + gd[k] * ys[k];
                    outFeed = outFeed + gs[k] * ys[k];
                }
                sumDry[q] = outDry;
                sumFeed[q] = outFeed;
            }
            transposeBlocks(sumDry);   // sumDry[c]: group c's sums at j .. j + 15
            transposeBlocks(sumFeed);
            if constexpr (Shared) {
                V16 d = load16(dry[0] + j);
                V16 f = load16(feed[0] + j);
#pragma GCC unroll 4
                for (int c = 0; c < 4; ++c) {
                    d = d + sumDry[c];
                    f = f + sumFeed[c];
                }
                store16(dry[0] + j, d);
                store16(feed[0] + j, f);
            } else {
#pragma GCC unroll 4
                for (int c = 0; c < 4; ++c) {
                    store16(dry[c] + j, load16(dry[c] + j) + sumDry[c]);
                    store16(feed[c] + j, load16(feed[c] + j) + sumFeed[c]);
                }
            }
        }
#pragma GCC unroll 4
        for (int p = 0; p < 2; ++p) {
            V8 const half = p == 0 ? __builtin_shufflevector(y, y, 0, 1, 2, 3, 4, 5, 6, 7)
                                   : __builtin_shufflevector(y, y, 8, 9, 10, 11, 12, 13, 14, 15);
            __m256 const out = reinterpret_cast<__m256>(half);
            _mm_maskstore_ps(groups[2 * p].state.data(), loadKeep(v[2 * p]), _mm256_castps256_ps128(out));
            _mm_maskstore_ps(groups[2 * p + 1].state.data(), loadKeep(v[2 * p + 1]), _mm256_extractf128_ps(out, 1));
        }
        if (j < n) {
            constexpr int kOutputs = Shared ? 1 : 4;
            float* d[4];
            float* f[4];
            for (int c = 0; c < kOutputs; ++c) {
                d[c] = dry[c] + j;
                f[c] = feed[c] + j;
            }
            renderAvx2Pairs<2, Shared>(GroupsAt{nullptr, groups}, v, tab, hist,
                                       writePos + static_cast<std::uint32_t>(j), mask, d, f, n - j);
        }
    }
}

#undef QV_AVX512

// All G groups add into one dry and one feed buffer.
bool sharedOutputs(float* const* dry, float* const* feed, int count) noexcept {
    for (int c = 1; c < count; ++c) {
        if (dry[c] != dry[0] || feed[c] != feed[0]) return false;
    }
    return true;
}

template <int P>
void renderAvx2PairsFor(Grp* const* g, EarlyStaticTable::Group const* v, EarlyPairValues const* table,
                        float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, float* const* dry,
                        float* const* feed, int n) noexcept {
    GroupsAt const at{g, nullptr};
    if (sharedOutputs(dry, feed, 2 * P)) renderAvx2Pairs<P, true>(at, v, table, hist, writePos, mask, dry, feed, n);
    else renderAvx2Pairs<P, false>(at, v, table, hist, writePos, mask, dry, feed, n);
}

template <int P>
__attribute__((target("avx2"))) void renderAvx2(Grp* const* g, float* const* dry, float* const* feed,
                                                float const* const (&hist)[2], std::uint32_t writePos,
                                                std::uint32_t mask, int n) noexcept {
    EarlyStaticTable::Group v[2 * P];
    EarlyPairValues tab[P];
    for (int c = 0; c < 2 * P; ++c) v[c] = groupValues(*g[c]);
    for (int p = 0; p < P; ++p) pairValues(v[2 * p], v[2 * p + 1], tab[p]);
    renderAvx2PairsFor<P>(g, v, tab, hist, writePos, mask, dry, feed, n);
}

void renderAvx2All(Grp* const* g, float* const* dry, float* const* feed, int count, float const* const (&hist)[2],
                   std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    int c = 0;
    for (; c + 4 <= count; c += 4) renderAvx2<2>(g + c, dry + c, feed + c, hist, writePos, mask, n);
    for (; c + 2 <= count; c += 2) renderAvx2<1>(g + c, dry + c, feed + c, hist, writePos, mask, n);
    if (c < count) renderSse<1>(g + c, dry + c, feed + c, hist, writePos, mask, n);
}

} // namespace

void buildStaticGroups(Grp const* const* groups, int from, int to, EarlyStaticTable& t) noexcept {
    for (int c = from; c < to; ++c) t.groups[c] = groupValues(*groups[c]);
    for (int p = from / 2; 2 * p + 1 < to; ++p) pairValues(t.groups[2 * p], t.groups[2 * p + 1], t.pairs[p]);
}

void buildStaticTable(Grp const* const* groups, int count, EarlyStaticTable& t) noexcept {
    t.count = count;
    buildStaticGroups(groups, 0, count, t);
    t.sameChannel = 0;
    for (int c = 0; c + 1 < count; ++c) {
        if (t.groups[c].capsule == t.groups[c + 1].capsule) t.sameChannel |= std::uint64_t{1} << c;
    }
}

void renderStaticTable(EarlyKernel k, EarlyStaticTable const& t, Grp* const* g, float* const* dry, float* const* feed,
                       float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    if (k != EarlyKernel::avx2 && k != EarlyKernel::avx512) {
        renderStaticGroups(k, g, dry, feed, t.count, hist, writePos, mask, n);
        return;
    }
    int const count = t.count;
    int c = 0;
    for (; c + 4 <= count; c += 4)
        renderAvx2PairsFor<2>(g + c, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, dry + c, feed + c, n);
    for (; c + 2 <= count; c += 2)
        renderAvx2PairsFor<1>(g + c, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, dry + c, feed + c, n);
    if (c < count) renderSse<1>(g + c, dry + c, feed + c, hist, writePos, mask, n);
}

namespace {

// Pairs of groups [c, c + 2P) of t whose channels differ, rendered in place.
template <int P>
void renderSetPairsMixed(EarlyStaticTable const& t, Grp* groups, int c, float* const (&dry)[2],
                         float* const (&feed)[2], float const* const (&hist)[2], std::uint32_t writePos,
                         std::uint32_t mask, int n) noexcept {
    constexpr int G = 2 * P;
    float* d[G];
    float* f[G];
    for (int i = 0; i < G; ++i) {
        int const channel = t.groups[c + i].capsule;
        d[i] = dry[channel];
        f[i] = feed[channel];
    }
    renderAvx2Pairs<P, false>(GroupsAt{nullptr, groups + c}, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, d,
                              f, n);
}

// Pairs of groups [c, c + 2P) of t, rendered in place: t's group i is groups[i], adding into its
// channel's buffers. Groups of one channel (as the table marks them) take the shared form.
template <int P>
void renderSetPairs(EarlyStaticTable const& t, Grp* groups, int c, float* const (&dry)[2], float* const (&feed)[2],
                    float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    constexpr int G = 2 * P;
    constexpr std::uint64_t kRun = (std::uint64_t{1} << (G - 1)) - 1;   // G - 1 neighbours
    GroupsAt const at{nullptr, groups + c};
    if (((t.sameChannel >> c) & kRun) == kRun) {
        int const channel = t.groups[c].capsule;
        renderAvx2Pairs<P, true>(at, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, &dry[channel],
                                 &feed[channel], n);
        return;
    }
    renderSetPairsMixed<P>(t, groups, c, dry, feed, hist, writePos, mask, n);
}

// Returns how many groups it rendered: as many whole runs of four groups of one channel as follow
// (in one call), or else the next four groups, whose channels differ.
int renderSetQuads512(EarlyStaticTable const& t, Grp* groups, int c, float* const (&dry)[2], float* const (&feed)[2],
                      float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    int const sameAsFirst = std::countr_one(t.sameChannel >> c);   // groups after c on c's channel
    int const runs = std::min(sameAsFirst + 1, t.count - c) / 4;
    if (runs == 0) {
        float* d[4];
        float* f[4];
        for (int i = 0; i < 4; ++i) {
            int const channel = t.groups[c + i].capsule;
            d[i] = dry[channel];
            f[i] = feed[channel];
        }
        renderAvx512Quads<false>(groups + c, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, d, f, n, 1);
        return 4;
    }
    int const channel = t.groups[c].capsule;
    renderAvx512Quads<true>(groups + c, &t.groups[c], &t.pairs[c / 2], hist, writePos, mask, &dry[channel],
                            &feed[channel], n, runs);
    return 4 * runs;
}

} // namespace

void renderStaticSet(EarlyKernel k, EarlyStaticTable const& t, Grp* groups, float* const (&dry)[2],
                     float* const (&feed)[2], float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                     int n) noexcept {
    int const count = t.count;
    if (k != EarlyKernel::avx2 && k != EarlyKernel::avx512) {
        Grp* g[EarlyStream::kMaxGroups];
        float* d[EarlyStream::kMaxGroups];
        float* f[EarlyStream::kMaxGroups];
        for (int c = 0; c < count; ++c) {
            g[c] = groups + c;
            d[c] = dry[t.groups[c].capsule];
            f[c] = feed[t.groups[c].capsule];
        }
        renderStaticGroups(k, g, d, f, count, hist, writePos, mask, n);
        return;
    }
    int c = 0;
    if (k == EarlyKernel::avx512) {
        while (c + 4 <= count) c += renderSetQuads512(t, groups, c, dry, feed, hist, writePos, mask, n);
    }
    for (; c + 4 <= count; c += 4) renderSetPairs<2>(t, groups, c, dry, feed, hist, writePos, mask, n);
    for (; c + 2 <= count; c += 2) renderSetPairs<1>(t, groups, c, dry, feed, hist, writePos, mask, n);
    if (c < count) {
        Grp* g[1] = {groups + c};
        float* d[1] = {dry[t.groups[c].capsule]};
        float* f[1] = {feed[t.groups[c].capsule]};
        renderSse<1>(g, d, f, hist, writePos, mask, n);
    }
}

void renderStaticRun(EarlyKernel k, Grp* const* g, float* const* dry, float* const* feed, int count,
                     float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n,
                     EarlyStaticTable& scratch) noexcept {
    if (k != EarlyKernel::avx2 && k != EarlyKernel::avx512) {
        renderStaticGroups(k, g, dry, feed, count, hist, writePos, mask, n);
        return;
    }
    buildStaticTable(g, count, scratch);
    renderStaticTable(k, scratch, g, dry, feed, hist, writePos, mask, n);
}

bool runs(EarlyKernel k) noexcept {
    static bool const avx2 = __builtin_cpu_supports("avx2");
    static bool const avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (k == EarlyKernel::avx2) return avx2;
    if (k == EarlyKernel::avx512) return avx512;
    return true;
}

EarlyKernel fastestEarlyKernel() noexcept {
    if (runs(EarlyKernel::avx512)) return EarlyKernel::avx512;
    return runs(EarlyKernel::avx2) ? EarlyKernel::avx2 : EarlyKernel::sse;
}

void renderStaticGroups(EarlyKernel k, Grp* const* g, float* const* dry, float* const* feed, int count,
                        float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n) noexcept {
    switch (k) {
    case EarlyKernel::plain: renderPlain(g, dry, feed, count, hist, writePos, mask, n); break;
    case EarlyKernel::sse: renderSseAll(g, dry, feed, count, hist, writePos, mask, n); break;
    case EarlyKernel::avx2:
    case EarlyKernel::avx512: renderAvx2All(g, dry, feed, count, hist, writePos, mask, n); break;
    }
}

} // namespace qv::rvb::room
