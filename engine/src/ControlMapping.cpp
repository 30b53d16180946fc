/*
 * Maps the plugin's design controls to a room case definition and its output controls to output
 * parameters. Continuous values are copied through, and integer selections are looked up in fixed
 * name tables. The material offset, decay class and size class are computed from the copied
 * parameters rather than the raw inputs, so they describe what the case carries.
 */
#include "qv/room/ControlMapping.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qv::room {

namespace {

constexpr std::array<char const*, 4> kSurfaces{"timber", "plaster", "masonry", "treated"};
constexpr std::array<char const*, 2> kReceivers{"near", "coincident"};
constexpr std::array<char const*, 3> kLaws{"physical", "gentle", "constant"};

} // namespace

rvb::room::design::cp::CaseDef caseFor(DesignInputs const& in) {
    rvb::room::design::cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    auto& p = c.params;
    p.width = in.widthM;
    p.depth = in.depthM;
    p.height = in.heightM;
    p.decay = in.decayS;
    p.diffusion = in.diffusionPct;
    p.predelayMs = in.predelayMs;
    p.sourceX = in.sourceAcross;
    p.sourceY = in.sourceDepth;
    p.sourceZ = in.sourceHeight;
    p.sourceWidth = in.sourceWidthM;
    p.listenerX = in.listenerAcross;
    p.listenerY = in.listenerDepth;
    p.listenerZ = in.listenerHeight;
    // Selections are clamped to the table sizes, 0..3 for surfaces and 0..2 for laws, so an
    // out-of-range index takes the nearest end.
    p.surface = kSurfaces[static_cast<std::size_t>(std::clamp(in.surfaces, 0, 3))];
    p.mic = kReceivers[in.mic > 0 ? 1 : 0];
    p.law = kLaws[static_cast<std::size_t>(std::clamp(in.law, 0, 2))];
    p.inputs = in.inputMono ? "mono" : "stereo";
    p.outputs = in.outputMono ? "mono" : "stereo";
    c.lowDecay = in.lowDecayX;
    c.materialOffset = p.surface == "masonry" ? 0.15 : (p.surface == "treated" ? -0.15 : 0.0);
    double const d = p.decay;
    // A decay under 0.5 is short and one under 2.0 is mid; anything else is long, including a NaN,
    // which fails both tests.
    c.decayClass = d < 0.5 ? "short" : (d < 2.0 ? "mid" : "long");
    double const v = p.width * p.depth * p.height;
    // The volume is width × depth × height; a 5 × 4 × 3 room gives exactly 60 and so counts as
    // medium.
    c.sizeClass = v < 60.0 ? "small" : (v < 600.0 ? "medium" : "large");
    return c;
}

rvb::room::OutputParams outputFor(OutputInputs const& in) noexcept {
    rvb::room::OutputParams o;
    o.earlyLateDb = in.earlyLateDb;
    o.wetTrimDb = 0.0;
    o.postEqOn = in.postEqOn;
    o.stereo = in.stereoPct / 100.0;
    // Switching the direct path off forces minus infinity dB, whatever the direct level is.
    o.directDb = in.directOff ? -std::numeric_limits<double>::infinity() : in.directDb;
    o.mix = in.mixPct / 100.0;
    o.outputDb = in.outputDb;
    o.bypass = in.bypass;
    return o;
}

} // namespace qv::room
