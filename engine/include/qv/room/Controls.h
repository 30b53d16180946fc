#pragma once
// The quantised control snapshot the processor hands the engine host every block: a design part,
// whose every change may cost a new room design, and an output part, which only retunes the
// output stage. Plain, trivially copyable values.

#include <cstdint>
#include <type_traits>

namespace qv::room {

struct DesignInputs {
    double widthM = 6.0;
    double depthM = 7.0;
    double heightM = 3.0;
    double decayS = 0.8;
    double lowDecayX = 1.0;
    std::int32_t surfaces = 0;   // 0 timber, 1 plaster, 2 masonry, 3 treated
    double diffusionPct = 40.0;
    double predelayMs = 0.0;     // the predelay heard, after tempo sync
    double sourceAcross = 0.44;  // positions normalised 0..1 inside the wall clearance
    double sourceDepth = 0.16;
    double sourceHeight = 0.5;
    double sourceWidthM = 1.0;
    double listenerAcross = 0.6;
    double listenerDepth = 0.66;
    double listenerHeight = 0.55;
    std::int32_t mic = 0;        // 0 near-spaced, above 0 coincident
    std::int32_t law = 1;        // 0 physical, 1 gentle, 2 constant
    bool inputMono = false;
    bool outputMono = false;

    // Exact equality, field by field: a NaN never equals anything, 0 equals -0.
    bool operator==(DesignInputs const&) const = default;
};

struct OutputInputs {
    double earlyLateDb = 0.0;
    double stereoPct = 100.0;
    double directDb = -60.0;
    double mixPct = 25.0;
    double outputDb = 0.0;
    bool directOff = true;
    bool bypass = false;
    bool postEqOn = true;
};

struct Controls {
    DesignInputs design{};
    OutputInputs output{};
};

static_assert(std::is_trivially_copyable_v<Controls>);

} // namespace qv::room
