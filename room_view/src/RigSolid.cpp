// The kit's lit cylinder: its screen silhouette is the convex hull of its two end rings, filled
// with a gradient sampled across the visible half of its side, then its caps that face the eye.

#include "RigKit.h"
#include "RoomViewImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace rig
{
// Computes the convex hull of the points with the monotone chain method and returns it as a closed
// path. The vector is taken by value so it can be sorted in place. Fewer than three points, or a
// hull that collapses to fewer than three corners (for example, all points on one line), yield an
// empty path.
juce::Path hullPath (std::vector<juce::Point<float>> points)
{
    juce::Path path;
    if (points.size() < 3)
        return path;
    std::sort (points.begin(), points.end(),
               [] (juce::Point<float> a, juce::Point<float> b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [] (juce::Point<float> o, juce::Point<float> a, juce::Point<float> b)
    { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // A chain holds at most one entry per point plus the repeated start, so twice the input size
    // is always enough room.
    std::vector<juce::Point<float>> hull (2 * points.size());
    size_t k = 0;
    for (const auto& p : points) // lower chain
    {
        // A non-positive turn means the last corner is collinear or bends the wrong way, so it is
        // dropped; this also removes collinear points from the hull.
        while (k >= 2 && turn (hull[k - 2], hull[k - 1], p) <= 0.0f)
            --k;
        hull[k++] = p;
    }
    // The upper chain may pop only down to this mark, so it never eats into the lower chain it
    // closes onto.
    const size_t lower = k + 1;
    // Starts at the second-to-last sorted point, because the last one already ends the lower
    // chain, and walks down to index 0, which is appended again.
    for (auto i = points.size() - 1; i-- > 0;) // upper chain
    {
        while (k >= lower && turn (hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    hull.resize (k - 1); // the last point repeats the first
    if (hull.size() < 3)
        return path;
    path.startNewSubPath (hull.front());
    for (size_t i = 1; i < hull.size(); ++i)
        path.lineTo (hull[i]);
    path.closeSubPath();
    return path;
}
} // namespace rig

using namespace rig;

// Builds an orthonormal frame u, w around the axis. The helper vector is world up unless the axis
// is within about 26° of vertical, where the cross product would degenerate; a vertical mast (0,
// 1, 0) therefore uses the x axis instead.
rig::SolidShading RoomView::Impl::solidShading (const model::Vec3& a, const model::Vec3& b, double radius,
                                                const Finish& finish, int caps) const
{
    SolidShading out;
    const auto screen = [this] (const model::Vec3& p) { return screenOf (p); };
    const model::Vec3 eye { camera.x, camera.y, camera.z };

    const auto d = normalize (b - a);
    const model::Vec3 reference = std::abs (d[1]) < 0.9 ? model::Vec3 { 0.0, 1.0, 0.0 } : model::Vec3 { 1.0, 0.0, 0.0 };
    const auto u = normalize (cross (d, reference));
    const auto w = cross (d, u);
    const auto around = [&] (double theta) { return u * std::cos (theta) + w * std::sin (theta); };

    std::array<std::vector<model::Vec3>, 2> rings;
    std::vector<juce::Point<float>> outline;
    // Both rings share the same offsets, so index i on ring 0 and index i on ring 1 lie on one
    // line parallel to the axis.
    for (int i = 0; i < kRingPoints; ++i)
    {
        const auto offset = around (juce::MathConstants<double>::twoPi * i / kRingPoints) * radius;
        rings[0].push_back (a + offset);
        rings[1].push_back (b + offset);
    }
    for (const auto& ring : rings)
        for (const auto& p : ring)
            outline.push_back (screen (p));
    out.silhouette = hullPath (std::move (outline));
    const auto bounds = out.silhouette.getBounds();
    // Below 0.3 px in both directions the solid is left invisible and nothing else is computed.
    if (bounds.getWidth() < 0.3f && bounds.getHeight() < 0.3f)
        return out;
    out.visible = true;

    // Shade across the silhouette: sample the side facing the eye, ordered by where each sample
    // lands across the screen axis.
    const auto m = (a + b) * 0.5;
    // A single view direction, from the middle of the axis to the eye, lights every sample.
    const auto c = normalize (eye - m);
    const auto pm = screen (m);
    const auto axis = screen (b) - screen (a);
    const float axisLength = axis.getDistanceFromOrigin();
    // Unit normal to the screen axis. When the axis shrinks below 0.01 px (seen end-on), screen x
    // is used instead.
    const juce::Point<float> perp = axisLength > 0.01f ? juce::Point<float> (-axis.y, axis.x) / axisLength
                                                       : juce::Point<float> (1.0f, 0.0f);
    struct Sample
    {
        float key;
        juce::Colour colour;
    };
    std::vector<Sample> samples;
    for (int j = 0; j < kShadeSamples; ++j)
    {
        const auto n = around (juce::MathConstants<double>::twoPi * j / kShadeSamples);
        // Only the side normals that face the eye are shaded.
        if (dot (n, c) <= 0.0)
            continue;
        const auto q = screen (m + n * radius) - pm;
        // The key is how far the sample's surface point lands across the silhouette, measured
        // along perp from the projected middle.
        samples.push_back ({ q.x * perp.x + q.y * perp.y, litRig (finish, n, c) });
    }
    std::stable_sort (samples.begin(), samples.end(), [] (const Sample& x, const Sample& y) { return x.key < y.key; });
    const float span = samples.size() >= 2 ? samples.back().key - samples.front().key : 0.0f;
    // Stops are normalised across the sampled span. For keys −4, 0 and 6 the span is 10, so the
    // stops fall at 0, 0.4 and 1. With a span of 0.05 px or less, one flat colour is used instead,
    // lit as if facing the eye.
    if (samples.size() >= 2 && span > 0.05f)
    {
        out.from = pm + perp * samples.front().key;
        out.to = pm + perp * samples.back().key;
        for (const auto& s : samples)
            out.stops.push_back ({ (s.key - samples.front().key) / span, s.colour });
    }
    else
    {
        out.flat = litRig (finish, c, c);
    }

    for (int end = 0; end < 2; ++end)
    {
        // Bit 0 requests the cap at a, and bit 1 the cap at b. For example, caps = 2 draws only
        // the end at b.
        if ((caps & (1 << end)) == 0)
            continue;
        const auto& centre = end == 0 ? a : b;
        const auto normal = end == 0 ? d * -1.0 : d;
        // A cap is skipped when the eye is on or behind the plane it faces.
        if (dot (eye - centre, normal) <= 0.0)
            continue; // faces away from the eye
        SolidShading::Cap cap;
        // The cap outline follows ring order rather than a hull.
        cap.outline.startNewSubPath (screen (rings[(size_t) end][0]));
        for (int i = 1; i < kRingPoints; ++i)
            cap.outline.lineTo (screen (rings[(size_t) end][(size_t) i]));
        cap.outline.closeSubPath();
        cap.colour = litRig (finish, normal, normalize (eye - centre));
        out.caps.push_back (std::move (cap));
    }
    return out;
}

void RoomView::Impl::solid (juce::Graphics& g, const model::Vec3& a, const model::Vec3& b, double radius,
                            const Finish& finish, int caps, const juce::Image* texture) const
{
    const auto shading = solidShading (a, b, radius, finish, caps);
    if (! shading.visible)
        return;
    if (shading.stops.empty())
    {
        g.setColour (shading.flat);
    }
    else
    {
        // The end stops come from the gradient's two ends, so only the interior stops, indices 1
        // to size − 2, are added.
        juce::ColourGradient gradient (shading.stops.front().second, shading.from, shading.stops.back().second,
                                       shading.to, false);
        for (size_t i = 1; i + 1 < shading.stops.size(); ++i)
            gradient.addColour (shading.stops[i].first, shading.stops[i].second);
        g.setGradientFill (gradient);
    }
    g.fillPath (shading.silhouette);
    if (texture != nullptr)
    {
        // The texture is laid over the shaded fill at 0.6 opacity, within the same silhouette.
        g.setTiledImageFill (*texture, 0, 0, 0.6f);
        g.fillPath (shading.silhouette);
    }
    // Caps are painted last so they cover the side where they overlap it.
    for (const auto& cap : shading.caps)
    {
        g.setColour (cap.colour);
        g.fillPath (cap.outline);
    }
}
} // namespace qv::room::ui
