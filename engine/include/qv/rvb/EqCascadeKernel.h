#pragma once
// The forms of the state-variable cascade wavefront (`runCascadePair`); all give the same bits,
// the choice is speed only.

#include "qv/rvb/EqStages.h"

namespace qv::rvb {

enum class CascadeKernel {
    four,    // four stages of one cascade per vector
    eight,   // four stages of each cascade side by side in one eight-wide vector (AVX2, no FMA)
};

// Whether this processor runs `k`, and the fastest form it runs (decided once).
bool runs(CascadeKernel k) noexcept;
CascadeKernel fastestCascadeKernel() noexcept;

// `runCascadePair` in eight-wide vectors; only where `runs(CascadeKernel::eight)`.
void runCascadePairEight(SV* a, float* xa, SV* b, float* xb, int stages, int n) noexcept;

} // namespace qv::rvb
