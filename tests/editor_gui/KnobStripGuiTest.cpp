/*
 * Drives the knob strip's typed-value readout in a real window. The fixture builds a processor,
 * its bridge, a palette root holding the strip, and a gesture counter on the Mix parameter, then
 * wraps the root in a test window. tabToMix focuses the Stereo knob and sends a real Tab, so the
 * Mix knob gains focus from the keyboard. Each test then opens the readout with Return, types
 * through the window's peer, and judges commit or discard by the parameter value and the counted
 * gestures.
 */
#include "../editor/GestureCounter.h"
#include "GuiTestSupport.h"

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/KnobStrip.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomKnob.h"
#include "qv/editor/ValueReadout.h"

namespace
{
using qv::room::ui::KnobStrip;

// Supplies the violet theme's palette to the strip inside it, and paints the root with that
// palette's background.
struct StripRoot final : juce::Component, qv::room::ui::PaletteProvider
{
    StripRoot() : current (qv::room::ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::violet))) {}
    const qv::room::ui::Palette& palette() const override { return current; }
    void paint (juce::Graphics& g) override { g.fillAll (current.background); }
    qv::room::ui::Palette current;
};

// The strip in a window of its own, with the focus on the Mix knob as a keyboard user puts
// it there.
struct StripWindow : testing::Test
{
    StripWindow()
    {
        // With this off, the root itself never takes the keyboard focus; focus goes only to its
        // children.
        root.setWantsKeyboardFocus (false);
        root.addAndMakeVisible (strip);
        strip.setTopLeftPosition (0, 0);
    }

    // Tab from the Stereo knob to the Mix knob.
    bool tabToMix()
    {
        if (! window.ready())
            return false;
        // Knob 3 is focused directly, and only the move to knob 4 comes from a key. That is why
        // focusFromKeyboard is expected to be true on the Mix knob.
        strip.knob (3).grabKeyboardFocus();
        window.key (juce::KeyPress (juce::KeyPress::tabKey));
        return gui_test::waitUntil ([this] { return mixKnob().hasKeyboardFocus (false); });
    }

    qv::room::ui::RoomKnob& mixKnob() { return strip.knob (4); }
    qv::room::ui::ValueReadout& mixReadout() { return strip.readout (4); }
    float mix() { return bridge.value ("mix_pct"); }
    void type (const juce::String& text)
    {
        // Each character is sent with key code 0 and the character as its text.
        for (auto c : text)
            window.key (juce::KeyPress (0, {}, c));
    }

    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    StripRoot root;
    KnobStrip strip { bridge };
    // Counts gesture begins and ends on mix_pct, so the tests can tell whether a commit was
    // wrapped in exactly one gesture.
    GestureCounter gestures { *processor.getParameters().getParameter ("mix_pct") };
    // Declared last, so the window is destroyed first, taking the root off the desktop before the
    // strip and root go.
    gui_test::TestWindow window { root, { 40, 40, 1076, 100 } };
};
} // namespace

namespace
{
TEST_F (StripWindow, ReturnOnAKeyboardFocusedKnobOpensItsReadoutAndReturnThereCommitsOnce)
{
    ASSERT_TRUE (tabToMix()) << "no focused window on the display";
    EXPECT_TRUE (mixKnob().focusFromKeyboard);
    // The focus ring: white on the knob's inscribed circle, left of the centre.
    const auto shot = mixKnob().createComponentSnapshot (mixKnob().getLocalBounds());
    // The pixel at (1, 29) lies on the ring's left edge and must be bright, with a brightness
    // above 0.8.
    EXPECT_GT (shot.getPixelAt (1, 29).getBrightness(), 0.8f);

    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (mixReadout().isEditorOpen());
    ASSERT_TRUE (gui_test::waitUntil ([this] { return mixReadout().typedEditor()->hasKeyboardFocus (false); }));
    type ("55");
    window.key (juce::KeyPress (juce::KeyPress::returnKey)); // the editor answers on a posted message
    EXPECT_TRUE (gui_test::waitUntil ([this] { return ! mixReadout().isEditorOpen(); }));
    EXPECT_FLOAT_EQ (mix(), 55.0f);
    // One begin and one end: typing and Return together form one gesture.
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (gui_test::waitUntil ([this] { return mixReadout().typedEditor() == nullptr; }));
    EXPECT_EQ (mixReadout().shownText, "55 %");
}

TEST_F (StripWindow, EscapeOrAPressElsewhereDiscardsTheTypedText)
{
    ASSERT_TRUE (tabToMix()) << "no focused window on the display";
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui_test::waitUntil ([this] { return mixReadout().isEditorOpen() && mixReadout().typedEditor()->hasKeyboardFocus (false); }));
    type ("70");
    window.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (gui_test::waitUntil ([this] { return ! mixReadout().isEditorOpen(); }));

    ASSERT_TRUE (mixReadout().open());
    ASSERT_TRUE (gui_test::waitUntil ([this] { return mixReadout().typedEditor()->hasKeyboardFocus (false); }));
    type ("80");
    // The point (600, 8) is in strip coordinates.
    window.click (strip, { 600, 8 }); // on the strip's caption row, away from the editor
    EXPECT_TRUE (gui_test::waitUntil ([this] { return mixReadout().typedEditor() == nullptr; }));
    EXPECT_FALSE (mixReadout().isEditorOpen());

    // Neither 70 nor 80 was written; Mix keeps the 25 the test expects from before either edit.
    EXPECT_FLOAT_EQ (mix(), 25.0f);
    // A discarded edit opens no gesture at all.
    EXPECT_EQ (gestures.begins, 0);
}
} // namespace
