#pragma once
// Figures of a room's wet impulse response (all wet, Direct off, built-in tone filter on, a unit
// impulse into both inputs) that tell how its late tail sounds, plus fingerprints of the early
// and direct streams rendered alone:
//   - peak: the largest |autocorrelation| of the whitened tail at lags of 1 to 100 ms, per
//     output. The tail runs from 50 ms after the onset (the first sample within 40 dB of the
//     peak) until its backward-integrated energy is 40 dB down; whitening divides out a running
//     20 ms RMS envelope and then a 32nd-order linear predictor. A tail that rings at one period
//     shows a peak at that lag; decaying noise stays near 0.05.
//   - iacc: the largest |normalised cross-correlation| of the outputs within +-1 ms, from 80 ms
//     after the onset to the end.
//   - energyDb, balanceDb: the wet energy of both outputs, and left over right.
//   - t30: per octave band 125 Hz .. 8 kHz, the decay time from a straight-line fit to the
//     backward-integrated energy between -5 and -35 dB, of both outputs' responses to an impulse
//     into both inputs and to one into the left and its negative into the right (mid and side):
//     a single response's T30 moves by several per cent with the beating of its modes.

#include "qv/engine/Controls.h"
#include "qv/design/DesignRecords.h"

#include <array>
#include <cstdint>

namespace qv::rvb::test {

inline constexpr int kTailOctaves = 7;   // 125 Hz .. 8 kHz

struct TailFigures {
    std::array<double, 2> peak{};
    std::array<double, 2> peakLagMs{};
    double iacc = 0.0;
    double energyDb = 0.0;
    double balanceDb = 0.0;
    std::array<double, kTailOctaves> t30{};
    std::uint64_t earlyHash = 0;    // FNV-1a of the early stream's impulse response, both outputs
    std::uint64_t directHash = 0;   // the same for the direct stream
};

// Designs the room the plug-in makes of `design` at rate fs and measures it. Throws
// std::runtime_error when the design or the engine refuses it.
TailFigures measureTail(qv::room::DesignInputs const& design, double fs);

// Measures a full design record as it stands.
TailFigures measureTail(room::RoomDesignRT const& record);

} // namespace qv::rvb::test
