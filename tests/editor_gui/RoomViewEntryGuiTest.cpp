// The room view's typed size entry in a real window: a double-click on a wall opens it with the
// keyboard focus and its text selected, typing and Return commit, Escape and a click elsewhere
// close it without writing.

#include "GuiTestSupport.h"
#include "RoomViewImpl.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomBridge.h"
#include "qv/room_view/RoomView.h"
#include "qv/room_view/model/Picking.h"

namespace
{
using qv::room::ui::Kind;

// Gives the window a second control that can take the keyboard focus, so the focus-loss case can
// pull focus away from the open entry and close it that way.
struct Other final : juce::Component
{
    // Without this, the `grabKeyboardFocus` call in the focus-loss test would not move the focus
    // here, and the entry would stay open.
    Other() { setWantsKeyboardFocus (true); }
};

struct ViewRoot final : juce::Component
{
    explicit ViewRoot (qv::room::ui::RoomBridge& bridge) : view (bridge)
    {
        addAndMakeVisible (view);
        addAndMakeVisible (other);
    }
    // The view and `other` sit one above the other inside the 780 by 400 window. `other` is below
    // the view's 360-pixel height, so it never covers a wall.
    void resized() override
    {
        view.setBounds (10, 10, 760, 360);
        other.setBounds (10, 375, 100, 20);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    qv::room::ui::RoomView view;
    Other other;
};

// Members are built in declaration order, each from the one before it: the bridge from the
// processor, the root's view from the bridge, then the window showing the root. The constructor
// body runs only after all of them exist.
class RoomViewEntryGui : public testing::Test
{
protected:
    RoomViewEntryGui()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    // Opens the view's internals: its faces, hit test, render count and entry. The tests aim at
    // points and check state through these.
    qv::room::ui::RoomView::Impl& s() { return root.view.internals(); }

    // Types text into whatever holds the keyboard focus.
    static void type (const juce::String& text)
    {
        // Each character goes to the focused window as its own key press, with key code 0 and the
        // character as its text.
        for (auto c : text)
            gui_test::keyToFocusedWindow (juce::KeyPress (0, juce::ModifierKeys(), c));
    }

    // Sends two press and release pairs straight to the window's peer, with the point converted
    // from view to root coordinates. The times are t, t+20, t+40 and t+60 ms, so the second press
    // lands close enough to count as a double click.
    void doubleClick (juce::Point<float> inView)
    {
        auto& peer = window.peer();
        const auto at = root.getLocalPoint (&root.view, inView);
        const auto time = juce::Time::currentTimeMillis();
        const auto down = juce::ModifierKeys::leftButtonModifier;
        for (int i = 0; i < 2; ++i)
        {
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, down, 0.0f, 0.0f, time + 40 * i);
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f,
                                   time + 40 * i + 20);
        }
    }

    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    ViewRoot root { bridge };
    gui_test::TestWindow window { root, { 40, 40, 780, 400 } };
};

TEST_F (RoomViewEntryGui, ADoubleClickOnTheFarWallOpensAFocusedEntryThatReturnCommits)
{
    ASSERT_TRUE (window.ready());
    // The wall's corners exist only after a render has projected them.
    ASSERT_TRUE (gui_test::waitUntil ([this] { return s().renders > 0; }));
    const auto& wall = s().faces[qv::room::ui::model::kFarWall];
    // Horizontally in the middle of the wall. Vertically it is 80% of the way from the midpoint of
    // corners 0 and 1 to that of corners 2 and 3; with those midpoints at y 100 and 200 this gives
    // y 180.
    const juce::Point<float> high { (float) (wall[0].x + wall[1].x) / 2.0f,
                                    (float) (0.2 * (wall[0].y + wall[1].y) / 2.0 + 0.8 * (wall[2].y + wall[3].y) / 2.0) };
    // Confirms the point picks the depth handle before clicking, so a wrong aim fails here and not
    // as a missing entry.
    ASSERT_EQ (s().hitTest (high), Kind::depth);

    doubleClick (high);
    // The entry is created during the double click itself. Its focus arrives later, hence the wait
    // below.
    ASSERT_NE (s().entry, nullptr);
    EXPECT_EQ (s().entryKind, Kind::depth);
    ASSERT_TRUE (gui_test::waitUntil ([this] { return s().entry != nullptr && s().entry->hasKeyboardFocus (true); }));
    // The whole text is selected, so the typed digits replace it rather than add to it.
    EXPECT_EQ (s().entry->getHighlightedRegion(), juce::Range<int> (0, s().entry->getText().length()));

    type ("12.5");
    gui_test::keyToFocusedWindow (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui_test::waitUntil ([this] { return s().entry == nullptr; }));
    EXPECT_NEAR (bridge.value ("room_depth_m"), 12.5f, 1e-4f);
    // The double-click's presses opened an empty drag; only the typed value is a step.
    ASSERT_TRUE (gui_test::waitUntil ([this] { return ! bridge.burstIsOpen(); }));
    // Exactly one undo step exists, and undoing it brings the depth back to its starting 7 m.
    EXPECT_TRUE (processor.undoEdit());
    EXPECT_FALSE (processor.undoEdit());
    EXPECT_NEAR (bridge.value ("room_depth_m"), 7.0f, 1e-4f);
}

TEST_F (RoomViewEntryGui, EscapeAndFocusLossCloseWithoutWriting)
{
    ASSERT_TRUE (window.ready());
    // Captured before any entry opens; both passes compare against it exactly.
    const float width = bridge.value ("room_width_m");
    for (bool byEscape : { true, false })
    {
        SCOPED_TRACE (byEscape ? "Escape" : "focus elsewhere");
        // Opens the entry directly, with no mouse, at a point in the view.
        s().openEntry (Kind::wallR, { 200.0f, 150.0f });
        ASSERT_TRUE (gui_test::waitUntil ([this] { return s().entry != nullptr && s().entry->hasKeyboardFocus (true); }));
        type ("15");
        if (byEscape)
            gui_test::keyToFocusedWindow (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            root.other.grabKeyboardFocus();
        ASSERT_TRUE (gui_test::waitUntil ([this] { return s().entry == nullptr; }));
        EXPECT_EQ (bridge.value ("room_width_m"), width);
    }
    // Neither way of closing left an undo step behind.
    EXPECT_FALSE (processor.canUndoEdit());
}
} // namespace
