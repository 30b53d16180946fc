/*
 * Maps positions in metres inside a room to normalised 0..1 controls and back. A clearance band is
 * kept from each wall: across is centred on the room's middle, depth runs reversed, and height
 * starts above the floor. Each pair uses the same rounded extent and clearance, so the two
 * directions invert each other up to grid rounding.
 */
#include "qv/engine/Positions.h"

#include "qv/engine/Controls.h"

#include <algorithm>

namespace qv::room {
namespace {

constexpr double kVerticalClearance = 0.3;

double roundedExtent(double extent) noexcept { return roundToGrid(extent, 1000.0); }

// Limits to 0..1 and rounds to the position grid; a room without a span gives the middle.
double toNorm(double offset, double span) noexcept
{
    if (!(span > 0.0))
        return 0.5;
    double const n = offset / span;
    if (n < 0.0)
        return 0.0;
    return roundToGrid(std::min(n, 1.0), 100000.0);
}

double limited(double n) noexcept { return std::clamp(n, 0.0, 1.0); }

} // namespace

double clearanceM(double extent, bool vertical) noexcept
{
    // Horizontal clearance is 12% of the extent, capped at 0.3 m: 2 m gives 0.24 m, and 2.5 m or
    // more gives 0.3 m.
    return vertical ? kVerticalClearance : std::min(0.12 * extent, kVerticalClearance);
}

double acrossToNorm(double x, double widthM) noexcept
{
    double const w = roundedExtent(widthM);
    double const c = clearanceM(w, false);
    // With w = 6, c is 0.3 and the span is 5.4, so x = 0 maps to 2.7 / 5.4 = 0.5.
    return toNorm(x + w / 2.0 - c, w - 2.0 * c);
}

double depthToNorm(double y, double depthM) noexcept
{
    double const d = roundedExtent(depthM);
    double const c = clearanceM(d, false);
    // n is 0 at y = d - c and rises to 1 at y = c.
    return toNorm(d - y - c, d - 2.0 * c);
}

double heightToNorm(double z, double heightM) noexcept
{
    double const h = roundedExtent(heightM);
    return toNorm(z - kVerticalClearance, h - 2.0 * kVerticalClearance);
}

double normToAcross(double n, double widthM) noexcept
{
    double const w = roundedExtent(widthM);
    double const c = clearanceM(w, false);
    return limited(n) * (w - 2.0 * c) + c - w / 2.0;
}

double normToDepth(double n, double depthM) noexcept
{
    double const d = roundedExtent(depthM);
    double const c = clearanceM(d, false);
    return d - (limited(n) * (d - 2.0 * c) + c);
}

double normToHeight(double n, double heightM) noexcept
{
    double const h = roundedExtent(heightM);
    return limited(n) * (h - 2.0 * kVerticalClearance) + kVerticalClearance;
}

} // namespace qv::room
