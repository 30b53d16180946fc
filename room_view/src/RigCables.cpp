// Microphone cables: a dark stroke with a faint highlight above it, along routes whose corners
// are rounded like a cable's bends.

#include "RigKit.h"
#include "RoomViewImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace rig
{
std::vector<model::Vec3> roundedRoute (const std::vector<model::Vec3>& route, double radius)
{
    // Fewer than three points have no inner corner and are returned unchanged.
    if (route.size() < 3)
        return route;
    std::vector<model::Vec3> out { route.front() };
    for (size_t i = 1; i + 1 < route.size(); ++i)
    {
        const auto& p = route[i - 1];
        const auto& c = route[i];
        const auto& n = route[i + 1];
        const double rho = std::min ({ radius, length (p - c) / 2.0, length (n - c) / 2.0 });
        // A zero-length segment normalises to zero, so start and end collapse onto c.
        const auto toP = normalize (p - c), toN = normalize (n - c);
        const auto start = c + toP * rho, end = c + toN * rho;
        const auto control1 = c + toP * (0.45 * rho), control2 = c + toN * (0.45 * rho);
        out.push_back (start);
        for (int k = 1; k <= 6; ++k)
        {
            const double t = k / 6.0, s = 1.0 - t;
            out.push_back (start * (s * s * s) + control1 * (3.0 * s * s * t) + control2 * (3.0 * s * t * t)
                           + end * (t * t * t));
        }
    }
    out.push_back (route.back());
    return out;
}
} // namespace rig

// Projects the route to a screen polyline and strokes it 6.5 mm wide at the given scale, never
// thinner than 1 px.
void RoomView::Impl::drawCable (juce::Graphics& g, const std::vector<model::Vec3>& route, double pixelsPerMetre) const
{
    if (route.size() < 2)
        return;
    juce::Path path;
    path.startNewSubPath (screenOf (route.front()));
    for (size_t i = 1; i < route.size(); ++i)
        path.lineTo (screenOf (route[i]));
    const float c = std::max ((float) (pixelsPerMetre * 0.0065), 1.0f);
    g.setColour (juce::Colour (0xff0b0c0e));
    g.strokePath (path, juce::PathStrokeType (c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // A thin sheen along the upper left of the cable.
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // The sheen is 0.35 of the width, shifted up and left by a fraction of the width.
    g.strokePath (path, juce::PathStrokeType (0.35f * c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (-0.2f * c, -0.25f * c));
}
} // namespace qv::room::ui
