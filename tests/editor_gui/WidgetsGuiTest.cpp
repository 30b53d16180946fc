#include "../ui_kit/Pixels.h"
#include "GuiTestSupport.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/ToggleRow.h"

namespace
{
using qv::room::ui::Icon;
using qv::room::ui::mix;
using qv::room::ui::paletteFor;
using qv::room::ui::PillButton;
using qv::room::ui::Segmented;
using qv::room::ui::showsFocusRing;
using qv::room::ui::ToggleRow;

struct WidgetRoot final : juce::Component, qv::room::ui::PaletteProvider
{
    WidgetRoot() : current (qv::room::ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::verdant))) {}
    const qv::room::ui::Palette& palette() const override { return current; }
    void paint (juce::Graphics& g) override { g.fillAll (current.background); }
    qv::room::ui::Palette current;
};

// The widgets of this file in one window: a pill, a chip, a toggle row and a segmented
// control, in that Tab order.
struct Widgets : testing::Test
{
    Widgets()
    {
        chip.chip = true;
        int order = 1;
        for (auto* c : std::initializer_list<juce::Component*> { &pill, &chip, &row, &segments })
        {
            root.addAndMakeVisible (*c);
            c->setExplicitFocusOrder (order++);
        }
        pill.setBounds (20, 20, 100, 28);
        chip.setBounds (140, 20, 100, 28);
        row.setBounds (20, 70, 200, 26);
        segments.setBounds (20, 120, 96, 26);
        pill.onClick = [this] { ++pillClicks; };
    }

    // The pointer moved with no button down. The X pointer is moved as well, since JUCE reads
    // the main mouse's live position to decide what it is over; the wait lets the server's own
    // motion event arrive before anything else is sent.
    void hover (juce::Component& target, juce::Point<int> local)
    {
        const auto at = root.getLocalPoint (&target, local);
        juce::Desktop::setMousePosition (root.localPointToGlobal (at));
        send (at, {});
        gui_test::waitUntil ([] { return false; }, 40);
    }

    // A mouse event with the left button down (pressed, or dragged) or up (released) through
    // the window; the X pointer stays where it is.
    void button (juce::Component& target, juce::Point<int> local, bool down)
    {
        send (root.getLocalPoint (&target, local), down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                                        : juce::ModifierKeys());
        gui_test::waitUntil ([] { return false; }, 10);
    }

    void send (juce::Point<int> at, juce::ModifierKeys buttons)
    {
        window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), buttons, 0.0f,
                                        0.0f, juce::Time::currentTimeMillis() + ++tick * 20);
    }

    static juce::Colour pixel (juce::Component& c, int x, int y)
    {
        return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
    }

    // Pixel (1, middle) lies under the 2-wide focus ring of every one of these widgets.
    static bool ringShown (juce::Component& c) { return pixel (c, 1, c.getHeight() / 2).getBrightness() > 0.8f; }

    WidgetRoot root;
    PillButton pill { "Presets", Icon::none };
    PillButton chip { "Timber", Icon::none };
    ToggleRow row { "Tooltips", false };
    Segmented segments { { "Room", "EQ" }, { 54, 42 }, 12.0f };
    gui_test::TestWindow window { root, { 40, 40, 300, 180 } };
    int pillClicks = 0;
    int tick = 0;
};

TEST_F (Widgets, RingsShowAfterTabOrAKeyButNotAfterAClick)
{
    ASSERT_TRUE (window.ready()) << "no focused window on the display";

    window.click (pill, { 50, 14 });
    ASSERT_TRUE (gui_test::waitUntil ([&] { return pill.hasKeyboardFocus (false); }));
    EXPECT_EQ (pillClicks, 1);
    EXPECT_FALSE (showsFocusRing (pill));
    EXPECT_FALSE (ringShown (pill));

    window.key (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (pillClicks, 2);
    EXPECT_TRUE (ringShown (pill));

    // Tab walks the controls; each shows its ring at once and the one left behind drops it.
    for (juce::Component* next : std::initializer_list<juce::Component*> { &chip, &row, &segments })
    {
        window.key (juce::KeyPress (juce::KeyPress::tabKey));
        ASSERT_TRUE (gui_test::waitUntil ([&] { return next->hasKeyboardFocus (false); }));
        EXPECT_TRUE (ringShown (*next));
    }
    EXPECT_FALSE (ringShown (pill));
    EXPECT_FALSE (ringShown (chip));

    // The focused segments take the arrow keys from the window.
    window.key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (segments.selected, 1);
}

TEST_F (Widgets, HoverAndPressTintTheFillsAndTheHoveredSegment)
{
    ASSERT_TRUE (window.ready()) << "no focused window on the display";
    const auto& p = root.current;
    const juce::Point<int> probe (10, 14);

    // The chip darkens while pressed and lightens while hovered. Pressing needs no real
    // pointer (a pressed control counts as hovered), so it comes first, before the X pointer
    // is moved and its server's motion event could cut a press short.
    const float restingChip = pixel (chip, probe.x, probe.y).getBrightness();
    button (chip, { 50, 14 }, true);
    const float pressedChip = pixel (chip, probe.x, probe.y).getBrightness();
    button (chip, { 50, 14 }, false);
    hover (chip, { 50, 14 });
    const float hoveredChip = pixel (chip, probe.x, probe.y).getBrightness();
    EXPECT_GT (hoveredChip, restingChip);
    EXPECT_LT (pressedChip, restingChip);

    const juce::Colour pillResting = pixel (pill, probe.x, probe.y);
    EXPECT_TRUE (qv::test::near (pillResting, p.panelTint));
    hover (pill, { 50, 14 });
    ASSERT_TRUE (pill.isMouseOver());
    EXPECT_TRUE (qv::test::near (pixel (pill, probe.x, probe.y), mix (p.panelTint, p.text, 0.07f)));

    // A segment that is not selected gets a faint wash under the pointer; leaving clears it.
    const juce::Colour washed = p.panelTint.overlaidWith (p.text.withAlpha (0.04f));
    hover (segments, { 70, 13 });
    EXPECT_EQ (segments.hover, 1);
    EXPECT_TRUE (qv::test::near (pixel (segments, 60, 21), washed));
    hover (root, { 280, 170 });
    EXPECT_EQ (segments.hover, -1);
    EXPECT_TRUE (qv::test::near (pixel (segments, 60, 21), p.panelTint));
}

TEST_F (Widgets, APillPressedAndReleasedOutsideDoesNothing)
{
    ASSERT_TRUE (window.ready()) << "no focused window on the display";
    // The press is the window's own events, but the display's pointer stands where each
    // sequence ends: a stray event from the real pointer then agrees with the synthetic one
    // instead of releasing the button somewhere else.
    hover (pill, { 130, 14 });
    button (pill, { 50, 14 }, true);
    button (pill, { 130, 14 }, true);  // dragged off
    button (pill, { 130, 14 }, false); // released there
    EXPECT_EQ (pillClicks, 0);

    hover (pill, { 50, 14 });
    button (pill, { 50, 14 }, true);
    button (pill, { 50, 14 }, false);
    EXPECT_EQ (pillClicks, 1);
}
} // namespace
