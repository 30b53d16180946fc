// The equaliser overlay's painting: grid and labels, spectrum, band curves, the selected
// band's fill, the sum, the nodes, the HUD, the focus ring, the help line and the hint.

#include "EqOverlayImpl.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/ui_kit/PowerIcon.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
    // The colour of the gain row when the band boosts.
    const juce::Colour kBoostGreen { 74, 222, 104 };

    // A polyline through the points that leaves out those within 0.05 points of a straight run.
    template <typename PointAt>
    juce::Path curvePath (int count, PointAt pointAt)
    {
        // The method keeps an anchor and the range [lo, hi] of slopes from the anchor that keep
        // every skipped point within tol vertically. When a point's slope leaves that range, the
        // previous point becomes a vertex and the range restarts from it. For example, (0,0),
        // (1,0.01), (2,0.02), (3,1) become (0,0) → (2,0.02) → (3,1).
        juce::Path path;
        if (count <= 0)
            return path;
        constexpr float tol = 0.05f;
        juce::Point<float> anchor = pointAt (0);
        int anchorIndex = 0;
        float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
        path.startNewSubPath (anchor);
        for (int i = 0; i + 1 < count; ++i)
        {
            const auto p = pointAt (i + 1);
            float dx = p.x - anchor.x;
            // When the anchor is the previous point, there is nothing between them to emit yet.
            if (dx > 0.000001f && anchorIndex < i)
            {
                const float s = (p.y - anchor.y) / dx;
                if (s < lo || s > hi)
                {
                    anchor = pointAt (i);
                    anchorIndex = i;
                    path.lineTo (anchor);
                    lo = -std::numeric_limits<float>::infinity();
                    hi = std::numeric_limits<float>::infinity();
                    dx = p.x - anchor.x;
                }
            }
            // A vertical or backward step has no usable slope, so it becomes a vertex and the
            // range resets.
            if (dx <= 0.000001f)
            {
                path.lineTo (p);
                anchor = p;
                anchorIndex = i + 1;
                lo = -std::numeric_limits<float>::infinity();
                hi = std::numeric_limits<float>::infinity();
            }
            else
            {
                hi = std::min (hi, (p.y + tol - anchor.y) / dx);
                lo = std::max (lo, (p.y - tol - anchor.y) / dx);
            }
        }
        // The last point is added unless it is already a vertex.
        if (anchorIndex != count - 1)
            path.lineTo (pointAt (count - 1));
        return path;
    }
} // namespace

juce::Rectangle<int> EqOverlay::Impl::ShadowCache::reach (const juce::Path& outline)
{
    // Covers both the outline and its offset copy, grown by the blur radius plus one. paint clips
    // to this so the shadow and body fill only what they touch.
    return (outline.getBounds().getSmallestIntegerContainer() + kOffset).getUnion (outline.getBounds().getSmallestIntegerContainer()).expanded (kRadius + 1);
}

void EqOverlay::Impl::ShadowCache::draw (juce::Graphics& g, const juce::Path& outline)
{
    // Black at alpha 0.5, radius 14, offset (0, 5), rendered at the device's pixel size.
    const float s = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // The blurred image is rebuilt only when it is missing, the pixel scale changed, or the
    // outline differs; otherwise the cached image is drawn again.
    if (image.isNull() || s != scale || ! (outline == shape))
    {
        shape = outline;
        scale = s;
        // area is the offset outline's bounds grown by the blur radius. The mask is filled with
        // the outline translated into area-local coordinates and scaled to device pixels.
        area = (outline.getBounds().getSmallestIntegerContainer() + kOffset).expanded (kRadius + 1);
        juce::Image mask (juce::Image::SingleChannel, juce::roundToInt (area.getWidth() * s), juce::roundToInt (area.getHeight() * s), true);
        {
            juce::Graphics mg (mask);
            mg.setColour (juce::Colours::white);
            mg.fillPath (outline, juce::AffineTransform::translation (static_cast<float> (kOffset.x - area.getX()), static_cast<float> (kOffset.y - area.getY()))
                                      .scaled (s));
        }
        // The blur radius is scaled too, so the softness is the same in points at any scale.
        juce::ImageEffects::applySingleChannelBoxBlurEffect (juce::roundToInt (kRadius * s), mask, image);
    }
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The single-channel image is drawn with its alpha filled by the current colour, and scaled
    // back by 1/scale at area's origin.
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (static_cast<float> (area.getX()), static_cast<float> (area.getY())), true);
}

void EqOverlay::paint (juce::Graphics& g)
{
    auto& m = *impl;
    const Palette& p = paletteFor (*this);
    // Under bypass, the grid, curves and nodes are dimmed to 34% in one layer. The HUD, focus
    // ring, help and hint are drawn after the layer ends, so they keep full strength.
    if (m.bypassed)
        g.beginTransparencyLayer (0.34f);
    m.paintGrid (g, p);
    m.paintCurves (g, p);
    const float alphaBefore = m.hudAlpha;
    // The HUD is re-evaluated before pennant(), so the geometry follows the current hudBand and
    // alpha.
    m.evaluateHud (true);
    juce::ignoreUnused (alphaBefore);
    const auto geometry = m.pennant();
    m.paintNodes (g, p);
    if (m.bypassed)
        g.endTransparencyLayer();

    if (geometry.visible && m.hudAlpha > 0.0f)
    {
        // Kept to the HUD and its shadow: every fill pays for each row of the clip's bounds.
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (Impl::ShadowCache::reach (geometry.outline)))
        {
            // A partial alpha goes through a layer, so where the shadow and body overlap they fade
            // as one image.
            if (m.hudAlpha < 1.0f)
                g.beginTransparencyLayer (m.hudAlpha);
            m.paintPennantBody (g, p, geometry);
            if (m.hudAlpha < 1.0f)
                g.endTransparencyLayer();
        }
    }
    m.paintFocus (g);
    m.paintHelpAndHint (g, p, geometry);
}

void EqOverlay::Impl::paintGrid (juce::Graphics& g, const Palette& p)
{
    const auto& plot = map.plot;
    for (const auto& tick : qv::ui::model::freqTicks (10.0, topHz()))
    {
        // x is rounded so each one-pixel grid line lands on a single column.
        const float xr = std::round (map.xOf (tick.hz));
        g.setColour (juce::Colours::white.withAlpha (tick.major ? 0.1f : 0.05f));
        g.drawVerticalLine (static_cast<int> (xr), plot.getY(), plot.getBottom());
        // Labels are kept 16 points inside the plot's edges, so end ticks are not cut off.
        const float centre = std::clamp (xr + 0.5f, plot.getX() + 16.0f, plot.getRight() - 16.0f);
        const juce::Rectangle<float> box (centre - 30.0f, plot.getBottom() + 9.0f, 60.0f, 14.0f);
        if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
            continue; // laying out text costs even where the clip drops it
        g.setColour (tick.major ? p.text : p.softText);
        g.setFont (archivo (10.5f, tick.major));
        g.drawText (tick.label, box, juce::Justification::centredTop, false);
    }
    // half is half the rung, at least 0.5. With rung 12, half is 6: the 0 dB line gets 0.16 alpha,
    // lines at ±6 and ±12 get 0.08, and the rest get 0.05.
    const float half = std::max (1.0f, range.rung()) / 2.0f;
    for (const auto& tick : qv::ui::model::curveDbTicks (map.topDb, map.bottomDb, range.rung()))
    {
        const float yr = std::round (map.yOf (tick.db));
        const float ratio = tick.db / half;
        const bool onHalf = std::abs (ratio - std::round (ratio)) <= 0.001f;
        g.setColour (juce::Colours::white.withAlpha (std::abs (tick.db) < 0.000001f ? 0.16f : onHalf ? 0.08f : 0.05f));
        g.drawHorizontalLine (static_cast<int> (yr), plot.getX(), plot.getRight());
        const juce::Rectangle<float> box (plot.getRight() + 10.0f, yr + 0.5f - 7.0f, 34.0f, 14.0f);
        if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
            continue;
        g.setColour (p.softText);
        g.setFont (archivo (10.0f, false));
        g.drawText (tick.label, box, juce::Justification::centredLeft, false);
    }
}

void EqOverlay::Impl::buildCurveShapes()
{
    auto& c = curveShapes;
    c = {};
    const auto& plot = map.plot;
    // Grid x positions are computed once and shared by every curve.
    std::array<float, eq::kGridPoints> xs;
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = map.xOf (response.freqs[i]);
    const auto pathOf = [&] (const std::array<float, eq::kGridPoints>& db)
    {
        return curvePath (eq::kGridPoints, [&] (int i)
                          { return juce::Point<float> (xs[static_cast<size_t> (i)], std::max (map.yOf (db[static_cast<size_t> (i)]), plot.getY())); });
    };

    // createStrokedPath replaces its destination, so each resting band gets an outline of its own.
    const juce::PathStrokeType thin (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (int b = 0; b < eq::kBands; ++b)
        if (isOn (b) && b != selected)
            thin.createStrokedPath (c.restingBands.emplace_back(), pathOf (response.bandDb[static_cast<size_t> (b)]));

    // The selected band's fill is closed down to the 0 dB line, and only while the EQ is on.
    if (isOn (selected) && eqOn)
    {
        const auto& db = response.bandDb[static_cast<size_t> (selected)];
        c.selectedFill = pathOf (db);
        c.zeroY = map.yOf (0.0);
        c.selectedFill.lineTo (xs.back(), c.zeroY);
        c.selectedFill.lineTo (xs.front(), c.zeroY);
        c.selectedFill.closeSubPath();
        // Starting at −1 means the first point is always taken, and ties keep the earliest.
        // extremeY becomes the gradient's start.
        float farthest = -1.0f;
        c.extremeY = c.zeroY;
        for (float level : db)
        {
            const float y = map.yOf (level);
            if (std::abs (y - c.zeroY) > farthest)
            {
                farthest = std::abs (y - c.zeroY);
                c.extremeY = y;
            }
        }
        c.hasSelectedFill = true;
    }

    const auto sum = pathOf (response.sumDb);
    // While the EQ is on, the sum gets two glow strokes under a 2.4-point line; while it is off,
    // it gets only a dashed 4/4 line.
    if (eqOn)
    {
        const auto curved = juce::PathStrokeType::curved;
        const auto rounded = juce::PathStrokeType::rounded;
        juce::PathStrokeType (8.0f, curved, rounded).createStrokedPath (c.sumGlowWide, sum);
        juce::PathStrokeType (5.0f, curved, rounded).createStrokedPath (c.sumGlow, sum);
        juce::PathStrokeType (2.4f, curved, rounded).createStrokedPath (c.sumLine, sum);
    }
    else
    {
        const float dashes[] { 4.0f, 4.0f };
        juce::PathStrokeType (2.4f).createDashedStroke (c.sumLine, sum, dashes, 2);
    }
}

void EqOverlay::Impl::paintCurves (juce::Graphics& g, const Palette& p)
{
    // The curves' outlines change only with the bands, the selection, the on flag and the map;
    // the spectrum's 60 Hz repaints reuse them.
    const CurveKey key { responseVersion, map.plot, map.topDb, map.sampleRate, selected, eqOn };
    // Any field that differs from the cached key triggers a rebuild.
    if (! (key == curveShapes.key))
    {
        buildCurveShapes();
        curveShapes.key = key;
    }
    const auto& c = curveShapes;

    juce::Graphics::ScopedSaveState saved (g);
    // Clipped through a path, the repaint's rectangles become one edge table that each fill
    // below copies; a list of rectangles would be turned into a new table for every fill.
    juce::Path plotClip;
    // The clip extends 3 points above and below the plot, the same margin that tickSpectrum
    // repaints.
    plotClip.addRectangle (map.plot.expanded (0.0f, 3.0f).getSmallestIntegerContainer());
    g.reduceClipRegion (plotClip);
    spectrum.paint (g, map, p.theme);

    g.setColour (qv::ui::kCurveRestNeutral.withAlpha (0.45f));
    for (const auto& outline : c.restingBands)
        g.fillPath (outline);

    if (c.hasSelectedFill)
    {
        const auto colour = qv::ui::kCurveRestNeutral;
        // The gradient is used only when the extreme lies more than half a point from the zero
        // line; otherwise the fill is a flat colour.
        if (std::abs (c.extremeY - c.zeroY) > 0.5f)
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.24f), 0.0f, c.extremeY, colour.withAlpha (0.0672f), 0.0f, c.zeroY, false));
        else
            g.setColour (colour.withAlpha (0.24f));
        g.fillPath (c.selectedFill);
    }

    const auto white = p.theme.white;
    // While the EQ is off, only the dashed sum line is drawn, at 35% white.
    if (eqOn)
    {
        g.setColour (white.withAlpha (0.1f));
        g.fillPath (c.sumGlowWide);
        g.setColour (white.withAlpha (0.18f));
        g.fillPath (c.sumGlow);
        g.setColour (white);
    }
    else
        g.setColour (white.withAlpha (0.35f));
    g.fillPath (c.sumLine);
}

void EqOverlay::Impl::paintNodes (juce::Graphics& g, const Palette& p)
{
    for (int b = 0; b < eq::kBands; ++b)
    {
        if (! isOn (b))
            continue;
        const auto [x, y] = nodeOf (b);
        // Each fill pays for every row of the clip's bounds: keep a node's to its own.
        juce::Graphics::ScopedSaveState saved (g);
        // The 22-point box covers the selection ring: radius 9.5 plus half its 2-point stroke is
        // 10.5.
        if (! g.reduceClipRegion (juce::Rectangle<float> (x - 11.0f, y - 11.0f, 22.0f, 22.0f).getSmallestIntegerContainer()))
            continue;
        const auto c = p.theme.bandColour (b);
        // The selected band gets an accent ring around its dot.
        if (b == selected)
        {
            g.setColour (p.theme.accentLight);
            g.drawEllipse (x - 9.5f, y - 9.5f, 19.0f, 19.0f, 2.0f);
        }
        const juce::Rectangle<float> dot (x - 6.5f, y - 6.5f, 13.0f, 13.0f);
        // Active bands get a filled dot with a dark rim; bypassed bands get a hollow ring in the
        // band colour.
        if (! band (b).bypass)
        {
            // A radial gradient centred 2 points up and to the left, lighter at the centre, with a
            // 7.5-point radius.
            g.setGradientFill (juce::ColourGradient (c.interpolatedWith (juce::Colours::white, 0.45f), x - 2.0f, y - 2.0f, c, x + 5.5f, y - 2.0f, true));
            g.fillEllipse (dot);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawEllipse (dot, 1.0f);
        }
        else
        {
            g.setColour (c);
            g.drawEllipse (dot, 1.6f);
        }
    }
}

void EqOverlay::Impl::paintPennantBody (juce::Graphics& g, const Palette& p, const eq::PennantGeom& geo)
{
    // Drawn in order: shadow, translucent body, then a thin white outline.
    hudShadow.draw (g, geo.outline);
    g.setColour (mix (p.raised, juce::Colours::white, 0.06f).withAlpha (0.88f));
    g.fillPath (geo.outline);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.strokePath (geo.outline, juce::PathStrokeType (1.0f));

    const auto& bd = band (hudBand);
    const bool onBypass = hover.kind == eq::HitKind::bypassIcon, onDelete = hover.kind == eq::HitKind::deleteIcon;
    auto power = qv::ui::powerIconPath();
    const juce::Rectangle<float> iconBox (geo.railX - 7.0f, geo.bypassIconY - 6.0f, 14.0f, 14.0f);
    power.applyTransform (power.getTransformToScaleToFit (iconBox, true));
    // The power icon turns text-coloured on hover, soft when the band is bypassed, and accent
    // otherwise.
    g.setColour (onBypass ? p.text : bd.bypass ? p.softText : p.accent);
    g.fillPath (power);

    juce::Path cross;
    // An 8 × 8 cross centred one point below deleteIconY.
    cross.startNewSubPath (geo.railX - 4.0f, geo.deleteIconY - 3.0f);
    cross.lineTo (geo.railX + 4.0f, geo.deleteIconY + 5.0f);
    cross.startNewSubPath (geo.railX + 4.0f, geo.deleteIconY - 3.0f);
    cross.lineTo (geo.railX - 4.0f, geo.deleteIconY + 5.0f);
    g.setColour (onDelete ? p.text : p.softText);
    g.strokePath (cross, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    using RK = eq::PennantGeom::RowKind;
    for (size_t i = 0; i < geo.rows.size(); ++i)
    {
        const auto& row = geo.rows[i];
        juce::Colour c = p.text;
        // The ±0.05 dB colour thresholds match the zeroing used for the gain text, so a gain shown
        // as zero stays neutral.
        if (row.kind == RK::gain && bd.gainDb > 0.05)
            c = kBoostGreen;
        else if (row.kind == RK::gain && bd.gainDb < -0.05)
            c = p.theme.warning;
        // The type and slope rows are clickable, so they use the accent colour and get a veil
        // while hovered.
        if (row.kind == RK::slope || row.kind == RK::type)
        {
            const bool hovered = hover.kind == (row.kind == RK::slope ? eq::HitKind::slopeRow : eq::HitKind::typeRow);
            c = p.accentMid;
            if (hovered)
            {
                g.setColour (p.text.withAlpha (0.06f));
                g.fillRoundedRectangle (row.area, 3.0f);
                c = p.text;
            }
        }
        // A bypassed band dims every row to 55%.
        if (bd.bypass)
            c = c.withMultipliedAlpha (0.55f);
        g.setColour (c);
        // Only the first row is bold, matching the weight textWidth used to measure it.
        g.setFont (archivo (13.0f, i == 0));
        g.drawText (row.text, juce::Rectangle<float> (geo.textRight - 120.0f, row.area.getY(), 120.0f, 18.0f), juce::Justification::centredRight, false);
    }
}

void EqOverlay::Impl::paintFocus (juce::Graphics& g)
{
    // Drawn only when focus came by keyboard and is still held.
    if (! owner.hasKeyboardFocus (false) || ! keyboardUsed)
        return;
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    if (isOn (selected))
    {
        const auto [x, y] = nodeOf (selected);
        // The 24-point ring sits outside the 19-point selection ring. With no band selected, the
        // whole plot is outlined instead.
        g.drawEllipse (x - 12.0f, y - 12.0f, 24.0f, 24.0f, 2.0f);
    }
    else
    {
        const auto& plot = map.plot;
        g.drawRoundedRectangle (plot.getX() + 1.0f, plot.getY() + 1.0f, std::max (plot.getWidth() - 2.0f, 0.0f),
                                std::max (plot.getHeight() - 2.0f, 0.0f), 5.0f, 2.0f);
    }
}

void EqOverlay::Impl::paintHelpAndHint (juce::Graphics& g, const Palette& p, const eq::PennantGeom& geo)
{
    const auto w = static_cast<float> (owner.getWidth()), bottom = static_cast<float> (owner.getHeight());
    // The help line shows until `acted` is set. Its glyphs are laid out once and cached, together
    // with their width.
    if (! acted)
    {
        if (helpLine.getNumGlyphs() == 0)
        {
            const juce::String help (juce::CharPointer_UTF8 ("Click to add a band \xc2\xb7 drag nodes \xc2\xb7 scroll over a node for Q \xc2\xb7 double-click a node to bypass it"));
            helpLine.addLineOfText (archivo (12.0f, false), help, 0.0f, 0.0f);
            helpWidth = helpLine.getBoundingBox (0, -1, true).getWidth();
        }
        const juce::Rectangle<float> around (w / 2.0f - helpWidth / 2.0f - 4.0f, bottom - 56.0f, helpWidth + 8.0f, 24.0f);
        // The help line is skipped while a visible HUD overlaps the 24-point strip around it.
        if (! (geo.visible && hudAlpha > 0.0f && geo.outline.getBounds().intersects (around)))
        {
            // Centred in (0, bottom - 52, width, 16): the baseline sits where drawText puts it.
            const auto box = helpLine.getBoundingBox (0, -1, false);
            const auto place = juce::AffineTransform::translation (w / 2.0f - box.getCentreX(), bottom - 44.0f - box.getCentreY());
            juce::Graphics::ScopedSaveState saved (g);
            if (g.reduceClipRegion (box.transformedBy (place).getSmallestIntegerContainer().expanded (2)))
            {
                g.setColour (p.softText);
                helpLine.draw (g, place);
            }
        }
    }
    if (hint.isNotEmpty() && now() < hintEndMs)
    {
        const auto font = archivo (11.5f, false);
        const float bw = textWidth (hint, 11.5f, false) + 16.0f;
        // The hint box sits 14 points right of and below hintAt, kept 8 points inside the right
        // edge and 32 points above the bottom. Its width is the cached text width plus 16 points
        // of padding.
        const juce::Rectangle<float> box (std::min (hintAt.x + 14.0f, w - bw - 8.0f), std::min (hintAt.y + 14.0f, bottom - 32.0f), bw, 24.0f);
        g.setColour (p.raised);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (p.edge);
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, bw - 1.0f, 23.0f, 4.0f, 1.0f);
        g.setColour (p.text);
        g.setFont (font);
        g.drawText (hint, box, juce::Justification::centred, false);
    }
}
} // namespace qv::room::ui
