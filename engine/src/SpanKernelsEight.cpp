#include "qv/engine/AllPassSpan.h"
#include "qv/engine/BandMix.h"
#include "qv/engine/TapRead.h"

#include <algorithm>

#include <immintrin.h>

namespace qv::rvb {

// The span kernels' bodies compiled for AVX2 (no FMA): eight samples per vector, every sample's
// arithmetic unchanged.

namespace {

// Eight samples of a run: `allPassRuns`'s expressions lane by lane, each sample rounded as there.
__attribute__((target("avx2"))) inline void allPassEight(__m256 x, __m256 old, __m256 g, __m256 tiny, __m256& y,
                                                          __m256& v) noexcept {
    v = _mm256_add_ps(x, _mm256_mul_ps(g, old));
    y = _mm256_sub_ps(old, _mm256_mul_ps(g, v));
    __m256 const magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    v = _mm256_andnot_ps(_mm256_cmp_ps(magnitude, tiny, _CMP_LT_OQ), v);
}

} // namespace

// The runs eight samples at a time, the last few of each with masked loads and stores, so that a
// run that is not a whole number of vectors costs one more vector step rather than a loop of
// single samples (the runs of short spans end anywhere on the ring).
__attribute__((target("avx2"))) void allPassSpanEight(float* __restrict x, int n, float* __restrict ring,
                                                      std::int32_t& position, std::int32_t length, float g,
                                                      float tiny) noexcept {
    __m256 const gain = _mm256_set1_ps(g);
    __m256 const limit = _mm256_set1_ps(tiny);
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::int32_t pos = position;
    int done = 0;
    while (done < n) {
        int const run = std::min(n - done, static_cast<int>(length - pos));
        float* __restrict xs = x + done;
        float* __restrict rs = ring + pos;
        int i = 0;
        for (; i + 8 <= run; i += 8) {
            __m256 y, v;
            allPassEight(_mm256_loadu_ps(xs + i), _mm256_loadu_ps(rs + i), gain, limit, y, v);
            _mm256_storeu_ps(xs + i, y);
            _mm256_storeu_ps(rs + i, v);
        }
        if (i < run) {
            __m256i const in = _mm256_cmpgt_epi32(_mm256_set1_epi32(run - i), lanes);
            __m256 y, v;
            allPassEight(_mm256_maskload_ps(xs + i, in), _mm256_maskload_ps(rs + i, in), gain, limit, y, v);
            _mm256_maskstore_ps(xs + i, in, y);
            _mm256_maskstore_ps(rs + i, in, v);
        }
        done += run;
        pos += run;
        if (pos == length) pos = 0;
    }
    position = pos;
}

namespace {

// A chain's stages held in registers for the span.
template <int C>
struct Chain {
    float* ring[C];
    std::int32_t position[C];
    std::int32_t length[C];
    __m256 gain[C];
};

// The m samples of one vector (lanes `in`; all eight when Full) through every stage. A vector whose
// samples cross a stage's ring end reads and writes that ring in two parts, the part at the ring's
// start moved into its lanes.
template <bool Full, int C>
__attribute__((target("avx2"), always_inline)) inline void chainVector(float* x, __m256i in, int m, Chain<C>& c,
                                                                       __m256 limit, __m256i lanes) noexcept {
    __m256 y = Full ? _mm256_loadu_ps(x) : _mm256_maskload_ps(x, in);
    for (int s = 0; s < C; ++s) {
        std::int32_t const p = c.position[s];
        int const room = c.length[s] - p;   // samples before the ring's end, at least 1
        float* const ring = c.ring[s];
        __m256 out, v;
        if (room > m) {
            float* const r = ring + p;
            allPassEight(y, Full ? _mm256_loadu_ps(r) : _mm256_maskload_ps(r, in), c.gain[s], limit, out, v);
            if (Full) _mm256_storeu_ps(r, v);
            else _mm256_maskstore_ps(r, in, v);
            c.position[s] = p + m;
        } else {
            // Lanes [0, room) at the ring's end, lanes [room, m) at its start (none when room is m).
            int const wrapped = m - room;
            __m256i const head = _mm256_cmpgt_epi32(_mm256_set1_epi32(room), lanes);
            __m256i const start = _mm256_cmpgt_epi32(_mm256_set1_epi32(wrapped), lanes);
            __m256i const back = _mm256_sub_epi32(lanes, _mm256_set1_epi32(room));
            __m256i const forth = _mm256_add_epi32(lanes, _mm256_set1_epi32(room));
            __m256 const fromStart = _mm256_permutevar8x32_ps(_mm256_maskload_ps(ring, start), back);
            __m256 const old = _mm256_blendv_ps(fromStart, _mm256_maskload_ps(ring + p, head), _mm256_castsi256_ps(head));
            allPassEight(y, old, c.gain[s], limit, out, v);
            _mm256_maskstore_ps(ring + p, head, v);
            _mm256_maskstore_ps(ring, start, _mm256_permutevar8x32_ps(v, forth));
            c.position[s] = wrapped;
        }
        y = out;
    }
    if (Full) _mm256_storeu_ps(x, y);
    else _mm256_maskstore_ps(x, in, y);
}

template <int C>
__attribute__((target("avx2"))) void chainVectors(float* __restrict x, int n, AllPassStage* stages,
                                                  float tiny) noexcept {
    Chain<C> c;
    for (int s = 0; s < C; ++s) {
        c.ring[s] = stages[s].ring;
        c.position[s] = stages[s].position;
        c.length[s] = stages[s].length;
        c.gain[s] = _mm256_set1_ps(stages[s].gain);
    }
    __m256 const limit = _mm256_set1_ps(tiny);
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int t = 0;
    for (; t + 8 <= n; t += 8) chainVector<true>(x + t, _mm256_set1_epi32(-1), 8, c, limit, lanes);
    if (t < n) {
        __m256i const in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - t), lanes);
        chainVector<false>(x + t, in, n - t, c, limit, lanes);
    }
    for (int s = 0; s < C; ++s) stages[s].position = c.position[s];
}

} // namespace

// Eight samples at a time through every stage, where every ring holds at least a vector; else
// stage after stage.
__attribute__((target("avx2"))) void allPassChainEight(float* __restrict x, int n, AllPassStage* stages, int count,
                                                       float tiny) noexcept {
    bool vectors = count >= 1 && count <= 4;
    for (int s = 0; s < count; ++s) vectors = vectors && stages[s].length >= 8;
    switch (vectors ? count : 0) {
    case 1: chainVectors<1>(x, n, stages, tiny); break;
    case 2: chainVectors<2>(x, n, stages, tiny); break;
    case 3: chainVectors<3>(x, n, stages, tiny); break;
    case 4: chainVectors<4>(x, n, stages, tiny); break;
    default:
        for (int k = 0; k < count; ++k) {
            AllPassStage& a = stages[k];
            allPassSpanEight(x, n, a.ring, a.position, a.length, a.gain, tiny);
        }
        break;
    }
}

namespace {

template <bool Masked>
__attribute__((target("avx2"))) inline __m256 loadEight(float const* at, __m256i in) noexcept {
    if constexpr (Masked) return _mm256_maskload_ps(at, in);
    else return _mm256_loadu_ps(at);
}

// Eight samples of a tap read: `tapReadRuns`'s expressions lane by lane, in its order.
template <bool Masked>
__attribute__((target("avx2"))) inline __m256 tapEight(float const* r, __m256 const (&c)[4], __m256 g, __m256 o,
                                                       __m256i in) noexcept {
    __m256 sum = _mm256_add_ps(_mm256_mul_ps(c[1], loadEight<Masked>(r, in)), _mm256_mul_ps(c[0], loadEight<Masked>(r + 1, in)));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(c[2], loadEight<Masked>(r - 1, in)));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(c[3], loadEight<Masked>(r - 2, in)));
    return _mm256_add_ps(o, _mm256_mul_ps(g, sum));
}

// `tapReadRuns` with each run eight samples at a time and its last few in one masked step, over R
// rings of one length read at the same positions (their runs end at the same samples).
template <bool Fresh, int R>
__attribute__((target("avx2"), always_inline)) inline void tapReadVectors(float const* const (&rings)[R], unsigned mask, unsigned base,
                                                    float const (&c)[4], float g, float* const (&outs)[R],
                                                    int n) noexcept {
    __m256 const w[4] = {_mm256_set1_ps(c[0]), _mm256_set1_ps(c[1]), _mm256_set1_ps(c[2]), _mm256_set1_ps(c[3])};
    __m256 const gain = _mm256_set1_ps(g);
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The usual block: whole vectors, its reads clear of the ring's ends.
    if (unsigned const p = base & mask; (n & 7) == 0 && p >= 2u && n <= static_cast<int>(mask - p)) {
        for (int j = 0; j < n; j += 8) {
            for (int k = 0; k < R; ++k) {
                float* o = outs[k] + j;
                __m256 const before = Fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(o);
                _mm256_storeu_ps(o, tapEight<false>(rings[k] + p + j, w, gain, before, lanes));
            }
        }
        return;
    }
    int i = 0;
    while (i < n) {
        unsigned const p = (base + static_cast<unsigned>(i)) & mask;
        int const run = p >= 2u ? std::min(n - i, static_cast<int>(mask - p)) : 0;   // p + 1 <= mask
        if (run <= 0) {
            for (int k = 0; k < R; ++k) {
                if (Fresh) outs[k][i] = 0.0f;
                tapReadPlain(rings[k], mask, base + static_cast<unsigned>(i), c, g, outs[k] + i, 1);
            }
            ++i;
            continue;
        }
        int j = 0;
        __m256i const all = _mm256_set1_epi32(-1);
        for (; j + 8 <= run; j += 8) {
            for (int k = 0; k < R; ++k) {
                float const* r = rings[k] + p;
                float* o = outs[k] + i;
                __m256 const before = Fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(o + j);
                _mm256_storeu_ps(o + j, tapEight<false>(r + j, w, gain, before, all));
            }
        }
        if (j < run) {
            __m256i const in = _mm256_cmpgt_epi32(_mm256_set1_epi32(run - j), lanes);
            for (int k = 0; k < R; ++k) {
                float const* r = rings[k] + p;
                float* o = outs[k] + i;
                __m256 const before = Fresh ? _mm256_setzero_ps() : _mm256_maskload_ps(o + j, in);
                _mm256_maskstore_ps(o + j, in, tapEight<true>(r + j, w, gain, before, in));
            }
        }
        i += run;
    }
}

} // namespace

__attribute__((target("avx2"))) void tapReadEight(float const* ring, unsigned mask, unsigned base,
                                                  float const (&c)[4], float g, float* __restrict out,
                                                  int n) noexcept {
    tapReadVectors<false, 1>({ring}, mask, base, c, g, {out}, n);
}

__attribute__((target("avx2"))) void tapReadFreshEight(float const* ring, unsigned mask, unsigned base,
                                                       float const (&c)[4], float g, float* __restrict out,
                                                       int n) noexcept {
    tapReadVectors<true, 1>({ring}, mask, base, c, g, {out}, n);
}

__attribute__((target("avx2"))) void tapReadFreshPairEight(float const* ringA, float const* ringB, unsigned mask,
                                                           unsigned base, float const (&c)[4], float g,
                                                           float* __restrict outA, float* __restrict outB,
                                                           int n) noexcept {
    tapReadVectors<true, 2>({ringA, ringB}, mask, base, c, g, {outA, outB}, n);
}

__attribute__((target("avx2"))) void tapReadFreshPairsEight(float const* ringA, float const* ringB, unsigned mask,
                                                            unsigned write, TapPairSet const& taps, float* outs,
                                                            std::size_t stride, int n) noexcept {
    for (int t = 0; t < taps.count; ++t) {
        auto const& w = taps.weights[t];
        float const c[4] = {w[0], w[1], w[2], w[3]};
        float* const out = outs + 2 * static_cast<std::size_t>(t) * stride;
        tapReadVectors<true, 2>({ringA, ringB}, mask, write - static_cast<unsigned>(taps.delay[t]), c, taps.gain[t],
                                {out, out + stride}, n);
    }
}

namespace {

// One vector of samples: every band's products and sums in `bandMix`'s order.
template <bool Masked>
__attribute__((target("avx2"), always_inline)) inline void mixVector(float const* const* left,
                                                                     float const* const* right, float const* same,
                                                                     float const* cross, int bands, float* outL,
                                                                     float* outR, int i, __m256i in) noexcept {
    __m256 l = _mm256_setzero_ps(), r = _mm256_setzero_ps();
    for (int k = 0; k < bands; ++k) {
        __m256 const a = _mm256_set1_ps(same[k]);
        __m256 const b = _mm256_set1_ps(cross[k]);
        __m256 const lb = Masked ? _mm256_maskload_ps(left[k] + i, in) : _mm256_loadu_ps(left[k] + i);
        __m256 const rb = Masked ? _mm256_maskload_ps(right[k] + i, in) : _mm256_loadu_ps(right[k] + i);
        l = _mm256_add_ps(l, _mm256_add_ps(_mm256_mul_ps(a, lb), _mm256_mul_ps(b, rb)));
        r = _mm256_add_ps(r, _mm256_add_ps(_mm256_mul_ps(b, lb), _mm256_mul_ps(a, rb)));
    }
    if (Masked) {
        _mm256_maskstore_ps(outL + i, in, l);
        _mm256_maskstore_ps(outR + i, in, r);
    } else {
        _mm256_storeu_ps(outL + i, l);
        _mm256_storeu_ps(outR + i, r);
    }
}

} // namespace

__attribute__((target("avx2"))) void bandMixEight(float const* const* left, float const* const* right,
                                                  float const* same, float const* cross, int bands, float* outL,
                                                  float* outR, int n) noexcept {
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i + 8 <= n; i += 8) mixVector<false>(left, right, same, cross, bands, outL, outR, i, lanes);
    if (i < n) {
        __m256i const in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
        mixVector<true>(left, right, same, cross, bands, outL, outR, i, in);
    }
}

} // namespace qv::rvb
