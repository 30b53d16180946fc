#pragma once
// Small helpers for checking painted pixels in headless tests.

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <functional>

namespace qv::test
{
// The opaque ground the drawing tests paint over.
inline const juce::Colour kGround { 0xff000000u };

// An opaque ARGB image filled with one colour, to paint on.
inline juce::Image canvas (int w, int h, juce::Colour ground)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (ground);
    return image;
}

// True when every channel (alpha included) of a and b is within tolerance.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// The opaque colour of c painted over an opaque ground.
inline juce::Colour over (juce::Colour ground, juce::Colour c) { return ground.overlaidWith (c); }

// Counts the pixels of area for which test holds.
inline int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c, int tolerance = 3)
{
    return count (image, area, [&] (juce::Colour p) { return near (p, c, tolerance); });
}

// The bounding box of the pixels of area that differ from ground; empty when none do.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground,
                                       int tolerance = 3)
{
    juce::Rectangle<int> ink;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), ground, tolerance))
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                ink = any ? ink.getUnion (px) : px;
                any = true;
            }
    return ink;
}

// The pixel of area with the highest perceived brightness (for finding a glyph's core).
inline juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                best = image.getPixelAt (x, y);
    return best;
}
} // namespace qv::test
