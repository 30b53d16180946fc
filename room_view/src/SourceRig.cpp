// The sound source as drawn in the room: a glowing disc over its floor marker, with a stem
// while it is lit, its side letter when the source is a pair and the lock badge. Each disc
// appends the screen record picking reads.

#include "RoomViewImpl.h"

#include "qv/ui_kit/Archivo.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
constexpr double kSourceMarker = 0.1; // m: half width of the source's floor marker
} // namespace

// Draws back to front: the floor marker, a dashed stem from floor to disc while the hover fade is
// above 0.01, a dark backdrop, the gradient disc, its ring and white core, then the side letter
// and lock badge. It ends by appending a pick record at the disc centre.
void RoomView::Impl::drawSource (juce::Graphics& g, const Palette& palette, const model::Vec3& position, int side,
                                 bool single)
{
    const float fade = hoverFade[fadeSource];
    const auto q = screenOf (position);
    const model::Vec3 floorPoint { position[0], 0.0, position[2] };
    const auto f = screenOf (floorPoint);
    const double depth = model::project (camera, position).depth;
    // Perspective size in pixels, never below 5. For example, focal 500 at depth 2 gives 0.11 *
    // 250 = 27.5. A point at or behind the camera (depth <= 0) falls back to the 5 px floor.
    const float size = std::max (depth > 0.0 ? 0.11f * (float) (camera.focal / depth) : 0.0f, 5.0f);

    // Floor marker.
    const float half = f.getDistanceFrom (screenOf ({ floorPoint[0] + kSourceMarker, 0.0, floorPoint[2] }));
    const auto top = screenOf ({ floorPoint[0], 0.0, floorPoint[2] + kSourceMarker });
    // The near edge is clamped at z = 0, so a source closer than 0.1 m to z = 0 gets a marker cut
    // at that line.
    const auto bottom = screenOf ({ floorPoint[0], 0.0, std::max (floorPoint[2] - kSourceMarker, 0.0) });
    // The height is kept at 2 px or more, so a flat or inverted projection still leaves a visible
    // ellipse.
    const juce::Rectangle<float> marker (f.x - half, top.y, 2.0f * half, std::max (bottom.y - top.y, 2.0f));
    // Fill alpha runs from 0.07 at rest to 0.14 fully hovered; the outline below runs from 0.24 to
    // 0.45.
    g.setColour (palette.accentMid.withAlpha (0.07f * fade + 0.07f));
    g.fillEllipse (marker);
    g.setColour (palette.accentMid.withAlpha (0.21f * fade + 0.24f));
    g.drawEllipse (marker, 1.0f);

    if (fade > 0.01f)
    {
        const float dashes[] = { 2.0f, 3.0f };
        g.setColour (palette.accentMid.withAlpha (0.45f * fade));
        g.drawDashedLine ({ f, q }, dashes, 2, 1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (q));
    // Disc radius grows with the fade. With size 20 it is 22.7 px at rest and 28 px fully hovered.
    const float rho = (0.53f * fade + 2.27f) * size * 0.5f;
    // The radial fill runs from the light accent at the centre, through a 0.4 alpha accent at 35%,
    // to transparent at rho.
    juce::ColourGradient disc (palette.accentLight.withAlpha (0.8f), q, palette.accent.withAlpha (0.0f),
                               q.translated (rho, 0.0f), true);
    disc.addColour (0.35, palette.accent.withAlpha (0.4f));
    g.setGradientFill (disc);
    g.fillEllipse (juce::Rectangle<float> (2.0f * rho, 2.0f * rho).withCentre (q));
    g.setColour (palette.accentLight);
    g.drawEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (q), 1.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (q));

    if (! single)
    {
        // The letter box sits above the disc; its lift grows with size so it clears larger discs.
        const juce::Rectangle<float> box (q.x - 10.0f, q.y - 1.3f * size - 13.0f, 20.0f, 12.0f);
        const juce::String letter = side == 0 ? "L" : "R";
        g.setFont (archivo (10.5f, true));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // Three dark copies nudged down and sideways make a soft shadow under the white letter.
        for (const auto offset : { juce::Point<float> (0.0f, 1.0f), { 0.8f, 0.8f }, { -0.8f, 0.8f } })
            g.drawText (letter, box + offset, juce::Justification::centredBottom, false);
        g.setColour (juce::Colours::white);
        g.drawText (letter, box, juce::Justification::centredBottom, false);
    }

    // Only one badge per rig: a single source shows it, and a pair shows it on the right (side 1)
    // only.
    if (sourceLocked && (single || side == 1))
    {
        const juce::Point<float> centre (q.x + 2.2f * size + 8.0f, q.y - 1.6f * size - 4.0f);
        const auto badge = juce::Rectangle<float> (18.0f, 18.0f).withCentre (centre);
        g.setColour (juce::Colour (0xd9060708));
        g.fillEllipse (badge);
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.drawEllipse (badge, 1.0f);
        g.setColour (palette.text);
        juce::Path shackle;
        // The arc from -halfPi to halfPi passes over the top, forming the shackle above the filled
        // body rectangle.
        shackle.addCentredArc (centre.x, centre.y - 2.0f, 2.6f, 2.6f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (1.4f));
        g.fillRect (centre.x - 3.6f, centre.y - 1.5f, 7.2f, 5.6f);
    }

    // The pick radius is 2.2 * size, slightly wider than the disc at full hover (1.4 * size), so
    // picking tolerates near misses.
    hitItems.push_back ({ Kind::source, q, 2.2f * size });
}

} // namespace qv::room::ui
