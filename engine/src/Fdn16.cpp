#include "qv/engine/Fdn16.h"

#include "QuadTranspose.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qv::rvb {

namespace {

constexpr float kTinyState = 1e-30f;

// Unscaled 16-point Sylvester Hadamard transform in natural order,
// H[i][j] = (-1)^popcount(i & j), as four butterfly passes. On vectors, each lane is one
// sample's transform.
template <typename T>
[[gnu::always_inline]] inline void hadamard16(T* x) noexcept {
    for (int j = 0; j < 8; ++j) {
        T const a = x[j];
        T const b = x[j + 8];
        x[j] = a + b;
        x[j + 8] = a - b;
    }
    for (int base = 0; base < 16; base += 8) {
        for (int j = base; j < base + 4; ++j) {
            T const a = x[j];
            T const b = x[j + 4];
            x[j] = a + b;
            x[j + 4] = a - b;
        }
    }
    for (int base = 0; base < 16; base += 4) {
        for (int j = base; j < base + 2; ++j) {
            T const a = x[j];
            T const b = x[j + 2];
            x[j] = a + b;
            x[j + 2] = a - b;
        }
    }
    for (int j = 0; j < 16; j += 2) {
        T const a = x[j];
        T const b = x[j + 1];
        x[j] = a + b;
        x[j + 1] = a - b;
    }
}

using V4 = float __attribute__((vector_size(16)));

// What the stateless parts of a span read.
struct Fdn16Mix {
    float const* outL;
    float const* outR;
    float const* gain;
    float const* sign;
};

V4 load4(float const* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, V4 v) noexcept { std::memcpy(p, &v, sizeof v); }

constexpr int kSpan = 128;
using V8 = float __attribute__((vector_size(32)));

// Unaligned vector access in either width (a packed struct has alignment 1 in every compiler),
// without functions passing or returning wide vectors by value (whose calling convention depends
// on the instruction set).
template <class V>
struct __attribute__((packed, may_alias)) Unaligned {
    V v;
};

template <class V>
[[gnu::always_inline]] inline Unaligned<V> const* at(float const* p) noexcept {
    return reinterpret_cast<Unaligned<V> const*>(p);
}

template <class V>
[[gnu::always_inline]] inline Unaligned<V>* at(float* p) noexcept {
    return reinterpret_cast<Unaligned<V>*>(p);
}

// The stateless parts of a span run samples side by side in the lanes of V, each lane computing
// `step`'s expressions. The two outputs for samples [0, n), each sum over the lines in order:
template <class V>
[[gnu::always_inline]] inline void sumOutputs(float const* const* byLine, Fdn16Mix const& m, float* outLeft,
                                              float* outRight, int n) noexcept {
    constexpr int L = sizeof(V) / sizeof(float);
    int t = 0;
    // Two vectors of samples per step: four independent chains of sums overlap.
    for (; t + 2 * L <= n; t += 2 * L) {
        V left{}, right{}, left2{}, right2{};
        for (int i = 0; i < Fdn16::kLines; ++i) {
            V const y = at<V>(byLine[i] + t)->v;
            V const y2 = at<V>(byLine[i] + t + L)->v;
            left = left + (m.outL[i] - V{}) * y;
            right = right + (m.outR[i] - V{}) * y;
            left2 = left2 + (m.outL[i] - V{}) * y2;
            right2 = right2 + (m.outR[i] - V{}) * y2;
        }
        at<V>(outLeft + t)->v = left;
        at<V>(outRight + t)->v = right;
        at<V>(outLeft + t + L)->v = left2;
        at<V>(outRight + t + L)->v = right2;
    }
    for (; t + L <= n; t += L) {
        V left{}, right{};
        for (int i = 0; i < Fdn16::kLines; ++i) {
            V const y = at<V>(byLine[i] + t)->v;
            left = left + (m.outL[i] - V{}) * y;
            right = right + (m.outR[i] - V{}) * y;
        }
        at<V>(outLeft + t)->v = left;
        at<V>(outRight + t)->v = right;
    }
    for (; t < n; ++t) {
        float left = 0.0f, right = 0.0f;
        for (int i = 0; i < Fdn16::kLines; ++i) {
            left += m.outL[i] * byLine[i][t];
            right += m.outR[i] * byLine[i][t];
        }
        outLeft[t] = left;
        outRight[t] = right;
    }
}

// The injections of a span, each stream with the line it reaches, in `step`'s order of sums.
struct Fdn16Inject {
    int count;
    std::int32_t const* line;
    float const* const* from;
};

// The lines the designs inject into (mid, side of pair k), known when compiling so that the
// injections' sums stay in registers.
constexpr std::int32_t kUsualMid[Fdn16::kMaxPairs] = {3, 7, 9, 13};
constexpr std::int32_t kUsualSide[Fdn16::kMaxPairs] = {6, 11, 12, 14};
constexpr int kAnyLines = -1;

// The rows to write for samples [0, padded), a whole number of vectors: gains, Hadamard mixing,
// injections and row scaling, row i into line 5i mod 16. The injection streams are read for
// samples [0, padded) too; with Pairs >= 0 they are that many pairs into the usual lines, else
// any lines. rows[p] may be byLine[p]: each vector step reads all lines before it writes.
template <class V, int Pairs>
[[gnu::always_inline]] inline void mixRows(float const* const* byLine, Fdn16Inject const& inject,
                                           float* const* rows, Fdn16Mix const& m, int padded) noexcept {
    constexpr int L = sizeof(V) / sizeof(float);
    // x - 0 is x for every x (also -0), so these are exact broadcasts.
    V gain[Fdn16::kLines], scale[Fdn16::kLines];
    for (int i = 0; i < Fdn16::kLines; ++i) {
        gain[i] = m.gain[i] - V{};
        scale[i] = 0.25f * m.sign[i] - V{};
    }
    for (int t = 0; t < padded; t += L) {
        V w[Fdn16::kLines], h[Fdn16::kLines];
        for (int i = 0; i < Fdn16::kLines; ++i) w[i] = gain[i] * at<V>(byLine[i] + t)->v;
        hadamard16(w);
        // Each line's injections summed from zero, as `step` does.
        for (int i = 0; i < Fdn16::kLines; ++i) h[i] = V{};
        if constexpr (Pairs == kAnyLines) {
            for (int k = 0; k < inject.count; ++k) h[inject.line[k]] += at<V>(inject.from[k] + t)->v;
        } else {
            for (int k = 0; k < Pairs; ++k) {
                h[kUsualMid[k]] += at<V>(inject.from[2 * k] + t)->v;
                h[kUsualSide[k]] += at<V>(inject.from[2 * k + 1] + t)->v;
            }
        }
        hadamard16(h);
        for (int i = 0; i < Fdn16::kLines; ++i) {
            int const p = (5 * i) % Fdn16::kLines;
            at<V>(rows[p] + t)->v = scale[i] * w[i] + 0.25f * h[p];
        }
    }
}

void sumOutputsFour(float const* const* byLine, Fdn16Mix const& m, float* outLeft, float* outRight, int n) noexcept {
    sumOutputs<V4>(byLine, m, outLeft, outRight, n);
}

__attribute__((target("avx2"))) void sumOutputsEight(float const* const* byLine, Fdn16Mix const& m, float* outLeft,
                                                     float* outRight, int n) noexcept {
    sumOutputs<V8>(byLine, m, outLeft, outRight, n);
}

// `usualPairs`: the count of pairs when they go into the usual lines, else kAnyLines.
void mixRowsFour(float const* const* byLine, Fdn16Inject const& inject, int usualPairs, float* const* rows,
                 Fdn16Mix const& m, int padded) noexcept {
    switch (usualPairs) {
    case 0: mixRows<V4, 0>(byLine, inject, rows, m, padded); break;
    case 1: mixRows<V4, 1>(byLine, inject, rows, m, padded); break;
    case 2: mixRows<V4, 2>(byLine, inject, rows, m, padded); break;
    case 3: mixRows<V4, 3>(byLine, inject, rows, m, padded); break;
    case 4: mixRows<V4, 4>(byLine, inject, rows, m, padded); break;
    default: mixRows<V4, kAnyLines>(byLine, inject, rows, m, padded); break;
    }
}

__attribute__((target("avx2"))) void mixRowsEight(float const* const* byLine, Fdn16Inject const& inject,
                                                  int usualPairs, float* const* rows, Fdn16Mix const& m,
                                                  int padded) noexcept {
    switch (usualPairs) {
    case 0: mixRows<V8, 0>(byLine, inject, rows, m, padded); break;
    case 1: mixRows<V8, 1>(byLine, inject, rows, m, padded); break;
    case 2: mixRows<V8, 2>(byLine, inject, rows, m, padded); break;
    case 3: mixRows<V8, 3>(byLine, inject, rows, m, padded); break;
    case 4: mixRows<V8, 4>(byLine, inject, rows, m, padded); break;
    default: mixRows<V8, kAnyLines>(byLine, inject, rows, m, padded); break;
    }
}

// Each section's coefficients and states for the 16 lines, per stage.
struct SectionRows {
    float const* direct[Fdn16::kMaxStages];
    float const* out[Fdn16::kMaxStages];
    float const* in[Fdn16::kMaxStages];
    float const* feed[Fdn16::kMaxStages];
    float* state[Fdn16::kMaxStages];
};

// The sections over a span in eight-wide vectors of eight lines at one sample: four samples of
// lines h..h+3 and of lines h+4..h+7 are turned at once (each shuffle within a 128-bit half), run
// through the S sections one after the other with `step`'s products and sums, and turned back;
// a last partial group runs sample by sample. Both halves of the lines (h = 0 and 8) advance in
// the same loop, so that their independent recursions overlap.
template <int S>
__attribute__((target("avx2"))) void sectionsEight(float* const* byLine, SectionRows const& r, int n) noexcept {
    int const whole = n & ~3;
    constexpr int kHalves = Fdn16::kLines / 8;
    V8 d[kHalves][S], o[kHalves][S], in[kHalves][S], fb[kHalves][S], q[kHalves][S];
    for (int g = 0; g < kHalves; ++g) {
        for (int s = 0; s < S; ++s) {
            d[g][s] = at<V8>(r.direct[s] + 8 * g)->v;
            o[g][s] = at<V8>(r.out[s] + 8 * g)->v;
            in[g][s] = at<V8>(r.in[s] + 8 * g)->v;
            fb[g][s] = at<V8>(r.feed[s] + 8 * g)->v;
            q[g][s] = at<V8>(r.state[s] + 8 * g)->v;
        }
    }
    // y through half g's sections, in place (a lambda would not take this function's target).
#define QV_FDN_SECTIONS(g, y)                                            \
    for (int s = 0; s < S; ++s) {                                        \
        V8 const x = y;                                                  \
        y = d[g][s] * x + o[g][s] * q[g][s];                             \
        q[g][s] = in[g][s] * x + fb[g][s] * q[g][s];                     \
    }
    for (int t = 0; t < whole; t += 4) {
        V8 m[kHalves][4];
        for (int g = 0; g < kHalves; ++g) {
            int const h = 8 * g;
            for (int k = 0; k < 4; ++k) {
                m[g][k] = __builtin_shufflevector(at<V4>(byLine[h + k] + t)->v, at<V4>(byLine[h + 4 + k] + t)->v, 0, 1,
                                                  2, 3, 4, 5, 6, 7);
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int g = 0; g < kHalves; ++g) quad::transposeHalves(m[g]);
            if (pass == 1) break;
            // m[g][i]: the eight lines of half g at sample t + i.
            for (int i = 0; i < 4; ++i) {
                for (int g = 0; g < kHalves; ++g) {
                    QV_FDN_SECTIONS(g, m[g][i])
                }
            }
        }
        for (int g = 0; g < kHalves; ++g) {
            int const h = 8 * g;
            for (int k = 0; k < 4; ++k) {
                at<V4>(byLine[h + k] + t)->v = __builtin_shufflevector(m[g][k], m[g][k], 0, 1, 2, 3);
                at<V4>(byLine[h + 4 + k] + t)->v = __builtin_shufflevector(m[g][k], m[g][k], 4, 5, 6, 7);
            }
        }
    }
    for (int t = whole; t < n; ++t) {
        for (int g = 0; g < kHalves; ++g) {
            int const h = 8 * g;
            V8 y;
            for (int l = 0; l < 8; ++l) y[l] = byLine[h + l][t];
            QV_FDN_SECTIONS(g, y)
            for (int l = 0; l < 8; ++l) byLine[h + l][t] = y[l];
        }
    }
    for (int g = 0; g < kHalves; ++g) {
        for (int s = 0; s < S; ++s) at<V8>(r.state[s] + 8 * g)->v = q[g][s];
    }
#undef QV_FDN_SECTIONS
}

} // namespace

Fdn16::Fdn16() {
    for (int i = 0; i < kLines; ++i) permutation_[i] = (5 * i) % kLines;
}

Fdn16::~Fdn16() = default;

void Fdn16::prepare(int capacity) {
    capacity = std::max(capacity, 1);
    auto fresh = std::make_unique<float[]>(static_cast<std::size_t>(kLines) * capacity);
    arena_ = std::move(fresh);
    capacity_ = capacity;
    for (int i = 0; i < kLines; ++i) line_[i] = arena_.get() + static_cast<std::size_t>(i) * capacity;
}

bool Fdn16::fits(Fdn16Coefs const& coefs, int capacity) noexcept {
    for (int i = 0; i < kLines; ++i) {
        if (coefs.delay[i] < 1 || coefs.delay[i] > capacity) return false;
    }
    if (coefs.stages < 0 || coefs.stages > kMaxStages) return false;
    for (int k = 0; k < 4; ++k) {
        if (coefs.injectMid[k] < 0 || coefs.injectMid[k] >= kLines) return false;
        if (coefs.injectSide[k] < 0 || coefs.injectSide[k] >= kLines) return false;
    }
    return true;
}

void Fdn16::copyDesign(Fdn16Coefs const& coefs) noexcept {
    delays_ = coefs.delay;
    shortest_ = *std::min_element(delays_.begin(), delays_.end());
    stages_ = coefs.stages;
    rampTargetStages_ = coefs.stages;
    sign_ = coefs.sign;
    gain_ = coefs.gain;
    outL_ = coefs.outL;
    outR_ = coefs.outR;
    sec_[kDirect] = coefs.secDirect;
    sec_[kOut] = coefs.secOut;
    sec_[kIn] = coefs.secIn;
    sec_[kFeed] = coefs.secFeed;
    injectMid_ = coefs.injectMid;
    injectSide_ = coefs.injectSide;
    usualLines_ = std::equal(injectMid_.begin(), injectMid_.end(), kUsualMid)
                  && std::equal(injectSide_.begin(), injectSide_.end(), kUsualSide);
    for (int k = 0; k < kMaxPairs; ++k) {
        injectLines_[2 * k] = injectMid_[k];
        injectLines_[2 * k + 1] = injectSide_[k];
    }
    for (int i = 0; i < kLines; ++i) permutation_[i] = (5 * i) % kLines;
}

bool Fdn16::load(Fdn16Coefs const& coefs) noexcept {
    if (!fits(coefs, capacity_)) return false;
    copyDesign(coefs);
    clear();
    return true;
}

bool Fdn16::loadOnZeroArena(Fdn16Coefs const& coefs) noexcept {
    if (!fits(coefs, capacity_)) return false;
    copyDesign(coefs);
    positions_.fill(0);
    zeroStatesFrom(0);
    rampLeft_ = 0;
    return true;
}

void Fdn16::clear() noexcept {
    rampLeft_ = 0;
    positions_.fill(0);
    for (int i = 0; i < kLines; ++i) std::fill_n(line_[i], delays_[i], 0.0f);
    zeroStatesFrom(0);
}

void Fdn16::finishRamp() noexcept {
    if (rampLeft_ < 1) return;
    rampLeft_ = 1;
    rampStep();
}

void Fdn16::zeroStatesFrom(int firstSection) noexcept {
    for (int s = std::max(firstSection, 0); s < kMaxStages; ++s) state_[s].fill(0.0f);
}

void Fdn16::step(float const* pairs, int count, float& outLeft, float& outRight) noexcept {
    if (rampLeft_ > 0) rampStep();

    alignas(16) float y[kLines];
    for (int i = 0; i < kLines; ++i) y[i] = line_[i][positions_[i]];

    if (monitorEnabled) {
        float m = 0.0f;
        for (int i = 0; i < kLines; ++i) m = std::max(m, std::fabs(y[i]));
        if (monitorThreshold > m) ++quietCount;
        else quietCount = 0;
    }

    float left = 0.0f;
    float right = 0.0f;
    for (int i = 0; i < kLines; ++i) {
        left += outL_[i] * y[i];
        right += outR_[i] * y[i];
    }
    outLeft = left;
    outRight = right;

    // The outputs above are taken before the attenuation: the sections and gains shape only
    // the recirculating signal.
    for (int s = 0; s < stages_; ++s) {
        Lines const& d = sec_[kDirect][s];
        Lines const& o = sec_[kOut][s];
        Lines const& in = sec_[kIn][s];
        Lines const& fb = sec_[kFeed][s];
        Lines& q = state_[s];
        for (int i = 0; i < kLines; ++i) {
            float const x = y[i];
            y[i] = d[i] * x + o[i] * q[i];
            q[i] = in[i] * x + fb[i] * q[i];
        }
    }

    alignas(16) float w[kLines];
    for (int i = 0; i < kLines; ++i) w[i] = gain_[i] * y[i];
    hadamard16(w);

    alignas(16) float h[kLines] = {};
    for (int k = 0; k < count; ++k) {
        h[injectMid_[k]] += pairs[2 * k];
        h[injectSide_[k]] += pairs[2 * k + 1];
    }
    hadamard16(h);

    for (int i = 0; i < kLines; ++i) {
        int const p = permutation_[i];
        line_[p][positions_[p]] = 0.25f * sign_[i] * w[i] + 0.25f * h[p];
    }
    for (int i = 0; i < kLines; ++i) {
        int const next = positions_[i] + 1;
        positions_[i] = next == delays_[i] ? 0 : next;
    }
}

void Fdn16::run(float const* const* inject, int count, float* outLeft, float* outRight, int n) noexcept {
    if (n > 0 && n <= kSpan && rampLeft_ <= 0 && shortest_ >= n) {
        runSpan(inject, count, outLeft, outRight, n);   // the usual block: one span
        return;
    }
    int done = 0;
    while (done < n) {
        int const len = std::min(n - done, kSpan);
        float const* at[2 * kMaxPairs];
        for (int k = 0; k < 2 * count; ++k) at[k] = inject[k] + done;
        if (rampLeft_ > 0 || shortest_ < len) {
            for (int t = 0; t < len; ++t) {
                float pairs[2 * kMaxPairs];
                for (int k = 0; k < 2 * count; ++k) pairs[k] = at[k][t];
                step(pairs, count, outLeft[done + t], outRight[done + t]);
            }
        } else {
            runSpan(at, count, outLeft + done, outRight + done, len);
        }
        done += len;
    }
}

void Fdn16::runSpan(float const* const* injectBy, int count, float* outLeft, float* outRight, int n) noexcept {
    // byLine[i][t]: line i's output at sample t. A span reads and then rewrites the same n
    // samples of every line, so where they do not wrap around the line's end and n is a whole
    // number of vectors, the span works on them in the line itself; else on a copy, padded with
    // zeros to a whole number of vectors, which goes back into the line at the end.
    int const padded = (n + 7) & ~7;
    bool const inLines = n == padded;
    alignas(32) float copies[kLines][kSpan];
    float* byLine[kLines];
    // The lines whose n samples wrap around their end (all lines when n is not a whole number of
    // vectors) work on copies.
    std::uint32_t copied = 0;
    for (int i = 0; i < kLines; ++i) copied |= (delays_[i] - positions_[i] < n ? 1u : 0u) << i;
    if (!inLines) copied = (1u << kLines) - 1u;
    for (int i = 0; i < kLines; ++i) byLine[i] = line_[i] + positions_[i];
    for (std::uint32_t left = copied; left != 0; left &= left - 1u) {
        int const i = std::countr_zero(left);
        int const first = std::min(n, delays_[i] - positions_[i]);
        byLine[i] = copies[i];
        std::copy_n(line_[i] + positions_[i], first, copies[i]);
        std::copy_n(line_[i], n - first, copies[i] + first);
        std::fill(copies[i] + n, copies[i] + padded, 0.0f);
    }

    if (monitorEnabled) {
        // Each sample's maximum runs over the lines in order, as in `step`.
        alignas(32) float peak[kSpan];
        std::fill_n(peak, n, 0.0f);
        for (int i = 0; i < kLines; ++i) {
            for (int t = 0; t < n; ++t) peak[t] = std::max(peak[t], std::fabs(byLine[i][t]));
        }
        for (int t = 0; t < n; ++t) {
            if (monitorThreshold > peak[t]) ++quietCount;
            else quietCount = 0;
        }
    }

    // The outputs are taken before the attenuation, the rows after it.
    Fdn16Mix const mix{outL_.data(), outR_.data(), gain_.data(), sign_.data()};
    if (kernel_ == WaveKernel::eight) sumOutputsEight(byLine, mix, outLeft, outRight, n);
    else sumOutputsFour(byLine, mix, outLeft, outRight, n);

    // The sections are the only recursion within a span. Four lines at a time, four samples are
    // turned into four per-sample vectors, run through the sections one after the other with
    // `step`'s products and sums, and turned back; a last partial group runs sample by sample.
    int const whole = n & ~3;
    // The stage count as a constant, so that the sections' loop unrolls and their states stay in
    // registers.
    auto runSections = [&]<int S>(std::integral_constant<int, S>) {
        for (int g = 0; g < kLines; g += 4) {
            V4 d[S], o[S], in[S], fb[S], q[S];
            for (int s = 0; s < S; ++s) {
                d[s] = load4(&sec_[kDirect][s][g]);
                o[s] = load4(&sec_[kOut][s][g]);
                in[s] = load4(&sec_[kIn][s][g]);
                fb[s] = load4(&sec_[kFeed][s][g]);
                q[s] = load4(&state_[s][g]);
            }
            auto sections = [&](V4 y) {
                for (int s = 0; s < S; ++s) {
                    V4 const x = y;
                    y = d[s] * x + o[s] * q[s];
                    q[s] = in[s] * x + fb[s] * q[s];
                }
                return y;
            };
            float* const r0 = byLine[g];
            float* const r1 = byLine[g + 1];
            float* const r2 = byLine[g + 2];
            float* const r3 = byLine[g + 3];
            for (int t = 0; t < whole; t += 4) {
                V4 c[4] = {load4(r0 + t), load4(r1 + t), load4(r2 + t), load4(r3 + t)};
                quad::transpose(c);
                for (V4& y : c) y = sections(y);
                quad::transpose(c);
                store4(r0 + t, c[0]);
                store4(r1 + t, c[1]);
                store4(r2 + t, c[2]);
                store4(r3 + t, c[3]);
            }
            for (int t = whole; t < n; ++t) {
                V4 const y = sections(V4{r0[t], r1[t], r2[t], r3[t]});
                r0[t] = y[0];
                r1[t] = y[1];
                r2[t] = y[2];
                r3[t] = y[3];
            }
            for (int s = 0; s < S; ++s) store4(&state_[s][g], q[s]);
        }
    };
    static_assert(kMaxStages == 4);
    if (kernel_ == WaveKernel::eight && stages_ > 0) {
        SectionRows rows;
        for (int s = 0; s < stages_; ++s) {
            rows.direct[s] = sec_[kDirect][s].data();
            rows.out[s] = sec_[kOut][s].data();
            rows.in[s] = sec_[kIn][s].data();
            rows.feed[s] = sec_[kFeed][s].data();
            rows.state[s] = state_[s].data();
        }
        switch (stages_) {
        case 1: sectionsEight<1>(byLine, rows, n); break;
        case 2: sectionsEight<2>(byLine, rows, n); break;
        case 3: sectionsEight<3>(byLine, rows, n); break;
        default: sectionsEight<4>(byLine, rows, n); break;
        }
    } else switch (stages_) {
    case 1: runSections(std::integral_constant<int, 1>{}); break;
    case 2: runSections(std::integral_constant<int, 2>{}); break;
    case 3: runSections(std::integral_constant<int, 3>{}); break;
    case 4: runSections(std::integral_constant<int, 4>{}); break;
    default: break;
    }

    // Row i goes where line i's samples were read. The injections are read in place up to the last
    // whole vector; a last partial one reads them from zero-padded copies.
    Fdn16Inject inject{2 * count, injectLines_.data(), injectBy};
    auto mixRowsOf = kernel_ == WaveKernel::eight ? mixRowsEight : mixRowsFour;
    int const whole8 = n & ~7;
    int const usualPairs = usualLines_ ? count : kAnyLines;
    mixRowsOf(byLine, inject, usualPairs, byLine, mix, whole8);
    if (whole8 < padded) {
        alignas(32) float tails[2 * kMaxPairs][8] = {};
        float const* tailFrom[2 * kMaxPairs];
        for (int k = 0; k < 2 * count; ++k) {
            std::copy(injectBy[k] + whole8, injectBy[k] + n, tails[k]);
            tailFrom[k] = tails[k];
        }
        inject.from = tailFrom;
        float* tailBy[kLines];
        for (int i = 0; i < kLines; ++i) tailBy[i] = byLine[i] + whole8;
        mixRowsOf(tailBy, inject, usualPairs, tailBy, mix, padded - whole8);
    }

    for (std::uint32_t left = copied; left != 0; left &= left - 1u) {
        int const i = std::countr_zero(left);
        int const first = std::min(n, delays_[i] - positions_[i]);
        std::copy_n(copies[i], first, line_[i] + positions_[i]);
        std::copy_n(copies[i] + first, n - first, line_[i]);
    }
    for (int i = 0; i < kLines; ++i) {
        int const next = positions_[i] + n;
        positions_[i] = next >= delays_[i] ? next - delays_[i] : next;
    }
}

void Fdn16::rampStep() noexcept {
    rampLeft_ -= 1;
    if (rampLeft_ == 0) {
        gain_ = gainTo_;
        sec_ = secTo_;
        zeroStatesFrom(rampTargetStages_);
        stages_ = rampTargetStages_;
        return;
    }
    float const e = static_cast<float>(rampLength_ - rampLeft_) / static_cast<float>(rampLength_);
    float const keep = 1.0f - e;
    for (int i = 0; i < kLines; ++i) gain_[i] = gainFrom_[i] * keep + gainTo_[i] * e;
    for (int c = 0; c < kCoefs; ++c) {
        for (int s = 0; s < stages_; ++s) {
            for (int i = 0; i < kLines; ++i) {
                sec_[c][s][i] = secFrom_[c][s][i] * keep + secTo_[c][s][i] * e;
            }
        }
    }
}

bool Fdn16::sameAttenuation(Fdn16Coefs const& coefs) const noexcept {
    bool const ramping = rampLeft_ >= 1;
    int const stages = ramping ? rampTargetStages_ : stages_;
    Lines const& gain = ramping ? gainTo_ : gain_;
    auto const& sec = ramping ? secTo_ : sec_;
    if (coefs.stages != stages) return false;
    for (int i = 0; i < kLines; ++i) {
        if (!(coefs.gain[i] == gain[i])) return false;
    }
    std::array<Sections const*, kCoefs> const given{&coefs.secDirect, &coefs.secOut, &coefs.secIn,
                                                    &coefs.secFeed};
    for (int c = 0; c < kCoefs; ++c) {
        for (int s = 0; s < kMaxStages; ++s) {
            for (int i = 0; i < kLines; ++i) {
                if (!((*given[c])[s][i] == sec[c][s][i])) return false;
            }
        }
    }
    return true;
}

bool Fdn16::setAttenuation(Fdn16Coefs const& coefs, bool anyDelays, int rampLength) noexcept {
    if (coefs.stages < 0 || coefs.stages > kMaxStages) return false;
    if (!anyDelays) {
        for (int i = 0; i < kLines; ++i) {
            if (coefs.delay[i] != delays_[i]) return false;
        }
    }
    std::array<Sections, kCoefs> const target{coefs.secDirect, coefs.secOut, coefs.secIn, coefs.secFeed};
    if (rampLength < 1) {
        gain_ = coefs.gain;
        sec_ = target;
        zeroStatesFrom(coefs.stages);
        stages_ = coefs.stages;
        rampTargetStages_ = coefs.stages;
        rampLeft_ = 0;
        return true;
    }
    // A ramp still running continues from where it is now.
    gainFrom_ = gain_;
    secFrom_ = sec_;
    gainTo_ = coefs.gain;
    secTo_ = target;
    rampTargetStages_ = coefs.stages;
    stages_ = std::max(stages_, coefs.stages);
    rampLength_ = rampLeft_ = rampLength;
    return true;
}

double Fdn16::storageEnergy() const noexcept {
    double sum = 0.0;
    for (int i = 0; i < kLines; ++i) {
        for (int k = 0; k < delays_[i]; ++k) {
            double const v = line_[i][k];
            sum += v * v;
        }
    }
    for (int s = 0; s < stages_; ++s) {
        for (int i = 0; i < kLines; ++i) {
            double const v = state_[s][i];
            sum += v * v;
        }
    }
    return sum;
}

void Fdn16::flushTinyStates() noexcept {
    // Written back whole (a NaN stays), so that the loop runs in vectors.
    for (auto& section : state_) {
        for (float& q : section) q = std::fabs(q) < kTinyState ? 0.0f : q;
    }
}

} // namespace qv::rvb
