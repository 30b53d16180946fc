#pragma once
// The 16 line delays of the late network: geometrically spaced targets scaled to the room and its
// decay, each moved to the nearest whole sample count that is coprime with every delay before it.
// Pure function; safe on any thread.

#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::att {

struct RoomDims {
    double width = 0.0;    // m
    double depth = 0.0;    // m
    double height = 0.0;   // m
};

// share is the part of the decay rung that the 16 targets add up to (unless the room's mean free
// path is longer). Pairwise coprime; fewer than 16 only if a line finds no coprime candidate
// within 64 samples of its target.
std::vector<std::int32_t> makeDelays(double fs, const RoomDims& dims, double decayS, double share);

} // namespace qv::rvb::room::design::att
