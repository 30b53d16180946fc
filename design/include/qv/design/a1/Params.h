#pragma once
// The scene description the solver turns into a Frame, and the room's dimensions.
// Lengths in metres (x across the width, y along the depth, z up); the listener faces -y.

#include <array>
#include <string>

namespace qv::rvb::room::design::a1 {

// A point or direction in room coordinates: x, y, z.
using Point = std::array<double, 3>;

struct Params {
    double width = 6.0;    // m
    double depth = 7.0;    // m
    double height = 3.0;   // m
    double decay = 0.8;    // decay time at 1 kHz, s
    double diffusion = 40.0;   // percent
    double predelayMs = 0.0;
    // Positions normalised 0..1 inside the wall clearances (see fromNorm).
    double sourceX = 0.44;
    double sourceY = 0.16;
    double sourceZ = 0.5;
    double sourceWidth = 1.0;   // m
    double listenerX = 0.6;
    double listenerY = 0.66;
    double listenerZ = 0.55;
    std::string surface = "timber";   // "plaster", "masonry", "treated"; anything else is timber
    std::string mic = "near";         // "near" (spaced pair) or "coincident"
    std::string law = "gentle";       // distance law: "physical", "gentle" or "constant"
    std::string inputs = "stereo";    // "mono" or anything else
    std::string outputs = "stereo";   // "mono" or anything else

    // Field by field; the editor compares scenes to skip redundant solves.
    bool operator==(const Params&) const = default;
};

struct Dims {
    double width = 0.0;
    double depth = 0.0;
    double height = 0.0;
    double volume = 0.0;   // width x depth x height, m^3
    double area = 0.0;     // total surface, m^2
};

} // namespace qv::rvb::room::design::a1
