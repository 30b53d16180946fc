/*
 * RoomEngine renders the room block by block, cutting each call to run into spans that end at a
 * kMaxSpan boundary, at a held late start, or, while a design waits, at a slice boundary. Each
 * span sanitises the input, sums the early and late paths in the output stage, sends the late
 * signal through the hook or the tone stage, then mixes in the direct path. offerFull and
 * offerEarly only store a design; applyPending hands it over at the next slice boundary.
 * loadDesign replaces everything at once and fails unless the design's rate equals the one given
 * to prepare.
 */
#include "qv/engine/RoomEngine.h"

#include "qv/design/ScopedFlushDenormals.h"
#include "qv/engine/SanitisedInput.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room {

RoomEngine::RoomEngine() = default;

void RoomEngine::prepare(double fs, RoomLimits const& limits) {
    fs_ = fs;
    // The slice keeps about the same length in time: 32 samples at 48 kHz, 64 at 96 kHz and 128 at
    // 192 kHz are each two thirds of a millisecond.
    slice_ = fs < 80000.0 ? 32 : (fs < 150000.0 ? 64 : 128);
    early_.prepare(fs, limits.earlyMaxDelayS, limits.earlyMaxScatterS);
    late_.prepare(fs, limits.lateMaxPreS, limits.lateMaxLoopS, limits.lateMaxBridgeS);
    pendingFullFlag = false;
    pendingEarlyFlag = false;
    direct_.prepare(fs, limits.directMaxDelayS);
    tone_.prepare(fs);
    output_.prepare(fs);
    position_ = 0;
    hasDesign = false;
}

bool RoomEngine::loadDesign(RoomDesignRT const& d) noexcept {
    // The loads run left to right and stop at the first failure, so a refused early part leaves
    // late and direct unloaded.
    bool const ok = d.valid && d.fs == fs_ && early_.load(d.early) && late_.load(d.late) && direct_.load(d.direct);
    if (!ok) {
        hasDesign = false;
        return false;
    }
    currentEarlyHash = d.earlyHash;
    currentSeq = d.seq;
    currentGeneration = d.generation;
    tone_.clear();
    position_ = 0;
    hasDesign = true;
    pendingFullFlag = false;
    pendingEarlyFlag = false;
    return true;
}

void RoomEngine::offerFull(RoomDesignRT const& d, std::int64_t stamp) noexcept {
    pendingFull = d;
    pendingFullStamp = stamp;
    // One counter numbers both kinds of offer, so applyPending can tell which came last when their
    // seq values tie.
    pendingFullArrival = ++arrivalCounter;
    pendingFullFlag = true;
}

void RoomEngine::offerEarly(EarlyDesignRT const& d) noexcept {
    pendingEarly = d;
    pendingEarlyArrival = ++arrivalCounter;
    pendingEarlyFlag = true;
}

void RoomEngine::run(float const* inL, float const* inR, float* outL, float* outR, int n) noexcept {
    ScopedFlushDenormals const ftz;
    int done = 0;
    while (done < n) {
        int const left = n - done;
        bool const pending = pendingFullFlag || pendingEarlyFlag;
        // Designs are taken only on a slice boundary, so a change always starts at a multiple of
        // slice_.
        if (pending && position_ % slice_ == 0) applyPending();
        auto len = static_cast<int>(kMaxSpan - position_ % kMaxSpan);
        // flush is true only when the span reaches the next multiple of kMaxSpan.
        bool flush = len <= left;
        len = std::min(len, left);
        if (auto const held = late_.startHeldFor(); held > 0 && held < len) {
            len = static_cast<int>(held);
            flush = false;
        }
        // Still pending here means position_ is off a slice boundary: with slice_ 32 and position_
        // 40, w is 24, so the next span starts at 64 and applies it.
        if (pendingFullFlag || pendingEarlyFlag) {
            auto const w = static_cast<int>(slice_ - position_ % slice_);
            if (w < len) {
                len = w;
                flush = false;
            }
        }
        span(inL + done, inR + done, outL + done, outR + done, len, flush);
        position_ += len;
        done += len;
    }
}

void RoomEngine::span(float const* inL, float const* inR, float* outL, float* outR, int n, bool flush) noexcept {
    float wetInL[kMaxSpan], wetInR[kMaxSpan];
    WaveKernel const form = fastestWaveKernel();   // decided once, when the streams were made
    sanitiseInput(form, inL, wetInL, n);
    sanitiseInput(form, inR, wetInR, n);

    float earlyL[kMaxSpan], earlyR[kMaxSpan];
    std::fill_n(earlyL, n, 0.0f);   // as far as the span reaches
    std::fill_n(earlyR, n, 0.0f);
    early_.process(wetInL, wetInR, earlyL, earlyR, n, flush);
    float lateL[kMaxSpan], lateR[kMaxSpan];
    late_.process(wetInL, wetInR, lateL, lateR, n, flush);
    output_.wetSum(earlyL, earlyR, lateL, lateR, n);

    // An attached hook replaces the tone stage even while inactive; then the late signal passes
    // unchanged.
    if (hook != nullptr) {
        if (hook->active()) hook->process(lateL, lateR, n);
    } else if (output_.postEq()) {
        tone_.process(lateL, lateR, n);
    }

    float directL[kMaxSpan], directR[kMaxSpan];
    GainRamp const& g = output_.directGain();
    bool passDirect = true;
    // While the direct gain ramps or is nonzero, the direct path renders in full; otherwise a null
    // direct buffer tells finish to add nothing.
    if (g.remaining > 0 || g.current != 0.0) {
        direct_.process(wetInL, wetInR, directL, directR, n, flush, true);
    } else {
        bool const emit = g.smoothed != 0.0;
        // Direct off and at rest (the plug-in's default): only the histories need to move.
        if (!emit && direct_.holdsStill()) direct_.idle(wetInL, wetInR, n);
        else direct_.process(wetInL, wetInR, directL, directR, n, flush, emit);
        passDirect = emit;
    }
    output_.finish(inL, inR, lateL, lateR, passDirect ? directL : nullptr, passDirect ? directR : nullptr,
                   outL, outR, n);
}

void RoomEngine::takeEarlyParts(EarlyLoad const& early, DirectLoad const& direct) noexcept {
    // A late stream due to start now waits one short block: both set-ups and both fades
    // starting in the same block would make it the longest of all.
    late_.holdStart(kEarlyLateGap);
    // A part still fading is deferred rather than retargeted mid-fade.
    if (early_.fits(early)) {
        if (early_.fading()) early_.defer(early);
        else early_.retarget(early);
    }
    if (direct_.accepts(direct)) {
        if (direct_.fading()) direct_.defer(direct);
        else direct_.retarget(direct);
    }
}

void RoomEngine::applyEarly() noexcept {
    EarlyDesignRT const& e = pendingEarly;
    // An older design is dropped; one with the same hash only advances currentSeq.
    if (e.seq < currentSeq) return;
    if (e.hash != currentEarlyHash) {
        takeEarlyParts(e.early, e.direct);
        currentEarlyHash = e.hash;
    }
    currentSeq = e.seq;
}

void RoomEngine::applyPending() noexcept {
    if (pendingFullFlag) {
        RoomDesignRT const& f = pendingFull;
        // Early wins on a higher seq, or on the same seq arriving later: for full and early both
        // at seq 5 with early offered last, the late field still comes from the full design, but
        // the early and direct parts come from the early one.
        bool const earlyWins = pendingEarlyFlag
                               && (pendingEarly.seq > f.seq
                                   || (pendingEarly.seq == f.seq && pendingEarlyArrival > pendingFullArrival));
        if (earlyWins) {
            late_.adopt(f.late, pendingFullStamp);
            applyEarly();
        } else {
            if (f.seq >= currentSeq) {
                if (f.earlyHash != currentEarlyHash) {
                    takeEarlyParts(f.early, f.direct);
                    currentEarlyHash = f.earlyHash;
                }
                currentSeq = f.seq;
            }
            // The late field is adopted even when the full design's seq is older than currentSeq.
            late_.adopt(f.late, pendingFullStamp);
        }
    } else if (pendingEarlyFlag) {
        applyEarly();
    }
    // Both flags clear, so a losing early design is discarded, not kept for later.
    pendingFullFlag = false;
    pendingEarlyFlag = false;
}

bool RoomEngine::settled() const noexcept {
    return !pendingFullFlag && !pendingEarlyFlag && late_.steady() && early_.atRest() && direct_.atRest()
           && output_.steady();
}

} // namespace qv::rvb::room
