#include "qv/rvb/Fdn16.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::rvb {

namespace {

constexpr float kTinyState = 1e-30f;

// Unscaled 16-point Sylvester Hadamard transform in natural order,
// H[i][j] = (-1)^popcount(i & j), as four butterfly passes.
inline void hadamard16(float* x) noexcept {
    for (int j = 0; j < 8; ++j) {
        float const a = x[j];
        float const b = x[j + 8];
        x[j] = a + b;
        x[j + 8] = a - b;
    }
    for (int base = 0; base < 16; base += 8) {
        for (int j = base; j < base + 4; ++j) {
            float const a = x[j];
            float const b = x[j + 4];
            x[j] = a + b;
            x[j + 4] = a - b;
        }
    }
    for (int base = 0; base < 16; base += 4) {
        for (int j = base; j < base + 2; ++j) {
            float const a = x[j];
            float const b = x[j + 2];
            x[j] = a + b;
            x[j + 2] = a - b;
        }
    }
    for (int j = 0; j < 16; j += 2) {
        float const a = x[j];
        float const b = x[j + 1];
        x[j] = a + b;
        x[j + 1] = a - b;
    }
}

using V4 = float __attribute__((vector_size(16)));

V4 load4(float const* p) noexcept {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, V4 v) noexcept { std::memcpy(p, &v, sizeof v); }

// `hadamard16` on lines 4v..4v+3 in x[v]: the same butterflies, pass by pass.
inline void hadamard16(V4 (&x)[4]) noexcept {
    for (int v = 0; v < 2; ++v) {
        V4 const a = x[v], b = x[v + 2];
        x[v] = a + b;
        x[v + 2] = a - b;
    }
    for (int v = 0; v < 4; v += 2) {
        V4 const a = x[v], b = x[v + 1];
        x[v] = a + b;
        x[v + 1] = a - b;
    }
    for (int v = 0; v < 4; ++v) {
        // Pairs (0, 2), (1, 3), then (0, 1), (2, 3) within the vector.
        V4 const a = __builtin_shufflevector(x[v], x[v], 0, 1, 0, 1);
        V4 const b = __builtin_shufflevector(x[v], x[v], 2, 3, 2, 3);
        V4 const sum = a + b, diff = a - b;
        V4 const y = __builtin_shufflevector(sum, diff, 0, 1, 4, 5);
        V4 const c = __builtin_shufflevector(y, y, 0, 0, 2, 2);
        V4 const e = __builtin_shufflevector(y, y, 1, 1, 3, 3);
        V4 const s2 = c + e, d2 = c - e;
        x[v] = __builtin_shufflevector(s2, d2, 0, 4, 2, 6);
    }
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
    constexpr int kSpan = 128;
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

void Fdn16::runSpan(float const* const* inject, int count, float* outLeft, float* outRight, int n) noexcept {
    constexpr int kSpan = 128;
    // byLine[i][t]: line i's output at sample t; bySample[t][i] the same, transposed for the
    // per-sample recursion, whose results (the values to write) replace it in place.
    alignas(32) float byLine[kLines][kSpan];
    alignas(32) float bySample[kSpan][kLines];
    for (int i = 0; i < kLines; ++i) {
        int const first = std::min(n, delays_[i] - positions_[i]);
        std::copy_n(line_[i] + positions_[i], first, byLine[i]);
        std::copy_n(line_[i], n - first, byLine[i] + first);
    }
    for (int t = 0; t < n; ++t) {
        for (int i = 0; i < kLines; ++i) bySample[t][i] = byLine[i][t];
    }

    if (monitorEnabled) {
        for (int t = 0; t < n; ++t) {
            float m = 0.0f;
            for (int i = 0; i < kLines; ++i) m = std::max(m, std::fabs(bySample[t][i]));
            if (monitorThreshold > m) ++quietCount;
            else quietCount = 0;
        }
    }

    // Each output's sum runs over the lines in order, as in `step`; the samples are independent.
    for (int t = 0; t < n; ++t) {
        outLeft[t] = 0.0f;
        outRight[t] = 0.0f;
    }
    for (int i = 0; i < kLines; ++i) {
        float const wl = outL_[i];
        float const wr = outR_[i];
        float const* y = byLine[i];
        for (int t = 0; t < n; ++t) {
            outLeft[t] += wl * y[t];
            outRight[t] += wr * y[t];
        }
    }

    // The per-sample recursion on four vectors of four lines: the same products and sums per
    // line, the butterflies of `hadamard16` pass by pass, and the rows written in place of the
    // lines they feed (line 5i mod 16 takes row i).
    V4 d[kMaxStages][4], o[kMaxStages][4], in[kMaxStages][4], fb[kMaxStages][4], q[kMaxStages][4];
    for (int s = 0; s < stages_; ++s) {
        for (int v = 0; v < 4; ++v) {
            d[s][v] = load4(&sec_[kDirect][s][4 * v]);
            o[s][v] = load4(&sec_[kOut][s][4 * v]);
            in[s][v] = load4(&sec_[kIn][s][4 * v]);
            fb[s][v] = load4(&sec_[kFeed][s][4 * v]);
            q[s][v] = load4(&state_[s][4 * v]);
        }
    }
    V4 gain[4], scale[4];   // scale: row i's 0.25 * sign, moved to the line it feeds
    for (int v = 0; v < 4; ++v) gain[v] = load4(&gain_[4 * v]);
    alignas(16) float rowScale[kLines];
    int rowOf[kLines];   // the row each line takes
    for (int i = 0; i < kLines; ++i) {
        rowScale[permutation_[i]] = 0.25f * sign_[i];
        rowOf[permutation_[i]] = i;
    }
    for (int v = 0; v < 4; ++v) scale[v] = load4(&rowScale[4 * v]);
    for (int t = 0; t < n; ++t) {
        float* row = bySample[t];
        V4 y[4];
        for (int v = 0; v < 4; ++v) y[v] = load4(row + 4 * v);
        for (int s = 0; s < stages_; ++s) {
            for (int v = 0; v < 4; ++v) {
                V4 const x = y[v];
                y[v] = d[s][v] * x + o[s][v] * q[s][v];
                q[s][v] = in[s][v] * x + fb[s][v] * q[s][v];
            }
        }
        V4 w[4];
        for (int v = 0; v < 4; ++v) w[v] = gain[v] * y[v];
        hadamard16(w);
        alignas(16) float hs[kLines] = {};
        for (int k = 0; k < count; ++k) {
            hs[injectMid_[k]] += inject[2 * k][t];
            hs[injectSide_[k]] += inject[2 * k + 1][t];
        }
        V4 h[4];
        for (int v = 0; v < 4; ++v) h[v] = load4(hs + 4 * v);
        hadamard16(h);
        alignas(16) float wr[kLines];
        for (int v = 0; v < 4; ++v) store4(wr + 4 * v, w[v]);
        alignas(16) float wp[kLines];
        for (int p = 0; p < kLines; ++p) wp[p] = wr[rowOf[p]];
        for (int v = 0; v < 4; ++v) store4(row + 4 * v, scale[v] * load4(wp + 4 * v) + 0.25f * h[v]);
    }
    for (int s = 0; s < stages_; ++s) {
        for (int v = 0; v < 4; ++v) store4(&state_[s][4 * v], q[s][v]);
    }

    for (int i = 0; i < kLines; ++i) {
        for (int t = 0; t < n; ++t) byLine[i][t] = bySample[t][i];
        int const first = std::min(n, delays_[i] - positions_[i]);
        std::copy_n(byLine[i], first, line_[i] + positions_[i]);
        std::copy_n(byLine[i] + first, n - first, line_[i]);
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
    for (auto& section : state_) {
        for (float& q : section) {
            if (std::fabs(q) < kTinyState) q = 0.0f;
        }
    }
}

} // namespace qv::rvb
