#pragma once
// The kit's colour model: five themes of fourteen colours each, their muted variants, the
// equaliser's band colours and the property names through which a component asks the kit's
// look-and-feels for a variant look. Plain data; message thread.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qv::ui
{
enum class ThemeId : int
{
    verdant = 0,
    aqua = 1,
    violet = 2,
    amber = 3,
    neutral = 4
};

struct Theme
{
    juce::Colour background, surface, raised, text, dimText;
    juce::Colour accent, accentDark, accentLight, faint;
    juce::Colour accent2;   // meter fills: always the accent
    juce::Colour warning;   // clip and over-range marks
    juce::Colour white;
    juce::Colour glass;     // resting outlines
    juce::Colour panelTint; // control fill one step above raised
    bool muted = false;

    // The table's colours; ids outside 1..4 (0 included) give verdant.
    static Theme forId (ThemeId id);
    // With muted, the accents are softened (amber has fixed muted accents).
    static Theme forId (ThemeId id, bool muted);

    // Band 0..7; below 1 gives the first, higher bands wrap every eight.
    juce::Colour bandColour (int band) const;

    bool operator== (const Theme&) const = default;
};

inline const std::array<juce::Colour, 8> kBandColours {
    juce::Colour (255, 82, 82),  juce::Colour (255, 157, 51), juce::Colour (255, 204, 41),
    juce::Colour (74, 222, 104), juce::Colour (34, 211, 238), juce::Colour (59, 158, 255),
    juce::Colour (163, 116, 252), juce::Colour (249, 84, 143)
};
inline const juce::Colour kCurveRestNeutral { 125, 132, 140 };
inline const std::array<juce::Colour, 4> kPlacementColours {
    juce::Colour (255, 152, 56), juce::Colour (41, 182, 255), juce::Colour (77, 219, 132),
    juce::Colour (240, 122, 171)
};
inline const juce::StringArray kThemeNames { "Verdant", "Aqua", "Violet", "Amber", "Neutral" };

// A component opts into a variant look by setting one of these properties to true.
namespace style
{
inline const juce::Identifier kToggle { "qvToggle" };
inline const juce::Identifier kSegment { "qvSegment" };
inline const juce::Identifier kQuiet { "qvQuiet" };
inline const juce::Identifier kRound { "qvRound" };
} // namespace style
inline const juce::Identifier kInactiveKnobProperty { "qvInactiveKnob" };

} // namespace qv::ui
