#pragma once

#include <cstdint>

// The quantised control snapshot of one audio block. The design part decides by exact
// equality whether a new room design is needed, so every continuous field is snapped to a
// fixed decimal grid first: jitter below the grid never starts a design.
namespace qv::room {

struct DesignInputs
{
    double widthM = 6.0;
    double depthM = 7.0;
    double heightM = 3.0;
    double decayS = 0.8;
    double lowDecayX = 1.0;
    std::int32_t surfaces = 0; // 0 timber, 1 plaster, 2 masonry, 3 treated
    double diffusionPct = 40.0;
    double predelayMs = 0.0; // as heard, after tempo sync
    // Positions normalised 0..1 inside the wall clearance (see Positions.h).
    double sourceAcross = 0.44;
    double sourceDepth = 0.16;
    double sourceHeight = 0.5;
    double sourceWidthM = 1.0;
    double listenerAcross = 0.6;
    double listenerDepth = 0.66;
    double listenerHeight = 0.55;
    std::int32_t mic = 0; // 0 near-spaced, above 0 coincident
    std::int32_t law = 1; // 0 physical, 1 gentle, 2 constant
    bool inputMono = false;
    bool outputMono = false;

    // Field by field with floating-point equality: a NaN never equals, 0 equals -0.
    bool operator==(DesignInputs const& other) const noexcept;
};

// The output stage's part; it never causes a redesign.
struct OutputInputs
{
    double earlyLateDb = 0.0;
    double stereoPct = 100.0;
    double directDb = -60.0;
    double mixPct = 25.0;
    double outputDb = 0.0;
    bool directOff = true; // set by the processor at a direct level of -59.95 dB or below
    bool bypass = false;
    bool postEqOn = true;
};

struct Controls
{
    DesignInputs design;
    OutputInputs output;
};

// Rounds x to the grid 1/scale, halves away from zero.
double roundToGrid(double x, double scale) noexcept;

// A copy with every continuous field on its grid: sizes and source width 1 mm, decay and
// low-decay multiplier 0.0001, diffusion 0.01 %, predelay 0.001 ms, positions 0.00001,
// output numbers 0.01. Integers and flags, directOff included, are copied unchanged.
Controls snap(Controls const& in) noexcept;

} // namespace qv::room
