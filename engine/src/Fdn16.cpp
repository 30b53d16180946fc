#include "qv/rvb/Fdn16.h"

#include <algorithm>
#include <cmath>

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

    for (int t = 0; t < n; ++t) {
        float* y = bySample[t];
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
            h[injectMid_[k]] += inject[2 * k][t];
            h[injectSide_[k]] += inject[2 * k + 1][t];
        }
        hadamard16(h);
        for (int i = 0; i < kLines; ++i) {
            int const p = permutation_[i];
            y[p] = 0.25f * sign_[i] * w[i] + 0.25f * h[p];
        }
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
