#pragma once
// Stage 1 of the late design: the 16 line delays of the network and their fitted attenuations,
// with as few high cuts per line as meet the decay target in every octave band.
// Pure functions; safe on any thread.

#include "qv/design/a1/Params.h"
#include "qv/design/att/LineFit.h"
#include "qv/design/cp/DesignC.h"
#include "qv/design/sb/FdnDesign.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::rvb::room::design::cp {

using DecayTarget = std::function<double(double)>;   // decay time in s at a frequency in Hz

// The stage-1 design of a room for decay target decayAt at fs; seed becomes the polarity seed.
DesignC designS1(const a1::Params& params, double fs, const DecayTarget& decayAt, std::uint32_t seed);

// designS1 without the line fits (no lines, one high cut): the delays, rates, seed, minDelay and
// maxDelayMs, all that the lossless network's unit responses depend on, so that they can be
// measured while the fits run.
DesignC designS1Delays(const a1::Params& params, double fs, std::uint32_t seed);

// The number of high cuts (1..3) whose line fits give the network octave-band decay times within
// tolerance of the target (5 % at 500 Hz..2 kHz, 10 % elsewhere), and those fits in linesOut
// when given. Three cuts are taken whatever their decay times.
std::int32_t chooseHfT(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& decayAt,
                       std::vector<att::LineFit>* linesOut);

// Energy decay rate of the network at f, 1/s (0 for a lossless network).
double kappaOf(const sb::FdnDesign& design, double f);

} // namespace qv::rvb::room::design::cp
