#include "qv/design/RecordSoundness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qv::rvb::room {
namespace {

bool finite(double x) noexcept { return std::isfinite(x); }

template <class... T>
bool finite(double x, T... rest) noexcept {
    return std::isfinite(x) && finite(static_cast<double>(rest)...);
}

bool within(std::int64_t x, std::int64_t lo, std::int64_t hi) noexcept { return x >= lo && x <= hi; }

// A one-pole recursion (or an all-pass coefficient): strictly inside the unit circle.
bool stablePole(double p) noexcept { return finite(p) && std::abs(p) < 1.0; }

// A two-by-two state recursion with trace tr and determinant det has both eigenvalues strictly
// inside the unit circle exactly when det < 1 and |tr| < 1 + det (Jury's test).
bool stable2(double tr, double det) noexcept { return det < 1.0 && std::abs(tr) < 1.0 + det; }

// As the late kernels run a state-variable stage: ic1' = (2 a1 - 1) ic1 - 2 a2 ic2 and
// ic2' = 2 a2 ic1 + (1 - 2 a3) ic2 at zero input.
bool soundStage(const SV& s) noexcept {
    if (!finite(s.g, s.k, s.m0, s.m1, s.m2, s.a1, s.a2, s.a3, s.ic1, s.ic2)) return false;
    const double p = 2.0 * s.a1 - 1.0;
    const double q = 1.0 - 2.0 * s.a3;
    const double c = 2.0 * static_cast<double>(s.a2);
    return stable2(p + q, p * q + c * c);
}

// A biquad section in transposed direct form II: poles of z^2 + a1 z + a2.
bool soundStage(const Sos& s) noexcept {
    return finite(s.b0, s.b1, s.b2, s.a1, s.a2, s.s1, s.s2) && stable2(-s.a1, s.a2);
}

template <class Stage, std::size_t N>
bool soundStages(const std::array<Stage, N>& stages, std::int32_t count) noexcept {
    if (!within(count, 0, static_cast<std::int64_t>(N))) return false;
    for (std::int32_t i = 0; i < count; ++i)
        if (!soundStage(stages[static_cast<std::size_t>(i)])) return false;
    return true;
}

bool soundEarly(const EarlyLoad& e) noexcept {
    if (!within(e.laneCount, 0, EarlyLoad::kMaxLanes)) return false;
    if (!within(e.pathLanes, 0, e.laneCount) || !within(e.mergedLanes, 0, e.laneCount)) return false;
    for (std::int32_t i = 0; i < e.laneCount; ++i) {
        const EarlyLane& l = e.lanes[static_cast<std::size_t>(i)];
        if (!within(l.capsule, 0, 1) || !within(l.source, 0, 1)) return false;
        if (!finite(l.delay, l.b0, l.gainDry, l.gainScatter) || !(l.delay >= 0.0) || !stablePole(l.pole)) return false;
    }
    for (const auto& channel : e.scatterDelays)
        for (std::int32_t d : channel)
            if (d < 1) return false;
    return e.scatterPre >= 0 && stablePole(e.allpassGain) && finite(e.windowEnd) && e.windowEnd >= 0.0;
}

bool soundDirect(const DirectLoad& d) noexcept {
    if (!within(d.tapCount, 0, DirectLoad::kMaxTaps)) return false;
    for (std::int32_t i = 0; i < d.tapCount; ++i) {
        const DirectTap& t = d.taps[static_cast<std::size_t>(i)];
        if (!within(t.capsule, 0, 1) || !within(t.source, 0, 1)) return false;
        if (!finite(t.delay, t.gain, t.b0) || !(t.delay >= 1.0) || !stablePole(t.pole)) return false;
    }
    return true;
}

// Every line's broadband gain times the largest magnitude of its attenuation sections is at
// most 1: with the orthogonal mixing matrix the loop then never gains. A first-order section's
// magnitude is largest at DC or at Nyquist.
bool soundNetwork(const Fdn16Coefs& f) noexcept {
    constexpr double kLoopSlack = 1e-5;   // single-precision rounding of a lossless section
    if (!within(f.stages, 0, Fdn16Coefs::kMaxStages)) return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (!within(f.injectMid[k], 0, 15) || !within(f.injectSide[k], 0, 15)) return false;
    for (std::size_t l = 0; l < Fdn16Coefs::kLines; ++l) {
        if (f.delay[l] < 1 || !finite(f.sign[l], f.gain[l], f.outL[l], f.outR[l])) return false;
        double loop = std::abs(static_cast<double>(f.gain[l]));
        for (std::size_t s = 0; s < static_cast<std::size_t>(f.stages); ++s) {
            const double direct = f.secDirect[s][l], through = static_cast<double>(f.secOut[s][l]) * f.secIn[s][l];
            const double feed = f.secFeed[s][l];
            if (!finite(direct, through) || !stablePole(feed)) return false;
            loop *= std::max(std::abs(direct + through / (1.0 - feed)), std::abs(direct - through / (1.0 + feed)));
        }
        if (!(loop <= 1.0 + kLoopSlack)) return false;
    }
    return true;
}

// A crossover strictly between 0 and Nyquist, above the previous one.
bool soundEdge(double edge, double previous, double fs) noexcept {
    return finite(edge) && edge > previous && edge < 0.5 * fs;
}

bool soundLate(const LateLoad& l, double fs) noexcept {
    if (!within(l.tapCount, 0, LateLoad::kMaxTaps) || l.predelaySpan < 0) return false;
    for (std::size_t t = 0; t < static_cast<std::size_t>(l.tapCount); ++t) {
        if (l.tapDelay[t] < 1 || !finite(l.tapGain[t])) return false;
        for (float w : l.tapWeights[t])
            if (!finite(w)) return false;
    }
    if (!soundStages(l.eqMid, l.eqMidCount) || !soundStages(l.eqSide, l.eqSideCount)) return false;
    for (std::int32_t d : l.diffuserDelay)
        if (d < 1) return false;
    if (!stablePole(l.diffuserGain) || !soundNetwork(l.fdn)) return false;

    if (l.bridgeOn) {
        if (!soundStages(l.bridgeEqMid, l.bridgeEqMidCount) || !soundStages(l.bridgeEqSide, l.bridgeEqSideCount))
            return false;
        if (!soundEdge(l.bridgeEdges[0], 0.0, fs) || !soundEdge(l.bridgeEdges[1], l.bridgeEdges[0], fs)) return false;
        if (l.bridgeSpan < 0) return false;
        for (std::size_t list = 0; list < LateLoad::kPulseLists; ++list) {
            if (!within(l.pulseCount[list], 0, LateLoad::kMaxPulses)) return false;
            for (std::size_t p = 0; p < static_cast<std::size_t>(l.pulseCount[list]); ++p) {
                if (l.pulseDelay[list][p] < 0) return false;
                for (float w : l.pulseWeights[list][p])
                    if (!finite(w)) return false;
            }
        }
    }

    if (!within(l.cohEdgeCount, 0, LateLoad::kMaxCohEdges) || l.cohBandCount != l.cohEdgeCount + 1) return false;
    double previous = 0.0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(l.cohEdgeCount); ++k) {
        if (!soundEdge(l.cohEdges[k], previous, fs)) return false;
        previous = l.cohEdges[k];
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(l.cohBandCount); ++k)
        if (!finite(l.cohSame[k], l.cohCross[k])) return false;
    return finite(l.maxDecayS, l.decayRung) && l.maxDecayS >= 0.0;
}

bool soundRate(double fs) noexcept { return finite(fs) && fs > 0.0; }

} // namespace

bool isSound(const EarlyDesignRT& r) noexcept {
    return soundRate(r.fs) && soundEarly(r.early) && soundDirect(r.direct) && within(r.laneKeyCount, 0, kMaxLaneKeys);
}

bool isSound(const RoomDesignRT& r) noexcept {
    return soundRate(r.fs) && soundEarly(r.early) && soundDirect(r.direct) && soundLate(r.late, r.fs)
           && within(r.laneKeyCount, 0, kMaxLaneKeys);
}

} // namespace qv::rvb::room
