#pragma once
// The late block of a full design record: late taps, input equalisers, diffusers, the 16-line
// network, the early-to-late bridge and the output coherence split.
// Fixed capacity and trivially copyable; readers test every count before use.

#include "qv/design/EqStages.h"
#include "qv/design/Fdn16Coefs.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qv::rvb::room {

struct LateLoad {
    static constexpr int kMaxTaps = 4;
    static constexpr int kMaxEqStages = 10;
    static constexpr int kDiffusers = 8;
    static constexpr int kPulseLists = 4;      // mid->L, side->L, mid->R, side->R
    static constexpr int kMaxPulses = 256;
    static constexpr int kBridgeBands = 3;     // low, middle, high
    static constexpr int kMaxCohEdges = 6;
    static constexpr int kMaxCohBands = kMaxCohEdges + 1;

    std::int32_t tapCount = 0;                                  // 0..kMaxTaps
    std::array<std::int32_t, kMaxTaps> tapDelay{};              // integer delay in samples
    // Per tap the interpolation weights for delays d - 1, d, d + 1, d + 2.
    std::array<std::array<float, 4>, kMaxTaps> tapWeights{};
    std::array<float, kMaxTaps> tapGain{};
    std::int64_t predelaySpan = 0;   // samples of the predelay ring the taps need

    std::array<SV, kMaxEqStages> eqMid{};
    std::array<SV, kMaxEqStages> eqSide{};
    std::int32_t eqMidCount = 0;
    std::int32_t eqSideCount = 0;

    std::array<std::int32_t, kDiffusers> diffuserDelay{};   // [0..3] mid chain, [4..7] side chain
    float diffuserGain = 0.6f;

    Fdn16Coefs fdn{};

    bool bridgeOn = false;
    std::array<Sos, kMaxEqStages> bridgeEqMid{};
    std::array<Sos, kMaxEqStages> bridgeEqSide{};
    std::int32_t bridgeEqMidCount = 0;
    std::int32_t bridgeEqSideCount = 0;
    std::array<double, 2> bridgeEdges{};   // Hz, crossovers of the bridge's three-band split
    std::int64_t bridgeSpan = 0;           // samples of the band rings the pulses need
    std::array<std::int32_t, kPulseLists> pulseCount{};
    std::array<std::array<std::int32_t, kMaxPulses>, kPulseLists> pulseDelay{};
    std::array<std::array<std::array<float, kBridgeBands>, kMaxPulses>, kPulseLists> pulseWeights{};

    std::int32_t cohEdgeCount = 0;   // 0..kMaxCohEdges
    std::int32_t cohBandCount = 1;   // cohEdgeCount + 1
    std::array<double, kMaxCohEdges> cohEdges{};   // Hz
    std::array<float, kMaxCohBands> cohSame{};
    std::array<float, kMaxCohBands> cohCross{};

    double maxDecayS = 0.0;   // longest octave-band decay time, seconds
    double decayRung = 0.0;   // decay rung the design was made for
};

static_assert(std::is_trivially_copyable_v<LateLoad>);

} // namespace qv::rvb::room
