// Floor shadows of the rigs: soft contact discs under the stand and its feet, and tapered strips
// cast along the key light by the mast, the legs and the bar.

#include "RigKit.h"
#include "RoomViewImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
using namespace rig;

std::optional<juce::Rectangle<float>> RoomView::Impl::shadowBounds (double x, double z, double radius) const
{
    const auto c = screenOf ({ x, 0.0, z });
    const float half = std::abs (screenOf ({ x + radius, 0.0, z }).x - c.x);
    if (2.0f * half < 1.0f)
        return std::nullopt;
    const float top = screenOf ({ x, 0.0, z + radius }).y;
    // Seen almost edge-on the floor flattens the disc; keep it visible.
    const float height = std::max (screenOf ({ x, 0.0, std::max (z - radius, 0.0) }).y - top, 2.0f);
    return juce::Rectangle<float> (c.x - half, top, 2.0f * half, height);
}

void RoomView::Impl::shadow (juce::Graphics& g, double x, double z, double radius, float opacity) const
{
    const auto bounds = shadowBounds (x, z, radius);
    if (! bounds)
        return;
    g.setOpacity (opacity);
    g.drawImage (softDisc(), *bounds, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

void RoomView::Impl::shadowStrip (juce::Graphics& g, const model::Vec3& a, const model::Vec3& b, double wA, double wB,
                                  float alphaA, float alphaB) const
{
    const auto e = normalize (b - a);
    const model::Vec3 side { -e[2], 0.0, e[0] };
    const juce::ColourGradient fall (juce::Colours::black.withAlpha (alphaA / 5.0f), screenOf (a),
                                     juce::Colours::black.withAlpha (alphaB / 5.0f), screenOf (b), false);
    for (const double k : kFive)
    {
        juce::Path layer;
        quad3 (layer, a + side * (k * wA), b + side * (k * wB), b - side * (k * wB), a - side * (k * wA));
        g.setGradientFill (fall);
        g.fillPath (layer);
    }
}

void RoomView::Impl::quad3 (juce::Path& path, const model::Vec3& p1, const model::Vec3& p2, const model::Vec3& p3,
                            const model::Vec3& p4) const
{
    path.startNewSubPath (screenOf (p1));
    path.lineTo (screenOf (p2));
    path.lineTo (screenOf (p3));
    path.lineTo (screenOf (p4));
    path.closeSubPath();
}
} // namespace qv::room::ui
