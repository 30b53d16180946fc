#pragma once
// The scene decay model of a design case: the solved scene, its rendered early response and the
// modelled diffuse energy per millisecond in the model and estimator bands.

#include "qv/design/cp/CaseDef.h"
#include "qv/design/sb/SceneModel.h"

#include <vector>

namespace qv::rvb::room::design::cp {

// 540 frequencies covering 0..24 kHz: 5 Hz for 0..10 Hz, then 1/48-octave cells from 10 Hz.
// Weights are the cells' shares of 24 kHz and sum to 1.
struct ModelGrid {
    std::vector<double> centres;
    std::vector<double> weights;
};

inline constexpr int kGridSize = 540;

// Built once per process on first use.
const ModelGrid& modelGrid();

// Decay time at f: targetT(f, T1k, lowDecay), tilted by (f / 1000)^tilt and clamped to 0.05..12 s.
double tEff(double f, double T1k, double lowDecay, double tilt);

// The scene model of a case. Throws std::runtime_error "non-integer aligned origin" when the
// predelay is not a whole number of 48 kHz samples, and "t_end search ran out of length" when a
// band's diffuse curve never falls 70 dB below its level at the last check point.
sb::SceneModel buildSceneT(const CaseDef& c);

} // namespace qv::rvb::room::design::cp
