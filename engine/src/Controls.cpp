/*
 * Quantises every continuous control onto a fixed decimal grid and compares design inputs field by
 * field. roundToGrid scales a value up, rounds half away from zero and scales it back. snap
 * applies it with a resolution chosen per control, and copies integer selections and switches
 * unchanged from the input.
 */
#include "qv/engine/Controls.h"

#include <cmath>
#include <initializer_list>

namespace qv::room {

double roundToGrid(double x, double scale) noexcept
{
    // The largest double below 0.5: adding 0.5 itself would carry 0.49999999999999994 up.
    double const scaled = x * scale;
    // Example: 1.23456 at scale 1000 is 1234.56; adding just under 0.5 and truncating gives 1235,
    // so the result is 1.235. The copied sign makes -1.23456 give -1.235.
    return std::trunc(scaled + std::copysign(0.49999999999999994, scaled)) / scale;
}

bool DesignInputs::operator==(DesignInputs const& o) const noexcept
{
    // Every design field is compared exactly, so a NaN field makes inputs unequal even to
    // themselves. Values that snap to the same grid point do compare equal.
    return widthM == o.widthM && depthM == o.depthM && heightM == o.heightM && decayS == o.decayS
        && lowDecayX == o.lowDecayX && surfaces == o.surfaces && diffusionPct == o.diffusionPct
        && predelayMs == o.predelayMs && sourceAcross == o.sourceAcross && sourceDepth == o.sourceDepth
        && sourceHeight == o.sourceHeight && sourceWidthM == o.sourceWidthM && listenerAcross == o.listenerAcross
        && listenerDepth == o.listenerDepth && listenerHeight == o.listenerHeight && mic == o.mic && law == o.law
        && inputMono == o.inputMono && outputMono == o.outputMono;
}

Controls snap(Controls const& in) noexcept
{
    // The grid steps are the reciprocals: 0.001 for sizes, source width and predelay, 0.0001 for
    // the decays, 0.01 for diffusion and the output levels, and 0.00001 for positions.
    constexpr double mm = 1000.0, tenThousandth = 10000.0, hundredth = 100.0, position = 100000.0;
    Controls out = in;
    auto& d = out.design;
    for (double* v : { &d.widthM, &d.depthM, &d.heightM, &d.sourceWidthM, &d.predelayMs })
        *v = roundToGrid(*v, mm);
    d.decayS = roundToGrid(d.decayS, tenThousandth);
    d.lowDecayX = roundToGrid(d.lowDecayX, tenThousandth);
    d.diffusionPct = roundToGrid(d.diffusionPct, hundredth);
    for (double* v : { &d.sourceAcross, &d.sourceDepth, &d.sourceHeight, &d.listenerAcross, &d.listenerDepth,
                       &d.listenerHeight })
        *v = roundToGrid(*v, position);
    auto& o = out.output;
    // Output switches such as bypass, post EQ and direct off are not in this list and pass through
    // unchanged.
    for (double* v : { &o.earlyLateDb, &o.stereoPct, &o.directDb, &o.mixPct, &o.outputDb })
        *v = roundToGrid(*v, hundredth);
    return out;
}

} // namespace qv::room
