// PillButton::drawIcon: the editor's line icons, on a 16-unit grid.

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/PillButton.h"

#include <initializer_list>

namespace qv::room::ui
{
namespace
{
// Maps the 16-unit grid into the box.
struct Grid
{
    // box must stay declared before s, because s is initialised from it.
    juce::Rectangle<float> box;
    // s is the size of one grid unit, from the box width alone. For example, a 24-wide box gives s
    // = 1.5.
    float s = box.getWidth() / 16.0f;

    juce::Point<float> at (float u, float v) const { return { box.getX() + u * s, box.getY() + v * s }; }

    // Joins the points in order as one open subpath. An empty list gives an empty path.
    juce::Path polyline (std::initializer_list<juce::Point<float>> units) const
    {
        juce::Path p;
        bool first = true;
        for (auto u : units)
        {
            if (first)
                p.startNewSubPath (at (u.x, u.y));
            else
                p.lineTo (at (u.x, u.y));
            first = false;
        }
        return p;
    }
};

// Strokes stay 1.6 points whatever the box, so small icons keep their weight.
const juce::PathStrokeType kStroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

// Each call starts a separate subpath, so several calls add unconnected strokes to one path.
void addLine (juce::Path& p, const Grid& grid, float u0, float v0, float u1, float v1)
{
    p.startNewSubPath (grid.at (u0, v0));
    p.lineTo (grid.at (u1, v1));
}

// The undo arrow is a head chevron at u 2.5 plus a shaft that runs right, curves down and back,
// and ends at u 6, v 13.
juce::Path arrowPath (const Grid& grid, bool redo)
{
    // Drawn for undo; redo is its mirror image about u = 8.
    const auto u = [redo] (float x) { return redo ? 16.0f - x : x; };
    juce::Path p = grid.polyline ({ { u (5.0f), 4.0f }, { u (2.5f), 6.5f }, { u (5.0f), 9.0f } });
    // The shaft starts at the chevron's tip so head and shaft meet.
    p.startNewSubPath (grid.at (u (2.5f), 6.5f));
    p.lineTo (grid.at (u (9.5f), 6.5f));
    p.quadraticTo (grid.at (u (13.5f), 6.5f), grid.at (u (13.5f), 10.0f));
    p.quadraticTo (grid.at (u (13.5f), 13.0f), grid.at (u (9.5f), 13.0f));
    p.lineTo (grid.at (u (6.0f), 13.0f));
    return p;
}

// The body outline uses a fixed 1.5-point stroke, while its corner radius scales with the grid.
void drawLock (juce::Graphics& g, const Grid& grid, bool closed)
{
    const auto body = juce::Rectangle<float> (grid.at (4.0f, 7.5f), grid.at (12.0f, 13.5f));
    g.drawRoundedRectangle (body, 1.2f * grid.s, 1.5f);

    // The shackle: up the left leg, over the top half of a circle; closed, down the right leg.
    const float top = closed ? 5.5f : 5.0f;
    const auto centre = grid.at (8.0f, top);
    juce::Path shackle;
    shackle.startNewSubPath (grid.at (6.0f, 7.5f));
    shackle.lineTo (grid.at (6.0f, top));
    shackle.addCentredArc (centre.x, centre.y, 2.0f * grid.s, 2.0f * grid.s, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    if (closed)
        shackle.lineTo (grid.at (10.0f, 7.5f));
    g.strokePath (shackle, kStroke);
}
} // namespace

// Cases that fill or draw text return early. The others build p and fall through to the single
// stroke at the end. The colour is set first, so it applies to fills as well.
void PillButton::drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour)
{
    g.setColour (colour);
    const Grid grid { box };
    juce::Path p;

    switch (icon)
    {
        case Icon::chevronLeft: p = grid.polyline ({ { 10, 4 }, { 6, 8 }, { 10, 12 } }); break;
        case Icon::chevronRight: p = grid.polyline ({ { 6, 4 }, { 10, 8 }, { 6, 12 } }); break;
        case Icon::chevronDown: p = grid.polyline ({ { 4, 6 }, { 8, 10 }, { 12, 6 } }); break;
        case Icon::chevronUp: p = grid.polyline ({ { 4, 10 }, { 8, 6 }, { 12, 10 } }); break;
        case Icon::undo: p = arrowPath (grid, false); break;
        case Icon::redo: p = arrowPath (grid, true); break;

        case Icon::sliders:
        {
            // Three tracks at v 4.5, 8 and 11.5. The knobs are filled after the stroke so they
            // cover the track lines.
            for (float v : { 4.5f, 8.0f, 11.5f })
                addLine (p, grid, 2.5f, v, 13.5f, v);
            g.strokePath (p, kStroke);
            const float d = 3.6f * grid.s;
            for (auto knob : { grid.at (10.5f, 4.5f), grid.at (5.5f, 8.0f), grid.at (9.0f, 11.5f) })
                g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (knob));
            return;
        }

        case Icon::lockOpen:
        case Icon::lockClosed: drawLock (g, grid, icon == Icon::lockClosed); return;

        // A glyph rather than a path. The box is expanded by 4 so the 13-point question mark is
        // not clipped in a small box.
        case Icon::help:
            g.setFont (archivo (13.0f, true));
            g.drawText ("?", box.expanded (4.0f), juce::Justification::centred, true);
            return;

        // Two arrows: the top one points right and the bottom one points left.
        case Icon::swap:
            addLine (p, grid, 2.5f, 5.5f, 13.5f, 5.5f);
            p.addPath (grid.polyline ({ { 10.5f, 2.5f }, { 13.5f, 5.5f }, { 10.5f, 8.5f } }));
            addLine (p, grid, 13.5f, 10.5f, 2.5f, 10.5f);
            p.addPath (grid.polyline ({ { 5.5f, 7.5f }, { 2.5f, 10.5f }, { 5.5f, 13.5f } }));
            break;

        case Icon::power:
        {
            const auto c = grid.at (8.0f, 8.5f);
            const float r = 4.8f * grid.s;
            // The arc leaves a 0.75-radian gap on each side of 12 o'clock, where the vertical line
            // goes. true starts it as its own subpath.
            p.addCentredArc (c.x, c.y, r, r, 0.0f, 0.75f, juce::MathConstants<float>::twoPi - 0.75f, true);
            addLine (p, grid, 8.0f, 2.5f, 8.0f, 7.5f);
            break;
        }

        case Icon::note:
        {
            juce::Path head;
            // The ellipse is built around the origin, then rotated and moved to (5.6, 12), so it
            // tilts about its own centre.
            head.addEllipse (-2.7f * grid.s, -1.9f * grid.s, 5.4f * grid.s, 3.8f * grid.s);
            const auto at = grid.at (5.6f, 12.0f);
            head.applyTransform (juce::AffineTransform::rotation (-0.4f).translated (at.x, at.y));
            g.fillPath (head);
            // The stem rises from the head, and the flag curves from the stem's top down to the
            // right.
            addLine (p, grid, 8.0f, 11.2f, 8.0f, 2.5f);
            p.cubicTo (grid.at (8.6f, 5.0f), grid.at (12.6f, 5.2f), grid.at (11.6f, 9.2f));
            break;
        }

        // Draws nothing for none or any unlisted value.
        case Icon::none:
        default: return;
    }
    g.strokePath (p, kStroke);
}
} // namespace qv::room::ui
