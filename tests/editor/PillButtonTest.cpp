/*
 * Checks PillButton through a fixture that places an 80 by 28 pill inside a palette-providing
 * panel and counts its onClick calls. A pill can be activated by a mouse release inside it, by
 * unmodified space or return, or by the accessibility press action, and being unavailable blocks
 * all of these. When bound to a parameter, the pill's on state follows that parameter, and each
 * click writes the opposite value inside one begin/end gesture. Painting is checked by probing
 * pixels against palette colours for both the plain and chip looks, including fills, outlines,
 * labels, icons, the dot and truncation of long labels. The standalone icon drawer is checked for
 * bounds, distinctness, mirroring and scaling.
 */
#include "qv/editor/PillButton.h"
#include "qv/ui_kit/Typefaces.h"

#include "../ui_kit/Pixels.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using qv::room::ui::Icon;
using qv::room::ui::mix;
using qv::room::ui::Palette;
using qv::room::ui::PillButton;
using qv::test::near;
using qv::test::over;

struct Pill : testing::Test
{
    Pill()
    {
        panel.addAndMakeVisible (pill);
        // mouseAt takes local coordinates, so (40, 14) is the middle of the pill, while x = 81 or
        // y = -2 fall outside it.
        pill.setBounds (10, 10, 80, 28);
        pill.onClick = [this] { ++clicks; };
    }

    const Palette& palette() const { return panel.current; }

    qv::test::ProviderPanel panel;
    qv::test::ParameterHost host; // outlives the pill, as a processor outlives its editor
    // Declared after host, so the pill is destroyed before the parameters it may be bound to.
    PillButton pill { "Hall", Icon::none };
    int clicks = 0;
};

TEST_F (Pill, ClicksKeysAndAccessibilityPressAllClickUnlessUnavailable)
{
    const juce::KeyPress space (juce::KeyPress::spaceKey), enter (juce::KeyPress::returnKey);
    auto handler = pill.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (handler->getTitle(), "Hall");
    // The label becomes the accessible title, and press is offered as an action.
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));

    // Each round activates the pill four ways, so an available pill counts 4 clicks and an
    // unavailable one counts none.
    for (bool unavailable : { false, true })
    {
        SCOPED_TRACE (unavailable ? "unavailable" : "available");
        pill.unavailable = unavailable;
        clicks = 0;
        pill.mouseUp (qv::test::mouseAt (pill, { 40.0f, 14.0f }));
        EXPECT_TRUE (pill.keyPressed (space));
        EXPECT_TRUE (pill.keyPressed (enter)); // consumed even when unavailable
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
        EXPECT_EQ (clicks, unavailable ? 0 : 4);
        // The pill still takes keyboard focus while unavailable.
        EXPECT_TRUE (pill.getWantsKeyboardFocus());
    }

    // Released outside, other keys and modified keys do nothing and pass the key on.
    pill.unavailable = false;
    clicks = 0;
    // x = 81 is just past the right edge of the 80-wide pill, and y = -2 is above its top.
    pill.mouseUp (qv::test::mouseAt (pill, { 81.0f, 14.0f }));
    pill.mouseUp (qv::test::mouseAt (pill, { 40.0f, -2.0f }));
    EXPECT_FALSE (pill.keyPressed (juce::KeyPress ('a')));
    // A shift or command modifier stops space and return from counting, and the key is passed on.
    EXPECT_FALSE (pill.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (pill.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (clicks, 0);

    // An unbound pill leaves its state to its owner.
    EXPECT_FALSE (pill.on);
    // An empty label leaves the accessible title empty.
    EXPECT_TRUE (PillButton ({}, Icon::power).getTitle().isEmpty());
}

TEST_F (Pill, ABoundPillFollowsItsParameterAndClicksSendTheOppositeAsOneGesture)
{
    // The parameter is set before binding, so bindToggle has to read the current value straight
    // away.
    host.onOff->setValueNotifyingHost (1.0f);
    int stateChanges = 0;
    pill.onStateChange = [&] { ++stateChanges; };
    pill.bindToggle (*host.onOff);
    EXPECT_TRUE (pill.on); // at once
    // Binding itself fires onStateChange once.
    EXPECT_EQ (stateChanges, 1);

    qv::test::GestureCount seen (*host.onOff);
    // One click flips the parameter inside a single gesture and still calls onClick once.
    pill.mouseUp (qv::test::mouseAt (pill, { 40.0f, 14.0f }));
    EXPECT_FALSE (host.onOff->get());
    EXPECT_FALSE (pill.on);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (stateChanges, 2);
    EXPECT_EQ (seen.begins, 1);
    EXPECT_EQ (seen.ends, 1);

    // The space key writes the parameter through the same path as a click, so it opens a second
    // gesture.
    EXPECT_TRUE (pill.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (host.onOff->get());
    EXPECT_TRUE (pill.on);
    EXPECT_EQ (seen.begins, 2);

    // Changes from elsewhere (host, undo, A/B) reach it too.
    host.onOff->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (pill.on);
    // Binding, the click, the key and this host write each fired onStateChange once, giving four.
    EXPECT_EQ (stateChanges, 4);

    // Unavailable: the key is consumed, the parameter untouched.
    pill.unavailable = true;
    EXPECT_TRUE (pill.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (host.onOff->get());
    // The begin count stays at 2, showing that no gesture was opened.
    EXPECT_EQ (seen.begins, 2);
}

TEST_F (Pill, OnMeansStrictlyAboveHalfAndRebindingLetsGoOfTheOldParameter)
{
    struct Row
    {
        float value;
        bool on;
    };
    pill.bindToggle (*host.level);
    // 0.5 reads as off and 0.51 as on, because the test against one half is strict.
    for (const Row row : { Row { 0.5f, false }, Row { 0.51f, true }, Row { 0.0f, false }, Row { 1.0f, true } })
    {
        host.level->setValueNotifyingHost (row.value);
        EXPECT_EQ (pill.on, row.on) << row.value;
    }

    pill.bindToggle (*host.onOff);
    // The state now follows onOff, which is off here even though level was last set to 1.
    EXPECT_FALSE (pill.on);
    host.level->setValueNotifyingHost (1.0f);
    // Writes to the old parameter no longer reach the pill.
    EXPECT_FALSE (pill.on);
    qv::test::GestureCount seen (*host.level);
    pill.mouseUp (qv::test::mouseAt (pill, { 40.0f, 14.0f }));
    EXPECT_TRUE (host.onOff->get());
    // The click writes onOff, so level sees no gesture at all.
    EXPECT_EQ (seen.begins, 0);
}

// The pill is destroyed inside the inner scope while its parameter lives on.
TEST (PillLifetime, AParameterOutlivingItsPillNoLongerCallsIt)
{
    qv::test::ParameterHost host;
    int calls = 0;
    {
        PillButton pill ("Bypass", Icon::none);
        pill.onStateChange = [&] { ++calls; };
        pill.bindToggle (*host.onOff);
    }
    host.onOff->setValueNotifyingHost (1.0f);
    // The later parameter write must not call back into the destroyed pill.
    EXPECT_EQ (calls, 1); // only the initial update
}

// Fill at the probe (away from text and corners), outline at x = 0, in each state.
TEST_F (Pill, PlainLookFillsAndOutlinesFollowTheState)
{
    const Palette& p = palette();
    const juce::Colour bg = p.background;
    const juce::Colour warning = p.theme.warning;
    // The warning fill's sheen runs from brighter(0.05) to darker(0.05); near the middle it
    // is the plain colour within a few levels.
    struct Row
    {
        const char* what;
        bool on, warningStyle, unavailable;
        juce::Colour fill, outline;
    };
    // Unavailable pills paint the background whatever their on state, and their outline is the
    // hairline at 0.6 of its alpha.
    const Row rows[] { { "off", false, false, false, p.panelTint, p.hairline },
                       { "on", true, false, false, mix (p.panelTint, p.accent, 0.17f), p.accent.withAlpha (0.35f) },
                       { "warning", true, true, false, over (p.panelTint, warning.withAlpha (0.2f)), warning.withAlpha (0.7f) },
                       { "unavailable", false, false, true, bg, p.hairline.withMultipliedAlpha (0.6f) },
                       { "unavailable on", true, true, true, bg, p.hairline.withMultipliedAlpha (0.6f) } };
    // With the label cleared, the probe at (20, 14) lands on the fill and not on a glyph.
    pill.label = {};
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        pill.on = row.on;
        pill.warningStyle = row.warningStyle;
        pill.unavailable = row.unavailable;
        const juce::Image image = qv::test::paintOver (pill, bg);
        // The tolerance of 6 absorbs the sheen on the warning fill.
        EXPECT_TRUE (near (image.getPixelAt (20, 14), row.fill, 6));
        // Antialiasing at x = 0 can blend the outline over the bare background or over a
        // half-covered fill, so either result is accepted.
        EXPECT_TRUE (near (image.getPixelAt (0, 14), over (bg, row.outline), 3)
                     || near (image.getPixelAt (0, 14), over (over (bg, row.fill.withAlpha (0.5f)), row.outline), 4));
    }
}

TEST_F (Pill, ChipLookFillsFollowTheStateAndUnavailableHalvesIt)
{
    const Palette& p = palette();
    const juce::Colour bg = p.background;
    struct Row
    {
        const char* what;
        bool on, warningStyle, unavailable;
        juce::Colour fill; // before the sheen
    };
    // Chip fills are translucent; unavailable halves the alpha of panelTint.
    const Row rows[] { { "off", false, false, false, p.panelTint },
                       { "on", true, false, false, p.accent.withAlpha (0.22f) },
                       { "warning", true, true, false, p.theme.warning.withAlpha (0.2f) },
                       { "unavailable", false, false, true, p.panelTint.withAlpha (0.5f) },
                       { "unavailable on counts as off", true, false, true, p.panelTint.withAlpha (0.5f) } };
    pill.label = {};
    pill.chip = true;
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        pill.on = row.on;
        pill.warningStyle = row.warningStyle;
        pill.unavailable = row.unavailable;
        const juce::Image image = qv::test::paintOver (pill, bg);
        // Row 14 of 28 lies just past the middle of the sheen (0.5 + 27 / 2 = 14).
        const juce::Colour sheen = row.fill.brighter (0.05f).interpolatedWith (row.fill.darker (0.05f), 14.0f / 27.0f);
        // The translucent chip fill is composed over the background before it is compared, with a
        // tolerance of 2.
        EXPECT_TRUE (near (image.getPixelAt (20, 14), over (bg, sheen), 2));
    }
}

TEST_F (Pill, LabelsAndIconsTakeTheirColours)
{
    const Palette& p = palette();
    const juce::Rectangle<int> middle (20, 6, 40, 16);
    // The brightest pixel in the middle strip stands for the colour of the label's ink.
    auto brightest = [&] { return qv::test::brightest (qv::test::paintOver (pill, p.background), middle); };

    pill.label = "HHHH";
    EXPECT_TRUE (near (brightest(), p.text, 12));
    pill.unavailable = true;
    // An unavailable plain pill draws its label in faint at 0.7 of that colour's alpha.
    EXPECT_TRUE (near (brightest(), over (p.background, p.faint.withMultipliedAlpha (0.7f)), 12));
    pill.chip = true;
    // An unavailable chip draws its label in dimText at 0.62 alpha, over the half-alpha panelTint
    // that lies over the background.
    EXPECT_TRUE (near (brightest(), over (over (p.background, p.panelTint.withAlpha (0.5f)), p.theme.dimText.withAlpha (0.62f)), 12));

    pill.label = {};
    pill.chip = pill.unavailable = false;
    struct Row
    {
        Icon icon;
        juce::Colour colour;
    };
    // Each icon is drawn in its own palette colour; more than 3 pixels within 10 of that colour
    // show the icon used it.
    for (const Row row : { Row { Icon::lockClosed, p.accentMid }, Row { Icon::lockOpen, p.softText },
                           Row { Icon::swap, p.text } })
    {
        pill.icon = row.icon;
        const juce::Image image = qv::test::paintOver (pill, p.background);
        EXPECT_GT (qv::test::countNear (image, middle, row.colour, 10), 3) << static_cast<int> (row.icon);
    }
}

TEST_F (Pill, ADotSitsNearTheRightEnd)
{
    const Palette& p = palette();
    pill.label = {};
    pill.dot = true;
    // r is (0.5, 0.5, 79, 27): the plain dot's centre is at (0.5 + 79 - 33 + 2.5, 14), the chip's 3 further right.
    EXPECT_TRUE (near (qv::test::paintOver (pill, p.background).getPixelAt (49, 14), p.accentMid, 8));
    pill.chip = true;
    EXPECT_TRUE (near (qv::test::paintOver (pill, p.background).getPixelAt (52, 14), p.accentMid, 8));
}

TEST_F (Pill, TooLongLabelsEndInAnEllipsisPlainButAreSqueezedFirstAsChips)
{
    // A label a little too wide: the plain look drops letters for dots on the baseline, the
    // chip squeezes it and still ends in a full-height letter.
    const Palette& p = palette();
    // A width of 64 leaves the 63-point text area that the label is measured against.
    pill.setSize (64, 28);
    pill.textHeight = 12.0f;
    // The fewest letters wider than the 63-point area, which fit once squeezed to 85 %.
    pill.label = "H";
    // Adds one H at a time until the label, set in 12-point semibold, is wider than 63.
    while (juce::GlyphArrangement::getStringWidth (qv::ui::type::semiBoldAt (12.0f), pill.label) <= 63.0f)
        pill.label << "H";
    // The label must still fit once squeezed to 85 %, which means staying under about 74.1 points.
    ASSERT_LT (juce::GlyphArrangement::getStringWidth (qv::ui::type::semiBoldAt (12.0f), pill.label), 63.0f / 0.85f);
    auto lastColumnHeight = [&]
    {
        const juce::Image image = qv::test::paintOver (pill, p.background);
        // Finds the ink inside the inset area, then measures the height of the rightmost column
        // that holds any ink.
        const auto ink = qv::test::inkBounds (image, { 3, 3, 58, 22 }, p.panelTint, 40);
        const auto column = qv::test::inkBounds (image, { ink.getRight() - 1, 3, 1, 22 }, p.panelTint, 40);
        return column.getHeight();
    };
    // The ellipsis dots sit on the baseline, so the last column is at most 3 pixels tall; the
    // chip's last column is a full letter of at least 7.
    EXPECT_LE (lastColumnHeight(), 3);
    pill.chip = true;
    EXPECT_GE (lastColumnHeight(), 7);
}

TEST (PillIcons, EveryIconDrawsInsideItsBoxAndRedoMirrorsUndo)
{
    auto draw = [] (Icon icon, float size)
    {
        // The icon box is at (8, 8) on a 48 by 48 black canvas, so a 16-point box spans pixels 8
        // to 24.
        juce::Image image = qv::test::canvas (48, 48, juce::Colours::black);
        juce::Graphics g (image);
        PillButton::drawIcon (g, icon, { 8.0f, 8.0f, size, size }, juce::Colours::white);
        return image;
    };
    std::vector<juce::Image> drawn;
    // Draws every enum value from 0 to 13; the none icon must leave no ink.
    for (int i = 0; i <= 13; ++i)
    {
        const auto icon = static_cast<Icon> (i);
        const juce::Image image = draw (icon, 16.0f);
        const auto ink = qv::test::inkBounds (image, image.getBounds(), juce::Colours::black, 20);
        SCOPED_TRACE (i);
        if (icon == Icon::none)
        {
            EXPECT_TRUE (ink.isEmpty());
            continue;
        }
        ASSERT_FALSE (ink.isEmpty());
        // Strokes are 1.6 wide, so the ink reaches at most 0.8 past the grid; help's "?" is
        // centred in the box grown by 4.
        EXPECT_TRUE (juce::Rectangle<int> (7, 7, 18, 18).contains (ink) || icon == Icon::help) << ink.toString();
        drawn.push_back (image);
    }
    // A value outside the enum, such as 99, draws nothing.
    EXPECT_TRUE (qv::test::inkBounds (draw (static_cast<Icon> (99), 16.0f), { 0, 0, 48, 48 }, juce::Colours::black).isEmpty());

    // Every icon differs from every other.
    for (size_t a = 0; a < drawn.size(); ++a)
        for (size_t b = a + 1; b < drawn.size(); ++b)
        {
            int differing = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                    differing += near (drawn[a].getPixelAt (x, y), drawn[b].getPixelAt (x, y), 40) ? 0 : 1;
            // Each pair of icons must differ by more than 40 levels in at least 7 pixels.
            EXPECT_GT (differing, 6) << a + 1 << " vs " << b + 1;
        }

    // Redo is undo mirrored about the box's centre line (x = 16 here).
    const juce::Image undo = draw (Icon::undo, 16.0f), redo = draw (Icon::redo, 16.0f);
    int mismatched = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            mismatched += near (undo.getPixelAt (x, y), redo.getPixelAt (31 - x, y), 24) ? 0 : 1;
    EXPECT_LT (mismatched, 4);

    // The grid scales with the box; the stroke does not.
    const auto small = qv::test::inkBounds (draw (Icon::chevronRight, 16.0f), { 0, 0, 48, 48 }, juce::Colours::black, 20);
    const auto large = qv::test::inkBounds (draw (Icon::chevronRight, 32.0f), { 0, 0, 48, 48 }, juce::Colours::black, 20);
    // Removing about 2 pixels of stroke overhang leaves the grid extent, which doubles when the
    // box doubles, within 2.
    EXPECT_NEAR (large.getWidth() - 2, 2 * (small.getWidth() - 2), 2);
    EXPECT_NEAR (large.getHeight() - 2, 2 * (small.getHeight() - 2), 2);
}
} // namespace
