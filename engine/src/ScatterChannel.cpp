/*
 * Adds one channel's feed onto out after taking it through an optional pre-delay ring and then
 * ScatterChannel::kSections all-pass sections, overwriting the feed on the way. scatterChannel
 * uses the AVX2 path when the kernel is WaveKernel::eight; otherwise it delays the feed and hands
 * each section to allPassSpan in turn. The AVX2 path walks the pre-delay and all section rings
 * together, in runs that stop at the nearest ring end. It handles eight samples per vector, takes
 * each run's remainder in one masked step, and writes the section positions back to the channel.
 */
#include "qv/engine/ScatterChannel.h"

#include "qv/engine/AllPassSpan.h"

#include <algorithm>

#include <immintrin.h>

namespace qv::rvb::room {

namespace {

// Section after section over the whole span: the reference form.
void scatterPlain(ScatterChannel& c, float* x, float* out, int n, float g, float tiny, WaveKernel k) noexcept {
    // A preLength of 0 means no pre-delay; the feed goes straight to the sections.
    if (c.preLength > 0) {
        // The delay swaps each sample with the ring's, in runs up to the ring's end.
        std::int32_t pos = c.prePosition;
        int done = 0;
        while (done < n) {
            // Each run ends at the ring's end: with preLength 100, position 90 and n 32, runs of
            // 10 and 22 leave the position at 22.
            int const run = std::min(n - done, static_cast<int>(c.preLength - pos));
            // Swapping makes a delay of preLength samples: x takes the sample stored one lap ago,
            // and the ring keeps the new one.
            std::swap_ranges(x + done, x + done + run, c.pre + pos);
            done += run;
            pos += run;
            if (pos == c.preLength) pos = 0;
        }
    }
    for (int s = 0; s < ScatterChannel::kSections; ++s) allPassSpan(x, n, c.rings[s], c.positions[s], c.lengths[s], g, tiny, k);
    // The sections' output is added to out, not written over it.
    for (int i = 0; i < n; ++i) out[i] += x[i];
}

template <bool Masked>
__attribute__((target("avx2"))) inline __m256 load8(float const* at, __m256i in) noexcept {
    if constexpr (Masked) return _mm256_maskload_ps(at, in);
    else return _mm256_loadu_ps(at);
}

template <bool Masked>
__attribute__((target("avx2"))) inline void store8(float* at, __m256i in, __m256 v) noexcept {
    if constexpr (Masked) _mm256_maskstore_ps(at, in, v);
    else _mm256_storeu_ps(at, v);
}

// Eight samples (the lanes of `in` when Masked) through the delay and the sections; pre and
// rings[s] point at this step's first sample in each ring.
template <bool Masked>
__attribute__((target("avx2"))) inline void scatterEight(float* x, float* out, float* pre, float* const (&rings)[4],
                                                         __m256 g, __m256 tiny, __m256i in) noexcept {
    __m256 v = load8<Masked>(x, in);
    // A null pre means the channel has no pre-delay for this step.
    if (pre) {
        __m256 const delayed = load8<Masked>(pre, in);
        store8<Masked>(pre, in, v);
        v = delayed;
    }
    for (float* ring : rings) {
        __m256 const old = load8<Masked>(ring, in);
        // w = v + g·old goes into the ring, and old - g·w is the section's output, fed to the next
        // section.
        __m256 w = _mm256_add_ps(v, _mm256_mul_ps(g, old));
        v = _mm256_sub_ps(old, _mm256_mul_ps(g, w));
        // Clearing the sign bit gives |w|; lanes with |w| below tiny store zero, while a NaN fails
        // the ordered compare and is stored as it is.
        __m256 const magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), w);
        w = _mm256_andnot_ps(_mm256_cmp_ps(magnitude, tiny, _CMP_LT_OQ), w);
        store8<Masked>(ring, in, w);
    }
    store8<Masked>(out, in, _mm256_add_ps(load8<Masked>(out, in), v));
}

__attribute__((target("avx2"))) void scatterEightRuns(ScatterChannel& c, float* x, float* out, int n, float g,
                                                      float tiny) noexcept {
    __m256 const gain = _mm256_set1_ps(g);
    __m256 const limit = _mm256_set1_ps(tiny);
    __m256i const lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::int32_t prePos = c.prePosition;
    std::int32_t pos[ScatterChannel::kSections];
    std::copy_n(c.positions, ScatterChannel::kSections, pos);
    int done = 0;
    while (done < n) {
        // Within a run no ring passes its end, so no sample written is read again.
        int run = n - done;
        // The run stops at the nearest end among all rings: ends 5, 12 and 40 samples away give a
        // run of 5, so no ring wraps inside a run.
        if (c.preLength > 0) run = std::min(run, static_cast<int>(c.preLength - prePos));
        for (int s = 0; s < ScatterChannel::kSections; ++s) run = std::min(run, static_cast<int>(c.lengths[s] - pos[s]));
        float* const pre = c.preLength > 0 ? c.pre + prePos : nullptr;
        float* rings[ScatterChannel::kSections];
        for (int s = 0; s < ScatterChannel::kSections; ++s) rings[s] = c.rings[s] + pos[s];
        int i = 0;
        for (; i + 8 <= run; i += 8) {
            float* const at[4] = {rings[0] + i, rings[1] + i, rings[2] + i, rings[3] + i};
            scatterEight<false>(x + done + i, out + done + i, pre ? pre + i : nullptr, at, gain, limit, lanes);
        }
        if (i < run) {
            // Lanes below run - i are on: with 3 samples left, lanes 0 to 2 are on.
            __m256i const in = _mm256_cmpgt_epi32(_mm256_set1_epi32(run - i), lanes);
            float* const at[4] = {rings[0] + i, rings[1] + i, rings[2] + i, rings[3] + i};
            scatterEight<true>(x + done + i, out + done + i, pre ? pre + i : nullptr, at, gain, limit, in);
        }
        done += run;
        if (c.preLength > 0) {
            prePos += run;
            if (prePos == c.preLength) prePos = 0;
        }
        for (int s = 0; s < ScatterChannel::kSections; ++s) {
            pos[s] += run;
            if (pos[s] == c.lengths[s]) pos[s] = 0;
        }
    }
    std::copy_n(pos, ScatterChannel::kSections, c.positions);
}

} // namespace

void scatterChannel(ScatterChannel& c, float* feed, float* out, int n, float g, float tiny, WaveKernel k) noexcept {
    // Only WaveKernel::eight takes the vector path; every other kernel value is passed on to the
    // plain path.
    if (k == WaveKernel::eight) scatterEightRuns(c, feed, out, n, g, tiny);
    else scatterPlain(c, feed, out, n, g, tiny, k);
}

} // namespace qv::rvb::room
