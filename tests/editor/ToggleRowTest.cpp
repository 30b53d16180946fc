/*
 * Tests the on/off ToggleRow hung in a ProviderPanel, which supplies the palette. Each test starts
 * from a fixture row, 200 by 26 and off, that records every value onChange reports. The first test
 * flips the row by click, key and accessibility action, and checks what leaves it alone. The
 * others read painted pixels: where the switch knob sits and which palette colours the knob, track
 * and label take. They also check that the caption draws the same whatever the case of its text.
 */
#include "qv/editor/ToggleRow.h"

#include "../ui_kit/Pixels.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using qv::room::ui::Palette;
using qv::room::ui::ToggleRow;
using qv::test::near;

// Row starts off and is labelled "Reduced motion"; changes keeps each onChange value in order, so
// a test can compare the whole sequence of flips at once.
struct Row : testing::Test
{
    Row()
    {
        panel.addAndMakeVisible (row);
        row.setBounds (0, 0, 200, 26);
        row.onChange = [this] (bool on) { changes.push_back (on); };
    }

    qv::test::ProviderPanel panel;
    ToggleRow row { "Reduced motion", false };
    std::vector<bool> changes;
};

TEST_F (Row, ClicksKeysAndTheAccessibilityToggleFlipIt)
{
    auto handler = row.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (handler->getTitle(), "Reduced motion");
    EXPECT_TRUE (handler->getCurrentState().isCheckable());
    EXPECT_FALSE (handler->getCurrentState().isChecked());

    // x 190 lies inside the 200-wide row, so this release counts as a click; with Space, Return
    // and the toggle action that makes four flips from off: true, false, true, false, ending off.
    row.mouseUp (qv::test::mouseAt (row, { 190.0f, 13.0f }));
    EXPECT_TRUE (row.on);
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    EXPECT_TRUE (row.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (row.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (changes, (std::vector<bool> { true, false, true, false }));
    EXPECT_FALSE (row.on);

    // Released outside, other keys and modified keys leave it alone.
    row.mouseUp (qv::test::mouseAt (row, { 201.0f, 13.0f }));
    EXPECT_FALSE (row.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_FALSE (row.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0)));
    // The release at x 201 is one pixel past the right edge, so it is outside the row; left arrow
    // and Alt+Space are refused, and the count stays at the four earlier flips.
    EXPECT_EQ (changes.size(), 4u);
}

TEST_F (Row, SwitchKnobMovesRightAndTakesTheAccentWhenOn)
{
    const Palette& p = panel.current;
    // The 30 x 16 track sits at the right end: x 170..200, y 5..21; the knob is 12 across.
    struct Case
    {
        bool on;
        juce::Colour knob, track;
        int knobX, otherX;
    };
    // The knob is sampled 8 pixels in from one track end, at 178 off and 192 on; the other x reads
    // bare track. The on track is the accent at 0.32 alpha laid over the background.
    for (const Case c : { Case { false, p.softText, p.panelTint, 178, 192 },
                          Case { true, p.accentMid, qv::test::over (p.background, p.accent.withAlpha (0.32f)), 192, 178 } })
    {
        SCOPED_TRACE (c.on);
        row.on = c.on;
        const juce::Image image = qv::test::paintOver (row, p.background);
        EXPECT_TRUE (near (image.getPixelAt (c.knobX, 13), c.knob, 3));
        EXPECT_TRUE (near (image.getPixelAt (c.otherX, 13), c.track, 3));
        // x 165 lies left of the track's start at 170, so nothing of the switch may touch it:
        // exact background, zero tolerance.
        EXPECT_TRUE (near (image.getPixelAt (165, 13), p.background, 0)); // the label area's right end
    }
}

TEST_F (Row, CaptionStyleDrawsTheLabelUpperCase)
{
    const Palette& p = panel.current;
    ToggleRow lower ("tooltips", true), upper ("TOOLTIPS", true);
    for (auto* r : { &lower, &upper })
    {
        panel.addAndMakeVisible (*r);
        r->setBounds (0, 30, 200, 26);
    }
    // A lower-case and an upper-case label must paint pixel for pixel alike, which holds only if
    // the caption is upper-cased before drawing.
    const juce::Image a = qv::test::paintOver (lower, p.background), b = qv::test::paintOver (upper, p.background);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
    // The brightest pixel in the label area, x 0 to 160, is compared with softText, the caption
    // colour.
    EXPECT_TRUE (near (qv::test::brightest (a, { 0, 0, 160, 26 }), p.softText, 12));

    // The plain label is in the text colour (at 0.92 while not hovered).
    const juce::Image plain = qv::test::paintOver (row, p.background);
    EXPECT_TRUE (near (qv::test::brightest (plain, { 0, 0, 160, 26 }), qv::test::over (p.background, p.text.withAlpha (0.92f)), 12));
}
} // namespace
