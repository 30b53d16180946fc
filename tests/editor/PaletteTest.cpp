/*
 * Builds and checks the palette that the editor derives from a theme. Most colours are copied
 * straight from the theme, hairline and edge are fixed white overlays, and only the violet accent
 * is toned down before the later mixes use it. The file also checks how a component finds the
 * palette of its nearest provider ancestor, or falls back to violet when it has none. It then
 * covers when syncTheme replaces a held theme and how the key-focus flag on a component follows
 * the cause of focus and key use. Provider is a component that also serves a palette, so the tests
 * can place it inside a component tree.
 */
#include "qv/editor/Palette.h"

#include <gtest/gtest.h>

namespace
{
using qv::room::ui::makePalette;
using qv::room::ui::Palette;
using qv::room::ui::paletteFor;
using qv::ui::Theme;
using qv::ui::ThemeId;

// Casts a loop index to a ThemeId so tests can walk the themes as integers; the every-theme test
// treats index 2 as violet.
ThemeId id (int i) { return static_cast<ThemeId> (i); }

// Builds its palette once from the given theme; paletteFor returns a reference to current, so
// tests can compare addresses to prove no copy is made.
struct Provider : juce::Component, qv::room::ui::PaletteProvider
{
    explicit Provider (const Theme& t) : current (makePalette (t)) {}
    const Palette& palette() const override { return current; }
    Palette current;
};

TEST (Palette, VioletMixesRoundToTheNearestByte)
{
    const Palette p = makePalette (Theme::forId (ThemeId::violet));
    EXPECT_EQ (p.softText, juce::Colour (183, 177, 190)); // 165 + 0.25 x (238 - 165) = 183.25
    EXPECT_EQ (p.track, juce::Colour (48, 44, 54));
    EXPECT_NE (p.accent, p.theme.accent);
    // The toned-down accent has a lower saturation than the theme's own accent.
    EXPECT_LT (p.accent.getSaturation(), p.theme.accent.getSaturation());
    EXPECT_NE (p.accentDark, p.theme.accentDark);
}

TEST (Palette, EveryThemeAndVariantCopiesItsColoursAndTonesDownOnlyViolet)
{
    // Five themes, each plain and muted, give ten palettes in all.
    for (int i = 0; i < 5; ++i)
        for (bool muted : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "theme " << i << " muted " << muted);
            const Theme t = Theme::forId (id (i), muted);
            const Palette p = makePalette (t);
            EXPECT_EQ (p.theme, t);
            EXPECT_EQ (p.background, t.background);
            EXPECT_EQ (p.surface, t.surface);
            EXPECT_EQ (p.raised, t.raised);
            EXPECT_EQ (p.text, t.text);
            EXPECT_EQ (p.accentLight, t.accentLight);
            EXPECT_EQ (p.faint, t.faint);
            EXPECT_EQ (p.panelTint, t.panelTint);
            // Hairline and edge do not depend on the theme, so every theme and variant yields the
            // same ARGB value.
            EXPECT_EQ (p.hairline.getARGB(), 0x16FFFFFFu); // alpha 0.086
            EXPECT_EQ (p.edge.getARGB(), 0x24FFFFFFu); // alpha 0.14
            // These four colours are mixes, and each must come out fully opaque.
            for (auto c : { p.softText, p.track, p.accentMid, p.panel })
                EXPECT_TRUE (c.isOpaque());
            // Only violet has its accent and accentDark changed; every other theme passes both
            // through unchanged.
            const bool violet = i == 2;
            EXPECT_EQ (p.accent == t.accent, ! violet);
            EXPECT_EQ (p.accentDark == t.accentDark, ! violet);
        }
}

TEST (Palette, TheLastMixesUseTheAdjustedAccent)
{
    const Palette violet = makePalette (Theme::forId (ThemeId::violet));
    // A theme already holding the adjusted accent is left alone, so its mixes show which
    // accent the violet palette mixed with.
    Theme adjusted = violet.theme;
    adjusted.accent = violet.accent;
    const Palette reference = makePalette (adjusted);
    // The adjusted accent must not be toned down a second time, or the reference mixes would not
    // match.
    EXPECT_EQ (reference.accent, violet.accent);
    EXPECT_EQ (violet.accentMid, reference.accentMid);
    EXPECT_EQ (violet.panel, reference.panel);
}

TEST (Palette, VioletIsRecognisedByItsAccentColour)
{
    Theme lookalike = Theme::forId (ThemeId::verdant);
    lookalike.accent = Theme::forId (ThemeId::violet).accent;
    // Violet is found by comparing accent colours, not theme ids, so a verdant theme wearing
    // violet's accent is toned down too.
    EXPECT_NE (makePalette (lookalike).accent, lookalike.accent);

    // The muted violet is compared with the muted violet, not with the plain one.
    Theme plainAccentMarkedMuted = Theme::forId (ThemeId::violet);
    plainAccentMarkedMuted.muted = true;
    // Plain violet's accent does not match the muted violet accent, so it passes through
    // untouched.
    EXPECT_EQ (makePalette (plainAccentMarkedMuted).accent, plainAccentMarkedMuted.accent);
}

TEST (Palette, ComponentsFindTheNearestProviderElseTheVioletFallback)
{
    const Palette violet = makePalette (Theme::forId (ThemeId::violet));
    juce::Component leaf, middle;
    // With no provider among its ancestors, a component gets the violet fallback.
    EXPECT_EQ (paletteFor (leaf).theme, violet.theme);
    EXPECT_EQ (paletteFor (leaf).accent, violet.accent);

    Provider outer (Theme::forId (ThemeId::amber));
    Provider inner (Theme::forId (ThemeId::aqua, true));
    outer.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);
    EXPECT_EQ (&paletteFor (leaf), &outer.current);
    // A provider asked for its own palette finds itself first.
    EXPECT_EQ (&paletteFor (outer), &outer.current);

    outer.addAndMakeVisible (inner);
    // Moving middle under inner makes inner the nearest provider, even though outer sits further
    // up the tree.
    inner.addAndMakeVisible (middle);
    EXPECT_EQ (&paletteFor (leaf), &inner.current);

    inner.removeChildComponent (&middle);
    // Once middle is detached from both providers, leaf falls back to violet again.
    EXPECT_EQ (paletteFor (leaf).theme, violet.theme);
}

// Differences in dimText, faint or glass alone never cause a copy. A copy happens only when
// accent, background, surface, text or the muted flag differ, and syncTheme returns whether it
// copied.
TEST (Palette, SyncThemeCopiesOnlyWhenAKeyColourOrTheMutedFlagDiffers)
{
    Provider panel (Theme::forId (ThemeId::amber));
    juce::Component child;
    panel.addAndMakeVisible (child);
    const Theme amber = Theme::forId (ThemeId::amber);

    struct Case
    {
        const char* name;
        void (*change) (Theme&);
        bool copies;
    };
    const Case cases[] = {
        { "same", [] (Theme&) {}, false },
        { "dim text only", [] (Theme& t) { t.dimText = juce::Colours::red; }, false },
        { "faint and glass", [] (Theme& t) { t.faint = t.glass = juce::Colours::red; }, false },
        { "accent", [] (Theme& t) { t.accent = juce::Colours::red; }, true },
        { "background", [] (Theme& t) { t.background = juce::Colours::red; }, true },
        { "surface", [] (Theme& t) { t.surface = juce::Colours::red; }, true },
        { "text", [] (Theme& t) { t.text = juce::Colours::red; }, true },
        { "muted", [] (Theme& t) { t.muted = true; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Theme held = amber;
        c.change (held);
        const Theme before = held;
        EXPECT_EQ (qv::room::ui::syncTheme (held, child), c.copies);
        // A copy replaces the whole theme, including the fields that were not compared; when there
        // is no copy, the held theme keeps its changes.
        EXPECT_EQ (held, c.copies ? amber : before);
    }
}

TEST (Palette, KeyFocusFlagFollowsTheCauseAndTheKeys)
{
    using qv::room::ui::kKeyFocusProperty;
    juce::Component c;
    const auto flag = [&] { return c.getProperties()[kKeyFocusProperty]; };

    qv::room::ui::noteFocusGained (c, juce::Component::focusChangedByMouseClick);
    // A mouse-click focus does not set the flag, but using a key afterwards does.
    EXPECT_FALSE (static_cast<bool> (flag()));
    qv::room::ui::noteKeyUsed (c);
    EXPECT_TRUE (static_cast<bool> (flag()));
    qv::room::ui::noteFocusLost (c);
    // Losing focus removes the property entirely rather than setting it to false.
    EXPECT_FALSE (c.getProperties().contains (kKeyFocusProperty));

    qv::room::ui::noteFocusGained (c, juce::Component::focusChangedByTabKey);
    // Focus gained by the Tab key sets the flag at once.
    EXPECT_TRUE (static_cast<bool> (flag()));
    // Without keyboard focus no ring is drawn, whatever the flag says.
    EXPECT_FALSE (qv::room::ui::showsFocusRing (c));
}
} // namespace
