#pragma once
// Internal: the working values the late plan's phases hand each other (not part of the plan).

#include "qv/design/cp/S1Plan.h"
#include "qv/design/sb/SceneModel.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp::detail {

using PerTapBand = std::array<std::array<double, 9>, 4>;                 // [tap][band]
using PerTapBandCurve = std::array<std::array<std::vector<double>, 9>, 4>;   // [tap][band][bin]

struct PlanWork {
    // From the unit responses of the injection rows.
    std::int32_t unitLen = 0;
    PerTapBand levelM{}, levelS{}, level{};
    PerTapBandCurve unitEnv;
    // Per model-grid point: decay rate, mean power per pass, diffuser and coherence gains, tail
    // sum, the damped point; per band the normalised band weights.
    std::vector<double> kappa, passFactor, diffuserGain, cohGain, tailSum;
    std::vector<std::complex<double>> dampedPoint;
    std::array<std::vector<double>, 9> bandWeight;
    // Per grid point and tap: exp(kappa x tap time), which moves the tail window to the tap.
    std::vector<std::array<double, 4>> tapShift;
    PerTapBandCurve tapEnv;
};

// Late energy model from the plan's coherence targets (coh): targetLate, tailEnergy, earlyCovers
// and the grid and envelope values.
void lateEnergy(const sb::SceneModel& model, const S1Opts& opts, S1Plan& plan, PlanWork& work);
// Tap weights and late envelopes.
void tapWeights(const sb::SceneModel& model, const S1Opts& opts, S1Plan& plan, const PlanWork& work);
// Input equalisers fitted in up to five passes.
void lateEqFit(const sb::SceneModel& model, S1Plan& plan, const PlanWork& work);
// The bridge window, its missing energy per group and the bridge equalisers.
void bridgePlan(const sb::SceneModel& model, S1Plan& plan);

} // namespace qv::rvb::room::design::cp::detail
