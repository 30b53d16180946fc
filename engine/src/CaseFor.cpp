/*
 * Converts the plugin's design controls into the case definition the room designer consumes, and
 * its output controls into output parameters. caseFor copies sizes, decay, diffusion, predelay and
 * the source and listener positions straight through, and turns integer selections into fixed
 * names. It then derives three labels from the copied values: a material offset from the surface
 * name, a decay class from the decay and a size class from the volume. outputFor turns percentages
 * into fractions and a switched-off direct path into minus infinity dB.
 */
#include "qv/engine/CaseFor.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qv::room {
namespace {

constexpr std::array<char const*, 4> kSurfaces{ "timber", "plaster", "masonry", "treated" };
constexpr std::array<char const*, 2> kReceivers{ "near", "coincident" };
constexpr std::array<char const*, 3> kLaws{ "physical", "gentle", "constant" };

template <std::size_t N>
char const* pick(std::array<char const*, N> const& names, std::int32_t index)
{
    return names[static_cast<std::size_t>(std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(N) - 1))];
}

double materialOffsetOf(std::string const& material)
{
    if (material == "masonry")
        return 0.15;
    if (material == "treated")
        return -0.15;
    return 0.0;
}

char const* decayClassOf(double decayS)
{
    if (decayS < 0.5)
        return "short";
    if (decayS < 2.0)
        return "mid";
    return "long"; // also a decay that is not a number
}

char const* sizeClassOf(double volume)
{
    if (volume < 60.0)
        return "small";
    if (volume < 600.0)
        return "medium";
    return "large";
}

} // namespace

rvb::room::design::cp::CaseDef caseFor(DesignInputs const& in)
{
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

    p.surface = pick(kSurfaces, in.surfaces);
    // Any positive mic index selects the coincident receiver; zero and negative indices select
    // near.
    p.mic = kReceivers[in.mic > 0 ? 1 : 0];
    p.law = pick(kLaws, in.law);
    p.inputs = in.inputMono ? "mono" : "stereo";
    p.outputs = in.outputMono ? "mono" : "stereo";

    c.lowDecay = in.lowDecayX;
    c.materialOffset = materialOffsetOf(p.surface);
    c.decayClass = decayClassOf(p.decay);
    c.sizeClass = sizeClassOf(p.width * p.depth * p.height);
    return c;
}

rvb::room::OutputParams outputFor(OutputInputs const& in) noexcept
{
    rvb::room::OutputParams o;
    o.earlyLateDb = in.earlyLateDb;
    // The wet trim is always 0 dB here and is not taken from any input.
    o.wetTrimDb = 0.0;
    o.postEqOn = in.postEqOn;
    // Percentages become fractions without clamping, so 50 gives 0.5 and 150 gives 1.5.
    o.stereo = in.stereoPct / 100.0;
    o.directDb = in.directOff ? -std::numeric_limits<double>::infinity() : in.directDb;
    o.mix = in.mixPct / 100.0;
    o.outputDb = in.outputDb;
    o.bypass = in.bypass;
    return o;
}

} // namespace qv::room
