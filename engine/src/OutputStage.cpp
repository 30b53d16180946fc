/*
 * Turns early, late, dry and direct stereo signals into the final output through gain, width and
 * mix stages, each gain gliding toward its target through its own GainRamp. prepare sets the ramp
 * timing for a sample rate and snaps to default parameters. set retargets the eight ramps from an
 * OutputParams. wetSum scales and sums the early and late signals, and finish shapes that sum,
 * adds direct, crossfades with dry and applies output gain. A stage is skipped whenever its ramp
 * rests at a value that would leave the signal unchanged.
 */
#include "qv/engine/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv::rvb::room {

namespace {

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

} // namespace

void OutputStage::prepare(double fs) noexcept {
    fs_ = fs;
    // Parameter changes glide over 50 ms of samples, for example 2400 at 48 kHz. Very low rates
    // are held to a length of at least 1.
    rampLength_ = static_cast<std::int32_t>(std::lround(0.05 * fs));
    if (rampLength_ < 2) rampLength_ = 1;
    // Per-sample factor of a one-pole smoother with a 5 ms time constant: 1 - exp(-1/240) is about
    // 0.0042 at 48 kHz.
    double const coefficient = 1.0 - std::exp(-1.0 / (0.005 * fs));
    for (GainRamp* r : {&early_, &late_, &trim_, &width_, &direct_, &dry_, &wet_, &output_}) {
        r->coefficient = coefficient;
    }
    OutputParams p;
    // A non-finite direct level maps to gain 0, so the stage starts with the direct path silent.
    // The immediate set leaves every ramp already at its starting gain.
    p.directDb = -HUGE_VAL;
    set(p, true);
}

void OutputStage::set(OutputParams const& p, bool immediate) noexcept {
    // A length of 0 followed by snap jumps straight to the new gains; otherwise they glide over
    // rampLength_ samples.
    std::int32_t const length = immediate ? 0 : rampLength_;
    double dry = 1.0, wet = 0.0;
    // Bypass or a negative mix keeps the dry-only defaults. A mix above 1 is treated as 1.
    if (!p.bypass && !(p.mix < 0.0)) {
        double const m = std::min(p.mix, 1.0);
        // Full wet is set to exact 0 and 1 because cos(pi/2) in double is not exactly 0, and
        // finish's fast paths compare for exact resting values.
        if (m >= 1.0) {
            dry = 0.0;
            wet = 1.0;
        } else {
            // Equal-power crossfade: mix 0.5 gives cos and sin of pi/4, about 0.707 each, so
            // summed power stays constant across the sweep.
            dry = std::cos(std::numbers::pi / 2 * m);
            wet = m <= 0.0 ? 0.0 : std::sin(std::numbers::pi / 2 * m);
        }
    }
    // Same order as the ramps below. A positive earlyLateDb lowers only the early level and a
    // negative one only the late level: +6 dB gives early about 0.501 and late 1. Width is clamped
    // to 0..1.5.
    double const targets[8] = {
        p.earlyLateDb > 0.0 ? dbToGain(-p.earlyLateDb) : 1.0,
        p.earlyLateDb < 0.0 ? dbToGain(p.earlyLateDb) : 1.0,
        dbToGain(p.wetTrimDb),
        std::clamp(p.stereo, 0.0, 1.5),
        std::isfinite(p.directDb) ? dbToGain(p.directDb) : 0.0,
        dry,
        wet,
        p.bypass ? 1.0 : dbToGain(p.outputDb),
    };
    GainRamp* ramps[8] = {&early_, &late_, &trim_, &width_, &direct_, &dry_, &wet_, &output_};
    for (int k = 0; k < 8; ++k) {
        GainRamp& r = *ramps[k];
        // Retargeting only on a changed value keeps an unchanged parameter from restarting a glide
        // already in progress.
        if (!(targets[k] == r.target)) r.retarget(targets[k], length);
        if (immediate) r.snap();
    }
    postEq_ = p.postEqOn;
}

// Scales early and late by their ramps, adds early into the late buffers, then applies trim to the
// sum. The result is left in lateL/lateR, and the early buffers are scaled in place as well.
void OutputStage::wetSum(float* earlyL, float* earlyR, float* lateL, float* lateR, int n) noexcept {
    // Both channels share one gain per sample, so each ramp advances once per sample.
    auto stereoRamp = [n](GainRamp& r, float* l, float* rr) {
        // A ramp resting at unity would leave the samples as they are, so the pass is skipped.
        if (r.restsAt(1.0)) return;
        if (r.resting()) {
            auto const g = static_cast<float>(r.smoothed);
            for (int i = 0; i < n; ++i) {
                l[i] *= g;
                rr[i] *= g;
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            r.advance();
            auto const g = static_cast<float>(r.smoothed);
            l[i] *= g;
            rr[i] *= g;
        }
    };
    stereoRamp(early_, earlyL, earlyR);
    stereoRamp(late_, lateL, lateR);
    for (int i = 0; i < n; ++i) {
        lateL[i] += earlyL[i];
        lateR[i] += earlyR[i];
    }
    stereoRamp(trim_, lateL, lateR);
}

void OutputStage::finish(float const* dryL, float const* dryR, float const* wetL, float const* wetR,
                         float const* directL, float const* directR, float* outL, float* outR, int n) noexcept {
    // Null direct pointers and a direct gain resting at 0 both count as having no direct signal.
    bool const noDirect = directL == nullptr || directR == nullptr || direct_.restsAt(0.0);
    if (width_.restsAt(1.0) && noDirect && dry_.restsAt(0.0) && wet_.restsAt(1.0)) {
        // All wet, nothing added or narrowed: the wet signal goes straight to the output.
        if (outL != wetL) std::memmove(outL, wetL, sizeof(float) * static_cast<std::size_t>(n));
        if (outR != wetR) std::memmove(outR, wetR, sizeof(float) * static_cast<std::size_t>(n));
        applyOutputGain(outL, outR, n);
        return;
    }
    // Copying wet into local buffers first lets outL/outR alias the wet inputs, because the later
    // writes to out never read wet again. n must not exceed kMaxBlock.
    float l[kMaxBlock], r[kMaxBlock];
    std::memcpy(l, wetL, sizeof(float) * static_cast<std::size_t>(n));
    std::memcpy(r, wetR, sizeof(float) * static_cast<std::size_t>(n));

    // Width scales only the side part: w = 1 keeps the signal, 0 folds it to mono and 1.5 widens
    // it. For l = 1, r = 0 and w = 0, mid is 0.5 and side is 0, so both channels become 0.5.
    if (width_.resting() && !width_.restsAt(1.0)) {
        auto const w = static_cast<float>(width_.smoothed);
        for (int i = 0; i < n; ++i) {
            float const mid = (l[i] + r[i]) * 0.5f;
            float const side = (l[i] - r[i]) * 0.5f * w;
            l[i] = mid + side;
            r[i] = mid - side;
        }
    } else if (!width_.resting()) {
        for (int i = 0; i < n; ++i) {
            width_.advance();
            auto const w = static_cast<float>(width_.smoothed);
            float const mid = (l[i] + r[i]) * 0.5f;
            float const side = (l[i] - r[i]) * 0.5f * w;
            l[i] = mid + side;
            r[i] = mid - side;
        }
    }
    if (directL != nullptr && directR != nullptr && !direct_.restsAt(0.0)) {
        if (direct_.resting()) {
            auto const g = static_cast<float>(direct_.smoothed);
            for (int i = 0; i < n; ++i) {
                l[i] += directL[i] * g;
                r[i] += directR[i] * g;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                direct_.advance();
                auto const g = static_cast<float>(direct_.smoothed);
                l[i] += directL[i] * g;
                r[i] += directR[i] * g;
            }
        }
    }
    // In the dry-only case the processed wet block is dropped. Any width or direct ramp that was
    // gliding above has still advanced n samples.
    if (dry_.restsAt(1.0) && wet_.restsAt(0.0)) {
        // In place allowed: the dry input may be the output.
        if (outL != dryL) std::memmove(outL, dryL, sizeof(float) * static_cast<std::size_t>(n));
        if (outR != dryR) std::memmove(outR, dryR, sizeof(float) * static_cast<std::size_t>(n));
    } else if (dry_.restsAt(0.0) && wet_.restsAt(1.0)) {
        std::memcpy(outL, l, sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(outR, r, sizeof(float) * static_cast<std::size_t>(n));
    } else if (dry_.resting() && wet_.resting()) {
        auto const gd = static_cast<float>(dry_.smoothed);
        auto const gw = static_cast<float>(wet_.smoothed);
        for (int i = 0; i < n; ++i) {
            outL[i] = dryL[i] * gd + l[i] * gw;
            outR[i] = dryR[i] * gd + r[i] * gw;
        }
    } else {
        // While either gain glides, both advance once per sample so the crossfade pair stays in
        // step.
        for (int i = 0; i < n; ++i) {
            dry_.advance();
            wet_.advance();
            auto const gd = static_cast<float>(dry_.smoothed);
            auto const gw = static_cast<float>(wet_.smoothed);
            outL[i] = dryL[i] * gd + l[i] * gw;
            outR[i] = dryR[i] * gd + r[i] * gw;
        }
    }
    applyOutputGain(outL, outR, n);
}

void OutputStage::applyOutputGain(float* outL, float* outR, int n) noexcept {
    // A unity output gain at rest leaves the block untouched.
    if (output_.resting() && !output_.restsAt(1.0)) {
        auto const g = static_cast<float>(output_.smoothed);
        for (int i = 0; i < n; ++i) {
            outL[i] *= g;
            outR[i] *= g;
        }
    } else if (!output_.resting()) {
        for (int i = 0; i < n; ++i) {
            output_.advance();
            auto const g = static_cast<float>(output_.smoothed);
            outL[i] *= g;
            outR[i] *= g;
        }
    }
}

// True only when every ramp has no samples remaining and its smoothed value exactly equals its
// current value.
bool OutputStage::steady() const noexcept {
    for (GainRamp const* r : {&early_, &late_, &trim_, &width_, &direct_, &dry_, &wet_, &output_}) {
        if (r->remaining != 0 || r->smoothed != r->current) return false;
    }
    return true;
}

} // namespace qv::rvb::room
