#include "GuiTestSupport.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"

namespace
{
using qv::room::ui::paletteFor;

// A root that provides the palette, as the editor's root panel does.
struct Root final : juce::Component, qv::room::ui::PaletteProvider
{
    Root() : current (qv::room::ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::amber))) {}
    const qv::room::ui::Palette& palette() const override { return current; }
    void paint (juce::Graphics& g) override { g.fillAll (paletteFor (*this).background); }
    qv::room::ui::Palette current;
};

// A focusable control that follows the focus-ring protocol and nudges one parameter
// through the bridge with the arrow keys.
struct Nudger final : juce::Component
{
    Nudger (qv::room::ui::RoomBridge* b, const char* parameterId) : bridge (b), id (parameterId)
    {
        setWantsKeyboardFocus (true);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& p = paletteFor (*this);
        g.fillAll (p.surface);
        if (qv::room::ui::showsFocusRing (*this))
            g.setColour (p.accent), g.drawRect (getLocalBounds(), 2);
    }
    void focusGained (FocusChangeType cause) override { qv::room::ui::noteFocusGained (*this, cause); }
    void focusLost (FocusChangeType) override { qv::room::ui::noteFocusLost (*this); }
    bool keyPressed (const juce::KeyPress& k) override
    {
        const int step = k.isKeyCode (juce::KeyPress::upKey) ? 1 : k.isKeyCode (juce::KeyPress::downKey) ? -1 : 0;
        if (step == 0)
            return false;
        qv::room::ui::noteKeyUsed (*this);
        if (bridge != nullptr)
        {
            bridge->nudgeBurst();
            bridge->setValue (id, bridge->value (id) + 0.1f * static_cast<float> (step));
        }
        return true;
    }

    qv::room::ui::RoomBridge* bridge;
    juce::String id;
};

// The ring as drawn: the control's edge pixel in the window's own rendering.
juce::Colour edgePixel (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (0, c.getHeight() / 2);
}

TEST (FocusRings, ShowForTabAndKeysButNotForAClick)
{
    Root root;
    Nudger first (nullptr, ""), second (nullptr, "");
    root.addAndMakeVisible (first);
    root.addAndMakeVisible (second);
    first.setBounds (20, 20, 120, 40);
    second.setBounds (20, 80, 120, 40);
    first.setExplicitFocusOrder (1);
    second.setExplicitFocusOrder (2);
    gui_test::TestWindow window (root);
    ASSERT_TRUE (window.ready()) << "no focused window on the display";

    window.click (first, { 60, 20 });
    ASSERT_TRUE (gui_test::waitUntil ([&] { return first.hasKeyboardFocus (false); }));
    EXPECT_FALSE (qv::room::ui::showsFocusRing (first));
    EXPECT_EQ (edgePixel (first), root.current.surface);

    window.key (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (qv::room::ui::showsFocusRing (first));
    EXPECT_EQ (edgePixel (first), root.current.accent);

    window.key (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (gui_test::waitUntil ([&] { return second.hasKeyboardFocus (false); }));
    EXPECT_TRUE (qv::room::ui::showsFocusRing (second));
    EXPECT_FALSE (first.getProperties().contains (qv::room::ui::kKeyFocusProperty));
    EXPECT_EQ (edgePixel (first), root.current.surface);
}

// The bridge's real timer closes the burst; the quiet time it measures comes from a stepped
// clock, so that a busy machine holding the test back cannot split the burst or close it early.
TEST (BridgeInAWindow, KeyNudgesOfAFocusedControlBecomeOneUndoStepOnTheRealTimer)
{
    qv::room::RoomProcessor processor;
    double nowMs = 1000.0;
    qv::room::ui::RoomBridge bridge (processor, [&] { return nowMs; });
    double closedAt = 0.0;
    bridge.onChange = [&]
    {
        if (! bridge.burstIsOpen() && closedAt == 0.0)
            closedAt = nowMs;
    };

    Root root;
    Nudger control (&bridge, "decay_s");
    root.addAndMakeVisible (control);
    control.setBounds (20, 20, 120, 40);
    gui_test::TestWindow window (root);
    ASSERT_TRUE (window.ready()) << "no focused window on the display";
    control.grabKeyboardFocus();
    ASSERT_TRUE (gui_test::waitUntil ([&] { return control.hasKeyboardFocus (false); }));

    const float before = bridge.value ("decay_s");
    double lastKey = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        nowMs += 20.0;
        window.key (juce::KeyPress (juce::KeyPress::upKey));
        lastKey = nowMs;
        EXPECT_TRUE (bridge.burstIsOpen());
        EXPECT_TRUE (bridge.canUndo());
        gui_test::waitUntil ([] { return false; }, 20); // the loop runs; the burst stays open
    }
    closedAt = 0.0;
    // Short of the quiet time the burst stays open, however often the timer fires meanwhile.
    nowMs = lastKey + qv::room::ui::RoomBridge::kBurstQuietMs - 1.0;
    gui_test::waitUntil ([] { return false; }, qv::room::ui::RoomBridge::kBurstQuietMs + 100);
    EXPECT_TRUE (bridge.burstIsOpen());
    nowMs = lastKey + qv::room::ui::RoomBridge::kBurstQuietMs;
    ASSERT_TRUE (gui_test::waitUntil ([&] { return ! bridge.burstIsOpen(); }));
    EXPECT_EQ (closedAt, lastKey + qv::room::ui::RoomBridge::kBurstQuietMs);
    EXPECT_NEAR (bridge.value ("decay_s"), before + 0.3f, 1.0e-4f);

    EXPECT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), before);
    EXPECT_FALSE (bridge.undo());
    bridge.onChange = nullptr;
}
} // namespace
