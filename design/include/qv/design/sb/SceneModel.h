#pragma once
// The scene decay model: the energy-time picture of a room that the late design reproduces.
// Every curve is a sequence of 1-ms cells at 48 kHz counted from the direct sound's arrival
// (without the predelay), whatever the engine's rate.

#include "qv/design/a1/Frame.h"
#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/sb/EstimatorBands.h"
#include "qv/design/sb/ModelBands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::sb {

using BandCurves = std::array<std::vector<double>, kModelBands>;
using EstCurves = std::array<std::vector<double>, kEstBands>;

struct SceneModel {
    a1::Frame frame{};
    std::int64_t origin = 1;     // 48 kHz sample of `early` where cell 0 starts (predelay + 1)
    std::int32_t mixMs = 0;      // first cell of the mixed field
    std::int32_t endMs = 0;      // cells of every curve
    a1::IR2 early{};             // responses indexed source point x 2 + capsule
    EstCurves diffuseEst{};      // diffuse energy per estimator band, smoothed by its energy response
    BandCurves diffuse{};        // diffuse energy per model band
    BandCurves earlyEnergy{};    // energy of `early` per model band
    std::array<double, kModelBands> sumGain{};    // sqrt((1 + c) / 2), c the source points' coherence
    std::array<double, kModelBands> diffGain{};   // sqrt(max(0, 1 - c) / 2)
};

// Cells where the diffuse curves of the estimator bands have fallen by 20 and 60 dB.
struct Spans {
    std::int32_t first = 0;
    std::array<std::int32_t, kEstBands> end20{};     // 20 dB below cell `first`, within 300 cells
    std::array<std::int32_t, kEstBands> end60{};     // 60 dB below cell `first`
    std::array<std::int32_t, kEstBands> mixEnd60{};  // 60 dB below cell mixMs
};

// Spans from cell f. A first cell outside 0..endMs - 1 is clamped into it (and reported as
// `first`); a model without cells gives first = f and every span 0.
Spans spansAt(const SceneModel& model, std::int32_t f);

} // namespace qv::rvb::room::design::sb
