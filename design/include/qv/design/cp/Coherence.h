#pragma once
// Octave coherence of a receiver's two capsules and the merging of neighbouring octaves whose
// targets hardly differ, which places the crossovers of the late field's coherence split.
// Pure functions; safe on any thread.

#include "qv/design/a1/Frame.h"

#include <array>
#include <vector>

namespace qv::rvb::room::design::cp {

// The six edges 125 sqrt2 2^k Hz between the octaves 125 Hz..8 kHz.
const std::array<double, 6>& cohEdges();

// Mean coherence over 16 log-spaced points in each octave 125 Hz..8 kHz, clamped to +-0.99.
// Equal bit for bit to averaging a1::coherence at those points.
std::array<double, 7> cohTargets(const std::vector<a1::Cap>& caps);

struct CohGroups {
    std::vector<double> edges;    // crossovers between groups, Hz
    std::vector<double> values;   // mean target per group; one more than edges
};

// Groups runs of neighbouring octaves whose targets all lie within tol of each other.
CohGroups cohMerged(const std::array<double, 7>& coh, double tol);

} // namespace qv::rvb::room::design::cp
