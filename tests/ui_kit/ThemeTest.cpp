/*
 * Checks Theme::forId, which returns a theme's colours for an id and an optional muted flag, and
 * Theme::bandColour. The tests cover the fallback for ids outside the table, the colours every
 * theme shares, how muting changes only the accents, and how band indices map onto kBandColours.
 */
#include "qv/ui_kit/Theme.h"

#include <gtest/gtest.h>

namespace
{
using qv::ui::Theme;
using qv::ui::ThemeId;

// Casts a raw int to ThemeId so the tests can pass values outside the named ones, such as -1 and
// 7.
ThemeId id (int i) { return static_cast<ThemeId> (i); }

TEST (Theme, IdsOutsideTheTableFallBackToVerdant)
{
    // Id 7 and id -1 lie outside the table; the first is compared with id 0 and the second with
    // verdant itself.
    EXPECT_EQ (Theme::forId (id (0)), Theme::forId (id (7)));
    EXPECT_EQ (Theme::forId (id (-1)), Theme::forId (ThemeId::verdant));
    EXPECT_EQ (Theme::forId (ThemeId::neutral).accent, juce::Colour (216, 218, 220));
    EXPECT_EQ (Theme::forId (ThemeId::violet).background, juce::Colour (7, 6, 9));
    EXPECT_EQ (Theme::forId (ThemeId::amber).panelTint, juce::Colour (26, 23, 19));
}

TEST (Theme, SharedColoursAndTheSecondAccentHoldInEveryThemeAndVariant)
{
    // Ids 0 to 4 are the table's five entries; each is checked plain and muted, ten themes in all.
    for (int i = 0; i < 5; ++i)
        for (bool muted : { false, true })
        {
            const Theme t = Theme::forId (id (i), muted);
            SCOPED_TRACE (i);
            // The second accent equals the first in every theme, muted ones included.
            EXPECT_EQ (t.accent2, t.accent);
            EXPECT_EQ (t.warning, juce::Colour (255, 107, 107));
            EXPECT_EQ (t.white.getARGB(), 0xFFFFFFFFu);
            EXPECT_EQ (t.glass.getARGB(), 0x16FFFFFFu);
            EXPECT_EQ (t.muted, muted);
        }
}

TEST (Theme, MutedSoftensOnlyTheAccents)
{
    const Theme plain = Theme::forId (ThemeId::aqua);
    const Theme muted = Theme::forId (ThemeId::aqua, true);
    // Muting aqua scales its accent's saturation by exactly 0.55, while the background and text
    // colours stay unchanged.
    EXPECT_EQ (muted.accent, plain.accent.withMultipliedSaturation (0.55f));
    EXPECT_LT (muted.accentDark.getSaturation(), plain.accentDark.getSaturation());
    EXPECT_EQ (muted.background, plain.background);
    EXPECT_EQ (muted.faint, plain.faint);
    EXPECT_EQ (muted.dimText, plain.dimText);

    // Amber's muted accents are fixed colours, not scaled ones.
    const Theme amber = Theme::forId (ThemeId::amber, true);
    EXPECT_EQ (amber.accent, juce::Colour (228, 180, 116));
    EXPECT_EQ (amber.accentDark, juce::Colour (178, 138, 84));
    EXPECT_EQ (amber.accentLight, juce::Colour (238, 202, 156));
    // Leaving out the flag gives the same theme as passing false.
    EXPECT_EQ (Theme::forId (ThemeId::amber, false), Theme::forId (ThemeId::amber));
}

TEST (Theme, BandColoursWrapAndDesaturateWhenMuted)
{
    const Theme t = Theme::forId (ThemeId::violet);
    // A negative index gives entry 0 instead of wrapping, while indices past the end wrap by
    // eight: 8 gives entry 0 and 15 gives entry 7.
    EXPECT_EQ (t.bandColour (-5), qv::ui::kBandColours[0]);
    EXPECT_EQ (t.bandColour (0), qv::ui::kBandColours[0]);
    EXPECT_EQ (t.bandColour (3), qv::ui::kBandColours[3]);
    EXPECT_EQ (t.bandColour (8), qv::ui::kBandColours[0]);
    EXPECT_EQ (t.bandColour (15), qv::ui::kBandColours[7]);
    const Theme m = Theme::forId (ThemeId::violet, true);
    // Muting also lowers the saturation of the band colours.
    EXPECT_LT (m.bandColour (2).getSaturation(), t.bandColour (2).getSaturation());
}
} // namespace
