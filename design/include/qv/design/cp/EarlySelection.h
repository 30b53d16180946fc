#pragma once
// Which image-source paths of a solved scene get an early lane of their own, and an offline
// renderer of that selection for the scene decay model.
//
// Paths are grouped by image source (the path key). First-order groups always get lanes; the
// others compete by energy for a lane budget, with a bonus for groups that had lanes in the
// previous design so that persisting reflections keep their lanes. Unselected paths are merged
// per (source, capsule, order) into lanes that feed only the scatter units.
// Pure computation on the calling thread.

#include "qv/design/a1/Frame.h"
#include "qv/design/a1/SignalHelpers.h"

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

// One merged lane before it is written to a record.
struct S2Proxy {
    std::int32_t source = 0;
    std::int32_t capsule = 0;
    std::int32_t order = 0;
    double delay48 = 0.0;   // energy-weighted mean delay, samples at 48 kHz
    double pole48 = 0.0;    // energy-weighted mean one-pole coefficient at 48 kHz
    double gain = 0.0;      // sqrt of the summed energy
};

struct S2Sel {
    std::vector<std::int32_t> paths;    // indices into Frame::refl, ascending
    std::vector<S2Proxy> merged;        // ascending (source, capsule, order)
    std::vector<std::uint32_t> keys;    // path keys of the selected groups, ascending
};

// Request of the offline renderer.
struct EarlyVar {
    std::int32_t lanes = 128;    // lane budget; 0 or less renders every path
    double keepDb = 3.0;         // bonus for kept keys, dB
    const std::vector<std::uint32_t>* keep = nullptr;   // may be null
};

// Bit 30 marks merged-lane keys so they never equal a path-lane key.
inline constexpr std::uint32_t kMergedLaneBit = 0x40000000u;

// Geometric identity of an image source, shared by all its paths (distinct for indices -8..8).
std::uint32_t pathKey(const a1::Tap& t);

// Lane keys as written to the record.
std::uint32_t pathLaneKey(const a1::Tap& t);
std::uint32_t mergedLaneKey(std::int32_t order, std::int32_t source, std::int32_t capsule);

// The selection; `keep` may be null (no bonus).
S2Sel s2Select(const a1::Frame& frame, int maxLanes, double keepDb, const std::vector<std::uint32_t>* keep);

// Early responses at 48 kHz of the selection, specular paths plus the scatter units.
a1::IR2 renderEarlyVar(const a1::Frame& frame, const EarlyVar& var);

} // namespace qv::rvb::room::design::cp
