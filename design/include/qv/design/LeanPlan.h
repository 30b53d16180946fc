#pragma once
// Entry to the late plan: per-band level corrections from a fixed linear model of four coarse
// properties of the case (decay class, size class, low-decay multiplier, material offset), one
// set for 48 kHz and one for every other rate.

#include "qv/design/cp/CaseDef.h"
#include "qv/design/cp/S1Plan.h"
#include "qv/design/sb/SceneModel.h"

#include <array>

namespace qv::rvb::room::design {

namespace cp {
class S1Cache;
}

using ResidTable = std::array<std::array<std::array<double, 9>, 7>, 2>;   // [48 kHz or other][band][key column]

const ResidTable& residTable();

// Effect coding: 1, then (1, 0), (0, 1) or (-1, -1) for each of the four three-level factors.
std::array<double, 9> keyRow(const cp::CaseDef& caseDef);

// designPlan with the corrections of `table` for fs (the 48 kHz row only at exactly 48000).
cp::S1Plan leanPlan(const sb::SceneModel& model, const cp::CaseDef& caseDef, double fs, const ResidTable& table,
                    cp::S1Cache* cache, const std::array<double, 4>* tapWeights48);

bool leanFiller(const cp::S1Plan& plan);

} // namespace qv::rvb::room::design
