/*
 * Runs a mid cascade and a side cascade of up to kMaxStages filter stages, and changes their
 * coefficients without a jump. Each list holds the mid stages first and the side stages after
 * kMaxStages. current_ is heard while target_ runs beside it: first a warm-up whose output is
 * thrown away so its states settle, then a raised-cosine crossfade, after which the two lists
 * swap. A request made after a warm-up has begun waits in queued_ and starts its own warm-up when
 * the fade ends; sequence numbers follow which request each list holds.
 */
#include "qv/engine/DualEq.h"

#include "qv/engine/EqStageKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::rvb {

namespace {

int limitCount(int count) noexcept { return std::clamp(count, 0, DualEq::kMaxStages); }

} // namespace

// Stages past the given count take default SV values, which this code treats as identity stages.
SV DualEq::wanted(SV const* given, int count, int i) noexcept {
    return i < count ? given[i] : SV{};
}

void DualEq::init(SV const* mid, int midCount, SV const* side, int sideCount, double fs,
                  double warmSeconds, double fadeSeconds) noexcept {
    midCount = limitCount(midCount);
    sideCount = limitCount(sideCount);
    n_ = std::max(midCount, sideCount);
    for (int i = 0; i < kMaxStages; ++i) {
        SV m = wanted(mid, midCount, i);
        SV s = wanted(side, sideCount, i);
        m.ic1 = m.ic2 = s.ic1 = s.ic2 = 0.0f;
        current_[i] = target_[i] = queued_[i] = m;
        current_[kMaxStages + i] = target_[kMaxStages + i] = queued_[kMaxStages + i] = s;
    }
    // The warm-up may be zero samples; the fade is at least one sample, so its weight reaches 1.
    warmLength_ = static_cast<int>(std::lround(warmSeconds * fs));
    warmLength_ = std::max(warmLength_, 0);
    fadeLength_ = std::max(static_cast<int>(std::lround(fadeSeconds * fs)), 1);
    phase_ = kSteady;
    warmLeft_ = 0;
    fadePos_ = 0;
    pending_ = false;
    currentSeq_ = 0;
    // -1 marks a list that holds no request.
    targetSeq_ = -1;
    queuedSeq_ = -1;
    lastRequest_ = 0;
}

// queued_ outranks target_, which outranks current_, so this returns the list of the latest
// request.
DualEq::List const& DualEq::newest() const noexcept {
    if (pending_) return queued_;
    if (phase_ != kSteady) return target_;
    return current_;
}

bool DualEq::sameAsNewest(SV const* mid, int midCount, SV const* side,
                          int sideCount) const noexcept {
    midCount = limitCount(midCount);
    sideCount = limitCount(sideCount);
    List const& list = newest();
    // Stages at or beyond the running count are identity stages in every list, so comparing
    // all ten also covers a request that would grow the cascade.
    for (int i = 0; i < kMaxStages; ++i) {
        if (!sameCoefficients(list[i], wanted(mid, midCount, i))) return false;
        if (!sameCoefficients(list[kMaxStages + i], wanted(side, sideCount, i))) return false;
    }
    return true;
}

void DualEq::request(SV const* mid, int midCount, SV const* side, int sideCount,
                     std::int64_t seq) noexcept {
    // A negative seq numbers the request one past the last one.
    if (seq < 0) seq = lastRequest_ + 1;
    lastRequest_ = seq;
    midCount = limitCount(midCount);
    sideCount = limitCount(sideCount);
    // Stages n_.. are identity with zero state in every list, so growing leaves the sound as is.
    n_ = std::max(n_, std::max(midCount, sideCount));

    auto assign = [&](List& list) {
        for (int i = 0; i < n_; ++i) {
            takeCoefficients(list[i], wanted(mid, midCount, i));
            takeCoefficients(list[kMaxStages + i], wanted(side, sideCount, i));
        }
    };

    if (phase_ == kSteady) {
        // From steady, the target starts as a copy of current_, so it begins with current_'s
        // states.
        target_ = current_;
        assign(target_);
        phase_ = kWarmUp;
        warmLeft_ = warmLength_;
        targetSeq_ = seq;
    } else if (phase_ == kWarmUp && warmLeft_ == warmLength_) {
        assign(target_);
        targetSeq_ = seq;
    } else {
        assign(queued_);
        pending_ = true;
        queuedSeq_ = seq;
    }
}

static_assert(DualEq::kMaxStages <= 12, "the wavefront holds twelve stages per cascade");

void DualEq::runList(List& list, float* mid, float* side, int n) const noexcept {
    if (kernel_ == WaveKernel::eight) runCascadePairEight(list.data(), mid, list.data() + kMaxStages, side, n_, n);
    else runCascadePair(list.data(), mid, list.data() + kMaxStages, side, n_, n);
}

void DualEq::flushList(List& list, int stages) noexcept {
    for (int i = 0; i < stages; ++i) {
        flushTiny(list[i]);
        flushTiny(list[kMaxStages + i]);
    }
}

// n must be at most kMaxBlock, because one chunk can span the whole block and is copied into the
// stack buffers below.
void DualEq::process(float* mid, float* side, int n, bool flush) noexcept {
    if (phase_ == kSteady) {
        runList(current_, mid, side, n);
        if (flush) flushList(current_, n_);
        return;
    }

    alignas(16) float midCopy[kMaxBlock];
    alignas(16) float sideCopy[kMaxBlock];
    int done = 0;
    while (done < n) {
        if (phase_ == kSteady) {
            runList(current_, mid + done, side + done, n - done);
            break;
        }
        // A zero-length warm-up goes straight to the fade; without this the chunk would be zero
        // and the loop would never advance.
        if (phase_ == kWarmUp && warmLeft_ <= 0) {
            phase_ = kCrossFade;
            fadePos_ = 0;
        }
        int chunk = n - done;
        chunk = phase_ == kWarmUp ? std::min(chunk, warmLeft_) : std::min(chunk, fadeLength_ - fadePos_);

        float* m = mid + done;
        float* s = side + done;
        // The target runs on copies, so the block itself keeps current_'s output; during the
        // warm-up the copies are then dropped.
        std::copy_n(m, chunk, midCopy);
        std::copy_n(s, chunk, sideCopy);
        runList(current_, m, s, chunk);
        runList(target_, midCopy, sideCopy, chunk);

        if (phase_ == kWarmUp) {
            warmLeft_ -= chunk;
            if (warmLeft_ == 0) {
                phase_ = kCrossFade;
                fadePos_ = 0;
            }
        } else {
            double const length = fadeLength_;
            for (int k = 0; k < chunk; ++k) {
                // The weight is taken at fadePos_ + k + 1, so the fade's last sample is entirely
                // target; fadeLength_ 4 gives 0.146, 0.5, 0.854, 1.
                double const p = fadePos_ + k + 1;
                auto const w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * p / length));
                float const keep = 1.0f - w;
                m[k] = m[k] * keep + midCopy[k] * w;
                s[k] = s[k] * keep + sideCopy[k] * w;
            }
            fadePos_ += chunk;
            if (fadePos_ == fadeLength_) {
                for (int i = 0; i < n_; ++i) {
                    // Only the first n_ stages swap; the stages beyond them are identity with zero
                    // state in both lists.
                    std::swap(current_[i], target_[i]);
                    std::swap(current_[kMaxStages + i], target_[kMaxStages + i]);
                }
                phase_ = kSteady;
                currentSeq_ = targetSeq_;
                targetSeq_ = -1;
                if (pending_) {
                    for (int i = 0; i < n_; ++i) {
                        SV& tm = target_[i];
                        SV& ts = target_[kMaxStages + i];
                        tm = queued_[i];
                        ts = queued_[kMaxStages + i];
                        // The queued coefficients start warm from the new current_'s states.
                        tm.ic1 = current_[i].ic1;
                        tm.ic2 = current_[i].ic2;
                        ts.ic1 = current_[kMaxStages + i].ic1;
                        ts.ic2 = current_[kMaxStages + i].ic2;
                    }
                    pending_ = false;
                    phase_ = kWarmUp;
                    warmLeft_ = warmLength_;
                    targetSeq_ = queuedSeq_;
                    queuedSeq_ = -1;
                }
            }
        }
        done += chunk;
    }

    if (flush) {
        flushList(current_, n_);
        flushList(target_, n_);
    }
}

void DualEq::jumpToNewest() noexcept {
    // Adopts the newest coefficients at once with zeroed states, keeping that list's sequence
    // number.
    std::int64_t const seq = pending_ ? queuedSeq_ : phase_ != kSteady ? targetSeq_ : currentSeq_;
    current_ = newest();
    currentSeq_ = seq;
    reset();
}

void DualEq::reset() noexcept {
    for (SV& s : current_) s.ic1 = s.ic2 = 0.0f;
    phase_ = kSteady;
    warmLeft_ = 0;
    fadePos_ = 0;
    pending_ = false;
    targetSeq_ = -1;
    queuedSeq_ = -1;
}

// Relabels whichever list newest would return.
void DualEq::stampNewest(std::int64_t seq) noexcept {
    if (pending_) queuedSeq_ = seq;
    else if (phase_ != kSteady) targetSeq_ = seq;
    else currentSeq_ = seq;
}

} // namespace qv::rvb
