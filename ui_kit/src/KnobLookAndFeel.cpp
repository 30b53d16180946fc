/*
 * Draws rotary sliders and labels for the kit. drawRotarySlider picks the colours from the enabled
 * state and the inactive-knob property, and sets the value ring from either the slider position or
 * a detection level the slider may carry. It then draws a plain dial with whole-pixel geometry
 * when the diameter is below kFullFormDiameter, and otherwise a full dial with glow, ticks, well
 * and shadows. The helpers use angles measured clockwise from the top, as JUCE's arc functions do,
 * so arcs and pointers share one angle scale.
 */
#include "qv/ui_kit/KnobLookAndFeel.h"

#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace qv::ui
{
namespace
{
// A slider carrying this property drives the ring from it instead of from its own value.
const juce::Identifier kDetectionLevel { "detectionLevelNorm" };

// The rim's highlight (70 degrees either side of the top) and shade (125 to 235 degrees).
constexpr float kHighlightFrom = -1.2217305f, kHighlightTo = 1.2217305f;
constexpr float kShadeFrom = 2.1816616f, kShadeTo = 4.101524f;

// The dial's body, lit from above: top, a stop at 0.45, bottom.
const juce::Colour kBodyTop { 49, 56, 63 }, kBodyMid { 26, 32, 37 }, kBodyBottom { 12, 16, 19 };
const juce::Colour kWell { 6, 8, 9 };

juce::Point<float> polar (juce::Point<float> c, float r, float a)
{
    // Angle 0 points straight up and angles grow clockwise: a = 0 gives the point r above the
    // centre, a = pi/2 the point r to its right.
    return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
}

juce::Path arc (juce::Point<float> c, float r, float from, float to)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
    return p;
}

juce::Path line (juce::Point<float> c, float r0, float r1, float a)
{
    juce::Path p;
    p.startNewSubPath (polar (c, r0, a));
    p.lineTo (polar (c, r1, a));
    return p;
}

const juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Shadows and glows take whole radii; below 2 they would vanish, so 1 stands in.
int shadowRadius (float r)
{
    const int s = juce::roundToInt (r);
    return s < 2 ? 1 : s;
}

juce::Colour brightened (juce::Colour c, bool hovered)
{
    if (! hovered)
        return c;
    // Each channel is raised 8% and capped at 255: 49 becomes 53, and 250 is capped at 255. Alpha
    // is kept.
    const auto scale = [] (juce::uint8 v) { return static_cast<juce::uint8> (std::clamp (juce::roundToInt (v * 1.08), 0, 255)); };
    return juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
}

void fillBody (juce::Graphics& g, juce::Point<float> c, float r, bool hovered)
{
    // A vertical gradient from the top edge of the disc to its bottom edge, with the middle colour
    // at 0.45 of the way down.
    juce::ColourGradient body (brightened (kBodyTop, hovered), c.x, c.y - r, brightened (kBodyBottom, hovered), c.x,
                               c.y + r, false);
    body.addColour (0.45, brightened (kBodyMid, hovered));
    g.setGradientFill (body);
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
}

void strokeRim (juce::Graphics& g, juce::Point<float> c, float r, float width)
{
    // A light arc over the top and a dark arc over the bottom make the rim look lit from above.
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (arc (c, r, kHighlightFrom, kHighlightTo), roundStroke (width));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (arc (c, r, kShadeFrom, kShadeTo), roundStroke (width));
}
} // namespace

KnobLookAndFeel::KnobLookAndFeel (const Theme& t) : theme (&t) {}

KnobLookAndFeel::~KnobLookAndFeel() = default;

juce::Font KnobLookAndFeel::getLabelFont (juce::Label&) { return type::semiBoldAt (11.5f); }

void KnobLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A disabled label is drawn at 72% opacity, as is its outline.
    const float alpha = label.isEnabled() ? 1.0f : 0.72f;
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While the label is being edited only the background and the outline are drawn here.
    if (! label.isBeingEdited())
    {
        const juce::Font font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // As many lines as whole font heights fit in the area, and at least one: an area 30 px
        // high with 11.5-point text allows two lines.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          std::max (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    // A slider counts as inactive when it is disabled or when it carries the inactive-knob
    // property set to true; either way it gets dim colours.
    const bool inactive = ! slider.isEnabled() || static_cast<bool> (props[kInactiveKnobProperty]);
    const juce::Colour arcColour = inactive ? theme->dimText : theme->accent;
    juce::Colour pointer = inactive ? theme->dimText.withMultipliedAlpha (0.5f) : theme->text;
    const float arcAlpha = inactive ? 0.55f : 1.0f;

    // The dial fits the smaller side and sits at the centre of the slider's box.
    const float d = static_cast<float> (std::min (width, height));
    const juce::Point<float> centre (static_cast<float> (x) + static_cast<float> (width) / 2.0f,
                                     static_cast<float> (y) + static_cast<float> (height) / 2.0f);
    const float range = endAngle - startAngle;
    // The slider position 0..1 spread linearly over the sweep: with angles -2.4 and 2.4, a
    // position of 0.5 points straight up at 0.
    const float pointerAngle = startAngle + sliderPos * range;

    // A detection level, where a slider carries one, drives the ring; the pointer stays on
    // the value and lights up once the level reaches it.
    float ring = sliderPos;
    if (props.contains (kDetectionLevel))
    {
        // The level is held in 0..1 whatever the property holds.
        ring = std::clamp (static_cast<float> (props[kDetectionLevel]), 0.0f, 1.0f);
        // The pointer turns to the accent colour when the slider is enabled and the level has
        // reached the value.
        if (slider.isEnabled() && ring >= sliderPos)
            pointer = theme->accent;
    }

    if (d < kFullFormDiameter)
        drawSimplified (g, centre, d, startAngle, endAngle, pointerAngle, ring, arcColour, arcAlpha, pointer);
    else
        drawFull (g, centre, d, startAngle, endAngle, pointerAngle, ring, arcColour, arcAlpha, pointer,
                  slider.isMouseOverOrDragging());
}

void KnobLookAndFeel::drawSimplified (juce::Graphics& g, juce::Point<float> c, float d, float startAngle, float endAngle,
                                      float pointerAngle, float ring, juce::Colour arcColour, float arcAlpha,
                                      juce::Colour pointer)
{
    // Whole points everywhere: at this size half-pixel edges blur the dial.
    const auto whole = [] (float v) { return std::round (v); };
    c = { whole (c.x), whole (c.y) };

    // Below a thousandth of the sweep no ring is drawn at all.
    if (ring > 0.001f)
    {
        g.setColour (arcColour.withMultipliedAlpha (arcAlpha));
        g.strokePath (arc (c, whole (0.42f * d), startAngle, startAngle + ring * (endAngle - startAngle)),
                      roundStroke (std::max (whole (0.06f * d), 1.0f)));
    }

    // With d = 30 this rounds the ring radius 12.6 to 13 and its width 1.8 to 2, gives a body
    // radius of 9, and puts the pointer from 2 to 7 px off the centre.
    const float r = whole (0.3f * d);
    fillBody (g, c, r, false);
    strokeRim (g, c, r, std::max (whole (0.012f * d), 1.0f));

    g.setColour (pointer);
    g.strokePath (line (c, whole (0.2f * r), whole (0.78f * r), pointerAngle),
                  juce::PathStrokeType (std::max (whole (0.022f * d), 1.0f)));
}

void KnobLookAndFeel::drawFull (juce::Graphics& g, juce::Point<float> c, float d, float startAngle, float endAngle,
                                float pointerAngle, float ring, juce::Colour arcColour, float arcAlpha,
                                juce::Colour pointer, bool hovered)
{
    const float range = endAngle - startAngle;
    const float arcRadius = 0.42f * d;
    // With d = 60 the glow and shadow radius is 1.68, rounded to 2.
    const int glowRadius = shadowRadius (0.028f * d);

    // The full sweep is drawn first as a faint track: 0.1 alpha when active, 0.055 when inactive,
    // and 0.1 higher while hovered or dragged.
    g.setColour (arcColour.withAlpha (std::clamp (0.1f * arcAlpha + (hovered ? 0.1f : 0.0f), 0.0f, 1.0f)));
    g.strokePath (arc (c, arcRadius, startAngle, endAngle), roundStroke (0.055f * d));

    if (ring > 0.001f)
    {
        const juce::Path value = arc (c, arcRadius, startAngle, startAngle + ring * range);
        juce::Path glow;
        // The glow is a drop shadow of the ring's stroked outline, drawn under a thinner line so
        // that it shows around the ring.
        roundStroke (0.06f * d).createStrokedPath (glow, value);
        juce::DropShadow (arcColour.withAlpha (0.16f * arcAlpha), glowRadius, {}).drawForPath (g, glow);
        g.setColour (arcColour.withMultipliedAlpha (arcAlpha));
        g.strokePath (value, roundStroke (0.027f * d));
    }

    // Eleven ticks at each tenth of the sweep, with the two end ticks brighter; at d = 60 they run
    // from radius 21.3 to 24.
    for (int k = 0; k <= 10; ++k)
    {
        g.setColour (juce::Colours::white.withAlpha (k == 0 || k == 10 ? 0.5f : 0.24f));
        g.strokePath (line (c, 0.355f * d, 0.4f * d, startAngle + static_cast<float> (k) * 0.1f * range),
                      juce::PathStrokeType (std::max (0.011f * d, 1.0f)));
    }

    // A dark well sits between the ticks, which start at 0.355 d, and the body at 0.3 d; a
    // gradient shades the top 35% of the well's height.
    const float w = 0.345f * d;
    g.setColour (kWell);
    g.fillEllipse (c.x - w, c.y - w, 2.0f * w, 2.0f * w);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.65f), c.x, c.y - w,
                                             juce::Colours::black.withAlpha (0.0f), c.x, c.y - w + 0.35f * 2.0f * w, false));
    g.fillEllipse (c.x - w, c.y - w, 2.0f * w, 2.0f * w);

    const float r = 0.3f * d;
    juce::Path body;
    body.addEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    // The body's shadow falls straight down by 0.028 d, keeping the light from above.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), glowRadius, { 0, juce::roundToInt (0.028f * d) })
        .drawForPath (g, body);
    fillBody (g, c, r, hovered);
    strokeRim (g, c, r, 0.012f * d);

    // The pointer is never thinner than 1.6 px, so it stays visible near the smallest full size.
    const float p = std::max (0.022f * d, 1.6f);
    const juce::Path needle = line (c, 0.2f * r, 0.78f * r, pointerAngle);
    juce::Path needleOutline;
    roundStroke (p).createStrokedPath (needleOutline, needle);
    // A small shadow one pixel below the needle sets it off the body.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), shadowRadius (std::max (0.009f * d, 0.8f)), { 0, 1 })
        .drawForPath (g, needleOutline);
    g.setColour (pointer);
    g.strokePath (needle, roundStroke (p));
}
} // namespace qv::ui
