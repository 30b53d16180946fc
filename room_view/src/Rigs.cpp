// The listener and the source as drawn in the room, with their hover highlights, and the height
// handle shown over the one being edited. Each rig appends the screen record picking reads.
// The listener is still drawn as a stand and head outline over its floor ring; the lit tripod
// with microphones replaces that outline.

#include "RoomViewImpl.h"

#include "qv/room/ui/Archivo.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
constexpr double kHandleRise = 0.42;      // m above the listener
constexpr double kRingRadius = 0.55;      // m: the listener's floor ring
constexpr double kHeadRadius = 0.07;      // m, times the rig scale
constexpr double kSourceMarker = 0.1;     // m: half width of the source's floor marker

float distanceBetween (juce::Point<float> a, juce::Point<float> b) { return a.getDistanceFrom (b); }
} // namespace

void RoomView::Impl::drawListener (juce::Graphics& g, const Palette& palette, const model::Vec3& position)
{
    const float fade = hoverFade[fadeListener];
    // Hovering or dragging the floor also lights the listener, since a floor click places it. A
    // dimmed view never highlights.
    const bool highlighted = ! dimmed
                             && (hovered == Kind::listener || hovered == Kind::listenerZ || hovered == Kind::floor
                                 || dragged == Kind::listener || dragged == Kind::listenerZ || dragged == Kind::floor);
    const model::Vec3 foot { position[0], 0.0, position[2] };
    const auto c = screenOf (foot);
    const auto head = screenOf (position);
    // The depth is floored at 0.1 so the head size below stays finite and positive for a listener
    // at or behind the camera.
    const double depth = std::max (model::project (camera, position).depth, 0.1);

    // Floor ring, with a soft halo while lit.
    const float rx = distanceBetween (c, screenOf ({ foot[0] + kRingRadius, 0.0, foot[2] }));
    // The floor radius is measured separately along x and z to give the ring's screen ellipse.
    // Only the vertical radius gets a 2 px floor, which keeps the ring visible when the floor is
    // seen edge-on.
    const float ry = std::max (distanceBetween (c, screenOf ({ foot[0], 0.0, foot[2] + kRingRadius })), 2.0f);
    if (rx > 0.5f && fade > 0.001f)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Squashing by ry / rx about the centre turns the circular radial halo into the floor
        // ellipse. The halo runs out to 1.18 · rx, with its brightest band at 0.86 of that (about
        // 1.015 · rx), just outside the ring; the filled ellipse's 2.36 · rx is that same extent
        // as a diameter.
        g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, c.x, c.y));
        juce::ColourGradient halo (juce::Colours::white.withAlpha (0.0f), c, juce::Colours::white.withAlpha (0.0f),
                                   c.translated (1.18f * rx, 0.0f), true);
        halo.addColour (0.8, juce::Colours::white.withAlpha (0.03f * fade));
        halo.addColour (0.86, juce::Colours::white.withAlpha (0.13f * fade));
        halo.addColour (0.93, juce::Colours::white.withAlpha (0.03f * fade));
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (2.36f * rx, 2.36f * rx).withCentre (c));
    }
    // The ring lights up fully with the listener target's keyboard focus ring.
    const float a = listenerRingLit ? 1.0f : fade, k = listenerRingLit ? 1.0f : 0.0f;
    const float extra = listenerRingLit ? 0.4f : 0.0f;
    const juce::Rectangle<float> ring (c.x - rx, c.y - ry, 2.0f * rx, 2.0f * ry);
    g.setColour (juce::Colours::black.withAlpha (0.27f * a + 0.18f));
    g.drawEllipse (ring, 2.6f + 0.6f * k);
    g.setColour (juce::Colours::white.withAlpha (0.72f * a + 0.2f));
    g.drawEllipse (ring, 1.3f + 0.5f * a + extra);

    // Stand and head.
    const float r = std::max (4.0f, (float) (camera.focal * kHeadRadius * rigScale / depth));
    g.setColour (palette.text.withAlpha (0.7f + 0.3f * fade));
    g.drawLine ({ c, head.translated (0.0f, r) }, 1.4f);
    g.setColour (palette.text.withAlpha (0.18f));
    g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (head));
    g.setColour (palette.text.withAlpha (0.9f));
    g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (head), 1.6f);
    if (fade > 0.01f)
    {
        g.setColour (palette.accentLight.withAlpha (0.95f * fade));
        g.fillEllipse (juce::Rectangle<float> (3.2f, 3.2f).withCentre (head));
    }

    // These screen positions and the hit entry form the record picking reads; the pick radius is
    // at least 12 px.
    listenerBase = c;
    listenerHead = head;
    listenerZHandle = screenOf ({ position[0], position[1] + kHandleRise, position[2] });
    listenerRadius = std::max (0.18f * (float) (camera.focal / depth), 12.0f);
    // The height handle still shows during a height drag even when the view is dimmed.
    if (highlighted || dragged == Kind::listenerZ)
        drawHeightHandle (g, palette, listenerZHandle);
    hitItems.push_back ({ Kind::listener, listenerHead, listenerRadius });
}

void RoomView::Impl::drawSource (juce::Graphics& g, const Palette& palette, const model::Vec3& position, int side,
                                 bool single)
{
    const float fade = hoverFade[fadeSource];
    const auto q = screenOf (position);
    const model::Vec3 floorPoint { position[0], 0.0, position[2] };
    const auto f = screenOf (floorPoint);
    const double depth = model::project (camera, position).depth;
    // The marker size is 0.11 m in perspective, with a 5 px minimum, which is also the size used
    // when the source sits at or behind the camera.
    const float size = std::max (depth > 0.0 ? 0.11f * (float) (camera.focal / depth) : 0.0f, 5.0f);

    // Floor marker.
    const float half = distanceBetween (f, screenOf ({ floorPoint[0] + kSourceMarker, 0.0, floorPoint[2] }));
    const auto top = screenOf ({ floorPoint[0], 0.0, floorPoint[2] + kSourceMarker });
    // The near edge is clamped at z = 0, as in shadowBounds, and the marker is at least 2 px tall.
    const auto bottom = screenOf ({ floorPoint[0], 0.0, std::max (floorPoint[2] - kSourceMarker, 0.0) });
    const juce::Rectangle<float> marker (f.x - half, top.y, 2.0f * half, std::max (bottom.y - top.y, 2.0f));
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
    // The glow radius grows with hover from 1.135 · size at fade 0 to 1.4 · size at fade 1.
    const float rho = (0.53f * fade + 2.27f) * size * 0.5f;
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
        // The label sits above the glow. Three dark copies, nudged down and sideways, give it a
        // shadow.
        const juce::Rectangle<float> box (q.x - 10.0f, q.y - 1.3f * size - 13.0f, 20.0f, 12.0f);
        const juce::String letter = side == 0 ? "L" : "R";
        g.setFont (archivo (10.5f, true));
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        for (const auto offset : { juce::Point<float> (0.0f, 1.0f), { 0.8f, 0.8f }, { -0.8f, 0.8f } })
            g.drawText (letter, box + offset, juce::Justification::centredBottom, false);
        g.setColour (juce::Colours::white);
        g.drawText (letter, box, juce::Justification::centredBottom, false);
    }

    // Only one lock badge is shown: on the single source, or on the right one of a pair.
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
        // Angles run clockwise from 12 o'clock, so −π/2 to π/2 is the upper half circle, which
        // forms the shackle over the body rectangle below.
        shackle.addCentredArc (centre.x, centre.y - 2.0f, 2.6f, 2.6f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (1.4f));
        g.fillRect (centre.x - 3.6f, centre.y - 1.5f, 7.2f, 5.6f);
    }

    // The pick radius, 2.2 · size, reaches past the drawn glow, which is at most 1.4 · size.
    hitItems.push_back ({ Kind::source, q, 2.2f * size });
}

// Draws an 18 px dark disc with a double-headed vertical arrow. It records nothing for picking;
// the caller stores the handle's position.
void RoomView::Impl::drawHeightHandle (juce::Graphics& g, const Palette& palette, juce::Point<float> at) const
{
    const auto circle = juce::Rectangle<float> (18.0f, 18.0f).withCentre (at);
    g.setColour (juce::Colour (0xd9060708));
    g.fillEllipse (circle);
    g.setColour (palette.accent);
    g.drawEllipse (circle, 1.2f);
    juce::Path arrows;
    arrows.startNewSubPath (at.translated (0.0f, -5.0f));
    arrows.lineTo (at.translated (0.0f, 5.0f));
    arrows.startNewSubPath (at.translated (-3.0f, -2.5f));
    arrows.lineTo (at.translated (0.0f, -5.5f));
    arrows.lineTo (at.translated (3.0f, -2.5f));
    arrows.startNewSubPath (at.translated (-3.0f, 2.5f));
    arrows.lineTo (at.translated (0.0f, 5.5f));
    arrows.lineTo (at.translated (3.0f, 2.5f));
    g.setColour (palette.text);
    g.strokePath (arrows, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace qv::room::ui
