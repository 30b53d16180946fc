// Moving a running late stream to a design of the same structure: classification, the
// transitions it starts, and the two transitions `process` runs (tap cross-fade, coherence ramp).

#include "qv/engine/LateStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qv::rvb::room {

namespace {

// Compares bit patterns: -0 and +0 differ, and a NaN matches an identical NaN, unlike ==.
bool sameBits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// All seven fields, the s1 and s2 state included, which is why classify compares against the
// reference copies rather than the working sections whose state changes as they filter.
bool sameBits(Sos const& a, Sos const& b) noexcept {
    return sameBits(a.b0, b.b0) && sameBits(a.b1, b.b1) && sameBits(a.b2, b.b2) && sameBits(a.a1, b.a1)
           && sameBits(a.a2, b.a2) && sameBits(a.s1, b.s1) && sameBits(a.s2, b.s2);
}

} // namespace

// Same count, and per tap the same delay, gain and four interpolation weights; written as !(a ==
// b), so a NaN on either side counts as a difference.
bool LateStream::sameTaps(Taps const& taps, LateLoad const& late) noexcept {
    if (late.tapCount != taps.count) return false;
    for (int t = 0; t < taps.count && t < kMaxTaps; ++t) {
        if (late.tapDelay[t] != taps.delay[t]) return false;
        if (!(late.tapGain[t] == taps.gain[t])) return false;
        for (int c = 0; c < 4; ++c) {
            if (!(late.tapWeights[t][c] == taps.weights[t][c])) return false;
        }
    }
    return true;
}

// The set the stream ends on: a queued set, else the one being faded to, else the current one.
LateStream::Taps const& LateStream::newestTaps() const noexcept {
    if (queuedFlag_) return queued_;
    if (tapFadeLeft_ >= 1) return next_;
    return current_;
}

// True when the two sets read the same samples with the same weights and only the gains differ, so
// the two reads are one signal and a linear fade of the gains moves between them without a dip.
bool LateStream::gainsOnlyBetween(Taps const& from, Taps const& to) noexcept {
    if (from.count != to.count) return false;
    for (int t = 0; t < to.count; ++t) {
        if (from.delay[t] != to.delay[t]) return false;
        for (int c = 0; c < 4; ++c) {
            if (!(from.weights[t][c] == to.weights[t][c])) return false;
        }
    }
    return true;
}

// Compares targets, not present values, so a ramp already heading for these values is not
// restarted.
bool LateStream::coherenceTargetsDiffer(LateLoad const& late) const noexcept {
    for (int k = 0; k < cohBandCount_; ++k) {
        if (!(cohSameTarget_[k] == static_cast<double>(late.cohSame[k]))) return true;
        if (!(cohCrossTarget_[k] == static_cast<double>(late.cohCross[k]))) return true;
    }
    return false;
}

// Grades the record against the stream's newest targets. It is unreachable when the structure
// differs (the delays too, unless anyDelays). It is retargetable when taps, attenuation or
// coherence move, equaliser-only when just the equaliser differs, and the same otherwise. A record
// already being approached therefore grades as the same.
int LateStream::classify(LateLoad const& late, bool anyDelays) const noexcept {
    // The structure first: it rejects another design in a few comparisons, where the range
    // check walks every pulse. Nothing before the range check indexes by the record's counts.
    for (int i = 0; i < Fdn16::kLines; ++i) {
        if (!anyDelays && late.fdn.delay[i] != fdn_.delay(i)) return kUnreachable;
        if (!(late.fdn.sign[i] == fdn_.sign(i))) return kUnreachable;
        if (!(late.fdn.outL[i] == fdn_.outWeightL(i))) return kUnreachable;
        if (!(late.fdn.outR[i] == fdn_.outWeightR(i))) return kUnreachable;
    }
    for (int k = 0; k < 4; ++k) {
        if (late.fdn.injectMid[k] != fdn_.injectMid(k)) return kUnreachable;
        if (late.fdn.injectSide[k] != fdn_.injectSide(k)) return kUnreachable;
    }

    if (!(late.diffuserGain == diffusers_[0].gain)) return kUnreachable;
    for (int i = 0; i < kDiffusers; ++i) {
        if (late.diffuserDelay[i] != diffusers_[i].length) return kUnreachable;
    }

    if (late.bridgeOn != bridgePresent_) return kUnreachable;
    if (late.bridgeOn) {
        if (late.bridgeEqMidCount != bridgeMidCount_ || !(late.bridgeEdges[0] == bridgeRefEdge0_)) return kUnreachable;
        for (int s = 0; s < bridgeMidCount_; ++s) {
            if (!sameBits(late.bridgeEqMid[s], bridgeRefMid_[s])) return kUnreachable;
        }
        if (late.bridgeEqSideCount != bridgeSideCount_ || !(late.bridgeEdges[1] == bridgeRefEdge1_)) return kUnreachable;
        for (int s = 0; s < bridgeSideCount_; ++s) {
            if (!sameBits(late.bridgeEqSide[s], bridgeRefSide_[s])) return kUnreachable;
        }
        for (int list = 0; list < LateLoad::kPulseLists; ++list) {
            // Counts above kMaxPulses are compared clamped, as setUpSplits stored them.
            int const count = std::min(late.pulseCount[list], kMaxPulses);
            if (count != pulseCount_[list]) return kUnreachable;
            for (int p = 0; p < count; ++p) {
                if (late.pulseDelay[list][p] != pulseDelay_[list][p]) return kUnreachable;
                for (int b = 0; b < 3; ++b) {
                    if (!sameBits(late.pulseWeights[list][p][b], pulseWeights_[list][p][b])) return kUnreachable;
                }
            }
        }
    }

    if (late.cohBandCount != cohBandCount_ || late.cohEdgeCount != cohEdgeCount_) return kUnreachable;
    for (int e = 0; e < cohEdgeCount_; ++e) {
        if (!(late.cohEdges[e] == cohEdges_[e])) return kUnreachable;
    }
    // Runs after the structure matches and bounds every count and delay the tests below rely on.
    if (!accepts(late)) return kUnreachable;

    if (!sameTaps(newestTaps(), late) || !fdn_.sameAttenuation(late.fdn) || coherenceTargetsDiffer(late)) {
        return kRetargetable;
    }
    if (!eq_.sameAsNewest(late.eqMid.data(), late.eqMidCount, late.eqSide.data(), late.eqSideCount)) {
        return kEqualiserOnly;
    }
    return kSame;
}

// Starts the transitions towards a reachable record, or returns false with nothing changed. The
// equaliser is requested or only stamped, and for an equaliser-only record that is all. A negative
// stamp stamps nothing.
bool LateStream::retarget(LateLoad const& late, std::int64_t stamp, bool anyDelays) noexcept {
    int const reach = classify(late, anyDelays);
    if (reach == kUnreachable) return false;
    if (reach == kSame) {
        if (stamp >= 0) eq_.stampNewest(stamp);
        return true;
    }

    if (!eq_.sameAsNewest(late.eqMid.data(), late.eqMidCount, late.eqSide.data(), late.eqSideCount)) {
        eq_.request(late.eqMid.data(), late.eqMidCount, late.eqSide.data(), late.eqSideCount, stamp);
    } else if (stamp >= 0) {
        eq_.stampNewest(stamp);
    }
    if (reach != kRetargetable) return true;

    if (!fdn_.sameAttenuation(late.fdn)) fdn_.setAttenuation(late.fdn, anyDelays, rampLength_);

    // Each band ramps linearly from where it is now, so a ramp already under way continues without
    // a step. Example: now 0.8, target 0.5, 960 samples gives a step of -0.0003125.
    if (coherenceTargetsDiffer(late)) {
        for (int k = 0; k < cohBandCount_; ++k) {
            cohSameTarget_[k] = late.cohSame[k];
            cohCrossTarget_[k] = late.cohCross[k];
            cohSameStep_[k] = (cohSameTarget_[k] - cohSameNow_[k]) / rampLength_;
            cohCrossStep_[k] = (cohCrossTarget_[k] - cohCrossNow_[k]) / rampLength_;
        }
        cohRampLeft_ = rampLength_;
    }

    // A running fade is never interrupted: the new set is queued, replacing any set already
    // queued, so only the latest waits.
    if (!sameTaps(newestTaps(), late)) {
        if (tapFadeLeft_ < 1) {
            next_ = tapsOf(late);
            gainsOnly_ = gainsOnlyBetween(current_, next_);
            tapFadeLeft_ = tapFadeLength_;
        } else {
            queued_ = tapsOf(late);
            queuedFlag_ = true;
        }
    }
    return true;
}

// Reads the taps during a cross-fade: the current set with falling gain and the next with rising
// gain, summed into buffers 2t (mid) and 2t + 1 (side). It returns the larger count so every
// filled buffer is injected. After the fade ends inside a block, the remaining samples take the
// next set alone.
int LateStream::fadeTaps(float const* midRing, float const* sideRing, unsigned mask,
                         float (*tapBuffers)[kMaxBlock], int n) noexcept {
    int const count = std::max(current_.count, next_.count);
    for (int b = 0; b < std::max(2 * count, 1); ++b) std::fill_n(tapBuffers[b], n, 0.0f);

    alignas(16) float oldGain[kMaxBlock];
    alignas(16) float newGain[kMaxBlock];
    for (int i = 0; i < n; ++i) {
        if (tapFadeLeft_ < 1) {
            newGain[i] = 1.0f;
            oldGain[i] = 0.0f;
            continue;
        }
        --tapFadeLeft_;
        // x runs from 1/L up to exactly 1 on the fade's last sample.
        double const x = 1.0 - static_cast<double>(tapFadeLeft_) / static_cast<double>(tapFadeLength_);
        if (gainsOnly_) {
            newGain[i] = static_cast<float>(x);
            oldGain[i] = static_cast<float>(1.0 - x);
        } else {
            // At x = 0.5 each side is sin(pi/4) raised to 1.495, about 0.596 or -4.5 dB.
            newGain[i] = static_cast<float>(std::pow(std::sin(x * std::numbers::pi / 2.0), fadeExponent_));
            oldGain[i] = static_cast<float>(std::pow(std::sin((1.0 - x) * std::numbers::pi / 2.0), fadeExponent_));
        }
    }

    auto addReading = [&](Taps const& set, float const* fade) {
        for (int t = 0; t < set.count; ++t) {
            float* mid = tapBuffers[2 * t];
            float* side = tapBuffers[2 * t + 1];
            float const c0 = set.weights[t][0], c1 = set.weights[t][1];
            float const c2 = set.weights[t][2], c3 = set.weights[t][3];
            float const g = set.gain[t];
            // Four-point read around ringWrite_ - delay + i, with weights c0, c1, c2 and c3 at
            // offsets +1, 0, -1 and -2; unsigned arithmetic and the mask wrap it into the ring.
            auto const base = static_cast<unsigned>(ringWrite_ - set.delay[t]);
            for (int i = 0; i < n; ++i) {
                unsigned const at = base + static_cast<unsigned>(i);
                unsigned const d0 = at & mask, dm1 = (at + 1u) & mask, dp1 = (at - 1u) & mask, dp2 = (at - 2u) & mask;
                mid[i] += g * (c1 * midRing[d0] + c0 * midRing[dm1] + c2 * midRing[dp1] + c3 * midRing[dp2]) * fade[i];
                side[i] += g * (c1 * sideRing[d0] + c0 * sideRing[dm1] + c2 * sideRing[dp1] + c3 * sideRing[dp2]) * fade[i];
            }
        }
    };
    addReading(current_, oldGain);
    addReading(next_, newGain);

    // A queued set waits for the running fade to end, so a fade is never cut short.
    if (tapFadeLeft_ == 0) {
        // The finished set becomes current, then a queued set starts its fade at once.
        current_ = next_;
        if (queuedFlag_) {
            next_ = queued_;
            queuedFlag_ = false;
            gainsOnly_ = gainsOnlyBetween(current_, next_);
            tapFadeLeft_ = tapFadeLength_;
        }
    }
    return count;
}

// Steps every band once per sample, landing exactly on the target at the last step so that
// rounding does not build up. Each side takes same times its own band plus cross times the other
// side's, added into outputs that process zeroed. Once done, the float gains used by bandMix take
// the targets.
void LateStream::cohRamp(float* outL, float* outR, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        if (cohRampLeft_ > 0) {
            --cohRampLeft_;
            for (int k = 0; k < cohBandCount_; ++k) {
                if (cohRampLeft_ == 0) {
                    cohSameNow_[k] = cohSameTarget_[k];
                    cohCrossNow_[k] = cohCrossTarget_[k];
                } else {
                    cohSameNow_[k] += cohSameStep_[k];
                    cohCrossNow_[k] += cohCrossStep_[k];
                }
            }
        }
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < cohBandCount_; ++k) {
            auto const same = static_cast<float>(cohSameNow_[k]);
            auto const cross = static_cast<float>(cohCrossNow_[k]);
            float const lb = cohTreeL_.band(k)[i];
            float const rb = cohTreeR_.band(k)[i];
            l += same * lb + cross * rb;
            r += cross * lb + same * rb;
        }
        outL[i] += l;
        outR[i] += r;
    }
    if (cohRampLeft_ == 0) {
        for (int k = 0; k < cohBandCount_; ++k) {
            cohSameF_[k] = static_cast<float>(cohSameTarget_[k]);
            cohCrossF_[k] = static_cast<float>(cohCrossTarget_[k]);
        }
    }
}

// LateBank waits for this before trusting a slot's latest span and decay.
bool LateStream::atRest() const noexcept {
    return tapFadeLeft_ < 1 && !queuedFlag_ && cohRampLeft_ == 0 && eq_.steady()
           && fdn_.rampSamplesLeft() == 0;
}

} // namespace qv::rvb::room
