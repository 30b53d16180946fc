/*
 * Tests the A/B strip's two-click copy, its warning tint, how it disarms and flips, its texts and
 * layout at several widths, and which letter is drawn dimmed. The fixture gives the strip a
 * look-and-feel, bounds, visibility and a clock that returns the settable `now`. It also records
 * each copy and each flip, along with the armed state at the moment of the flip. Tests move time
 * by changing `now` and click by calling the button's onClick, so no timer or message loop runs
 * between the steps.
 */
#include "qv/ui_kit/AbCompareStrip.h"
#include "qv/ui_kit/StudioGlassLookAndFeel.h"

#include "Pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qv::ui::AbCompareStrip;
using qv::ui::Theme;
using qv::ui::ThemeId;

// Puts the double-click time back after a test changed it.
struct DoubleClickTimeout
{
    // Reads the current timeout before changing it and restores it when the object dies, so each
    // case in a loop starts from the value it asks for.
    explicit DoubleClickTimeout (int ms) : saved (juce::MouseEvent::getDoubleClickTimeout())
    {
        juce::MouseEvent::setDoubleClickTimeout (ms);
    }
    ~DoubleClickTimeout() { juce::MouseEvent::setDoubleClickTimeout (saved); }
    int saved;
};

struct Strip : testing::Test
{
    Strip()
    {
        strip.setLookAndFeel (&lnf);
        strip.setBounds (0, 0, 146, 20);
        strip.setVisible (true); // as its owner shows it
        // The strip reads time only through this function, so assigning `now` is how a test
        // advances the clock between clicks.
        strip.clock = [this] { return now; };
        // Stores `strip.armed` as it is inside onFlip; the flip test uses this to see whether
        // disarming happens before the callback.
        strip.onFlip = [this] { flips.push_back (strip.armed); };
        strip.onCopy = [this] { ++copies; };
    }
    // Clears the strip's look-and-feel in the destructor body, which runs before the members strip
    // and lnf are destroyed.
    ~Strip() override { strip.setLookAndFeel (nullptr); }

    // What a click on the button runs. Called directly, without the message loop, so that the
    // strip's timer (which disarms a strip not on screen) cannot tick in between; the timer's
    // rules are tested in a real window (editor_gui_tests).
    void click (juce::Button& b) { b.onClick(); }

    // Declared before lnf and strip, which are built from it; one test reassigns it in place and
    // expects the strip to follow at its next refresh.
    Theme theme = Theme::forId (ThemeId::aqua);
    qv::ui::StudioGlassLookAndFeel lnf { theme };
    AbCompareStrip strip { theme };
    // A nonzero start time; the wrap case replaces it with a value close to the 32-bit limit.
    uint32_t now = 5000;
    int copies = 0;
    std::vector<bool> flips; // whether Copy was still armed when onFlip ran
};

// The cases show the rule: after an arming click, a second click copies only if the gap is at
// least the double-click time clamped to 300..1000 ms and at most 3000 ms. A longer gap arms again
// as a new first click. For example, with a 2000 ms double-click time the floor is 1000, so a gap
// of 999 stays armed and a gap of 1000 copies. The wrap case starts 256 ms before the counter
// overflows, so a 600 ms gap must still count as 600.
TEST_F (Strip, ASecondCopyClickConfirmsOnlyBetweenTheDoubleClickFloorAndThreeSeconds)
{
    struct Case
    {
        const char* name;
        int doubleClickMs;
        uint32_t start;
        std::vector<uint32_t> gaps; // ms before each click after the first
        int copies;
        bool armedAfter;
    };
    const Case cases[] = {
        { "a double-click is no confirmation; a click 400 ms later is", 250, 5000, { 200, 400 }, 1, false },
        { "1.5 s apart", 250, 5000, { 1500 }, 1, false },
        { "exactly 3 s apart", 250, 5000, { 3000 }, 1, false },
        { "3.001 s apart re-arms", 250, 5000, { 3001 }, 0, true },
        { "re-armed, then confirmed", 250, 5000, { 3001, 500 }, 1, false },
        { "floor raised to 300: 299 ms", 100, 5000, { 299 }, 0, true },
        { "floor raised to 300: 300 ms", 100, 5000, { 300 }, 1, false },
        { "floor lowered to 1000: 999 ms", 2000, 5000, { 999 }, 0, true },
        { "floor lowered to 1000: 1000 ms", 2000, 5000, { 1000 }, 1, false },
        { "the counter wraps between the clicks", 250, 0xffffff00u, { 600 }, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Restored at the end of each iteration, so a case's double-click time never leaks into
        // the next one.
        const DoubleClickTimeout timeout (c.doubleClickMs);
        copies = 0;
        now = c.start;
        click (strip.copy);
        // Every case begins with one arming click; `gaps` holds only the clicks after it.
        ASSERT_TRUE (strip.armed);
        for (const auto gap : c.gaps)
        {
            now += gap;
            click (strip.copy);
        }
        EXPECT_EQ (copies, c.copies);
        EXPECT_EQ (strip.armed, c.armedAfter);
        EXPECT_EQ (strip.copy.getToggleState(), c.armedAfter);
        EXPECT_EQ (strip.copy.getButtonText(), c.armedAfter ? "Copy to B?" : "Copy");
        // Hiding disarms the strip (the next test checks this), so each case starts disarmed;
        // showing it again matches the fixture's visible state.
        strip.setVisible (false); // disarms, for the next case
        strip.setVisible (true);
    }
}

TEST_F (Strip, ArmedCopyIsTintedInTheWarningColourAndDisarmsWhenHidden)
{
    click (strip.copy);
    ASSERT_TRUE (strip.armed);
    // While armed, Copy's on colour is the theme's warning colour at 20% alpha.
    EXPECT_EQ (strip.copy.findColour (juce::TextButton::buttonOnColourId), theme.warning.withAlpha (0.2f));

    // A theme changed in place reaches the tint at the next refresh.
    theme = Theme::forId (ThemeId::amber);
    strip.refresh();
    EXPECT_EQ (strip.copy.findColour (juce::TextButton::buttonOnColourId), theme.warning.withAlpha (0.2f));

    // Hiding cancels the pending copy without running onCopy, and the button's text and toggle
    // state return to their resting form.
    strip.setVisible (false);
    EXPECT_FALSE (strip.armed);
    EXPECT_FALSE (strip.copy.getToggleState());
    EXPECT_EQ (strip.copy.getButtonText(), "Copy");
    EXPECT_EQ (copies, 0);
}

TEST_F (Strip, FlipDisarmsBeforeFlippingAndTheShownSideFollowsIsA)
{
    bool a = true;
    strip.isA = [&] { return a; };
    // Replaces the fixture's handler so that each flip also switches the side that isA reports, as
    // a host would.
    strip.onFlip = [&]
    {
        flips.push_back (strip.armed);
        a = ! a;
    };

    click (strip.copy);
    click (strip.flip);
    // One flip was recorded, with armed already false, so the strip disarms before it calls
    // onFlip.
    ASSERT_EQ (flips, std::vector<bool> { false });
    EXPECT_FALSE (strip.armed);
    EXPECT_FALSE (strip.flip.showsA);
    EXPECT_EQ (strip.flip.getDescription(), "B is active");
    EXPECT_EQ (copies, 0);

    // Armed on B, the question names A; a side change from elsewhere disarms.
    click (strip.copy);
    EXPECT_EQ (strip.copy.getButtonText(), "Copy to A?");
    // The side changes without a flip click; refresh notices the new side and drops the pending
    // copy.
    a = true;
    strip.refresh();
    EXPECT_TRUE (strip.flip.showsA);
    EXPECT_EQ (strip.flip.getDescription(), "A is active");
    EXPECT_FALSE (strip.armed);
}

TEST_F (Strip, UnsetIsAShowsAAndTextsAndLayoutFollowTheWidth)
{
    // With no isA function, the strip treats A as the active side.
    strip.isA = nullptr;
    strip.refresh();
    EXPECT_TRUE (strip.flip.showsA);
    click (strip.copy);
    EXPECT_EQ (strip.copy.getButtonText(), "Copy to B?");

    EXPECT_EQ (strip.flip.getTooltip(), "Flip between A and B. Each side keeps its own settings.");
    EXPECT_EQ (strip.copy.getTooltip(), "Copy this side onto the other. Click again to confirm.");
    // Clicking either button leaves keyboard focus where it was.
    EXPECT_FALSE (strip.flip.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (strip.copy.getMouseClickGrabsKeyboardFocus());

    struct Case
    {
        int width;
        juce::Rectangle<int> flip, copy;
    };
    // Flip stays 72 wide unless the strip is narrower, and Copy starts 10 px after it, taking at
    // most 64 px of what remains. At width 90 Copy gets 90 - 82 = 8 px; at width 60 Flip fills all
    // 60 and Copy is left 0 wide at x 60.
    const Case cases[] = { { 146, { 0, 0, 72, 20 }, { 82, 0, 64, 20 } },
                           { 200, { 0, 0, 72, 20 }, { 82, 0, 64, 20 } },
                           { 90, { 0, 0, 72, 20 }, { 82, 0, 8, 20 } },
                           { 60, { 0, 0, 60, 20 }, { 60, 0, 0, 20 } } };
    for (const auto& c : cases)
    {
        strip.setSize (c.width, 20);
        EXPECT_EQ (strip.flip.getBounds(), c.flip) << c.width;
        EXPECT_EQ (strip.copy.getBounds(), c.copy) << c.width;
    }
}

TEST_F (Strip, TheActiveSideIsDrawnInTheTextColourTheOtherDimmed)
{
    bool a = true;
    strip.isA = [&] { return a; };
    // The letters' cores: pixels close to each colour left of the slash (A) or right of it (B).
    const auto inkOf = [&] (juce::Colour c, bool leftOfSlash)
    {
        // A 2x snapshot of the flip button. Each side region is 42% of its width, so the middle
        // 16% around the slash is counted on neither side.
        const auto image = strip.flip.createComponentSnapshot (strip.flip.getLocalBounds(), true, 2.0f);
        const int w = image.getWidth(), side = w * 42 / 100;
        const juce::Rectangle<int> area (leftOfSlash ? 0 : w - side, 0, side, image.getHeight());
        return qv::test::countNear (image, area, c, 24);
    };
    for (const bool side : { true, false })
    {
        SCOPED_TRACE (side ? "A" : "B");
        a = side;
        strip.refresh();
        // The active letter has pixels close to the text colour, and the other side has none of
        // those but does have pixels close to dimText.
        EXPECT_GT (inkOf (theme.text, side), 4);
        EXPECT_EQ (inkOf (theme.text, ! side), 0);
        EXPECT_GT (inkOf (theme.dimText, ! side), 4);
    }
}
} // namespace
