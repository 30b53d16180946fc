/*
 * Builds colour themes from a fixed table: forId picks a row by theme id, fills a Theme with its
 * colours plus fixed shared ones, and can mute it by desaturating the accents. bandColour maps a
 * band number to one of the band colours, also desaturated when muted.
 */
#include "qv/ui_kit/Theme.h"

namespace qv::ui
{
namespace
{
// One RGB triple per theme colour, in the same order forId reads them.
struct ThemeRow
{
    juce::uint8 background[3], surface[3], raised[3], text[3], dimText[3], accent[3], accentDark[3],
        accentLight[3], faint[3], panelTint[3];
};

constexpr std::array<ThemeRow, 5> kThemeRows { {
    { { 6, 8, 7 }, { 10, 13, 12 }, { 15, 19, 17 }, { 234, 239, 236 }, { 156, 166, 161 }, { 61, 220, 132 },
      { 42, 157, 99 }, { 106, 240, 166 }, { 84, 89, 87 }, { 21, 26, 24 } },
    { { 6, 7, 8 }, { 10, 12, 14 }, { 14, 18, 20 }, { 233, 241, 244 }, { 154, 167, 172 }, { 56, 189, 248 },
      { 39, 143, 192 }, { 108, 216, 255 }, { 82, 89, 93 }, { 21, 25, 29 } },
    { { 7, 6, 9 }, { 11, 10, 14 }, { 16, 14, 20 }, { 238, 234, 244 }, { 165, 158, 172 }, { 167, 139, 250 },
      { 124, 92, 212 }, { 195, 176, 255 }, { 86, 81, 93 }, { 23, 20, 28 } },
    { { 8, 7, 6 }, { 13, 11, 8 }, { 18, 16, 11 }, { 243, 238, 230 }, { 171, 162, 148 }, { 250, 172, 39 },
      { 196, 131, 0 }, { 255, 197, 118 }, { 90, 84, 75 }, { 26, 23, 19 } },
    { { 7, 7, 7 }, { 11, 11, 12 }, { 16, 16, 18 }, { 237, 237, 238 }, { 162, 162, 165 }, { 216, 218, 220 },
      { 164, 167, 170 }, { 242, 243, 244 }, { 86, 86, 88 }, { 22, 22, 25 } },
} };

juce::Colour rgb (const juce::uint8 (&c)[3]) { return juce::Colour (c[0], c[1], c[2]); }

constexpr float kMutedSaturation = 0.55f;
} // namespace

Theme Theme::forId (ThemeId id)
{
    const int index = static_cast<int> (id);
    // Ids outside 1 to 4, including negative values, fall back to row 0.
    const ThemeRow& row = kThemeRows[(index >= 1 && index <= 4) ? static_cast<size_t> (index) : 0];
    Theme t;
    t.background = rgb (row.background);
    t.surface = rgb (row.surface);
    t.raised = rgb (row.raised);
    t.text = rgb (row.text);
    t.dimText = rgb (row.dimText);
    t.accent = rgb (row.accent);
    t.accentDark = rgb (row.accentDark);
    t.accentLight = rgb (row.accentLight);
    t.faint = rgb (row.faint);
    // accent2 mirrors accent and is reset again after muting.
    t.accent2 = t.accent;
    // warning, white and glass are the same in every theme; glass is white with a low alpha.
    t.warning = juce::Colour (255, 107, 107);
    t.white = juce::Colour (0xFFFFFFFFu);
    t.glass = juce::Colour (0x16FFFFFFu);
    t.panelTint = rgb (row.panelTint);
    return t;
}

Theme Theme::forId (ThemeId id, bool muted)
{
    Theme t = forId (id);
    if (! muted)
        return t;
    t.muted = true;
    // The amber theme gets fixed muted accents; the others multiply saturation by 0.55.
    if (id == ThemeId::amber)
    {
        t.accent = juce::Colour (228, 180, 116);
        t.accentDark = juce::Colour (178, 138, 84);
        t.accentLight = juce::Colour (238, 202, 156);
    }
    else
    {
        t.accent = t.accent.withMultipliedSaturation (kMutedSaturation);
        t.accentDark = t.accentDark.withMultipliedSaturation (kMutedSaturation);
        t.accentLight = t.accentLight.withMultipliedSaturation (kMutedSaturation);
    }
    t.accent2 = t.accent;
    return t;
}

juce::Colour Theme::bandColour (int band) const
{
    // Bands below 1 map to index 0; others keep their low three bits, so band 8 maps to 0 and band
    // 9 to 1.
    const int index = band < 1 ? 0 : (band & 7);
    const juce::Colour c = kBandColours[static_cast<size_t> (index)];
    return muted ? c.withMultipliedSaturation (kMutedSaturation) : c;
}

} // namespace qv::ui
