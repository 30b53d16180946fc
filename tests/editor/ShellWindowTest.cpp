// The editor in a real window (needs a display; Xvfb in CI): the one-time quick-tour
// invitation, and closing at awkward moments.

#include "ShellFixture.h"

#include "qv/room/RoomEditor.h"
#include "qv/room/ui/RoomPanel.h"

#include <memory>

using namespace shell_test;
using qv::room::RoomEditor;
namespace ui = qv::room::ui;

namespace
{
class ShellWindowTest : public ShellFixture
{
protected:
    // The editor as a host shows it: on a top-level window of its own.
    std::unique_ptr<RoomEditor> openOnScreen()
    {
        auto editor = std::make_unique<RoomEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    static ui::QuickTourOffer& offerOf (RoomEditor& e) { return *child<ui::QuickTourOffer> (*child<ui::RoomPanel> (e)); }
};

TEST_F (ShellWindowTest, TheInvitationShowsOnceForTheUserAtTheFirstTickOnScreen)
{
    const auto marker = ui::RoomPrefs::instance().quickTourMarker();
    ASSERT_FALSE (marker.exists());

    // Built off screen, the construction tick neither shows nor claims it.
    auto first = std::make_unique<RoomEditor> (processor);
    EXPECT_FALSE (offerOf (*first).isVisible());
    pumpFor (100);
    EXPECT_FALSE (marker.exists());

    first->addToDesktop (0);
    first->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return offerOf (*first).isVisible(); }, 2000));
    EXPECT_EQ (offerOf (*first).getBounds(), juce::Rectangle<int> (634, 72, 442, 46));
    EXPECT_TRUE (marker.exists());

    // Another editor of the same user, opened afterwards, is never invited.
    auto second = openOnScreen();
    pumpFor (300);
    EXPECT_FALSE (offerOf (*second).isVisible());

    // Hiding the window takes the invitation away.
    first->setVisible (false);
    EXPECT_FALSE (offerOf (*first).isVisible());
}

// The keys arrive as a host's window delivers them: to the focused panel, or bubbling up to it
// from a focused child that does not use them.
TEST_F (ShellWindowTest, CtrlZThroughTheWindowUndoesAndCtrlShiftZRedoes)
{
    auto editor = openOnScreen();
    auto& panel = *child<ui::RoomPanel> (*editor);
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto* peer = editor->getPeer();
        if (peer == nullptr || ! editor->isShowing())
            return false;
        if (! peer->isFocused())
            peer->grabFocus();
        return peer->isFocused();
    }));
    const auto ctrl = juce::ModifierKeys::commandModifier;
    for (auto* focused : { static_cast<juce::Component*> (&panel), static_cast<juce::Component*> (child<ui::Segmented> (panel)) })
    {
        focused->grabKeyboardFocus();
        ASSERT_TRUE (pumpUntil ([&] { return focused->hasKeyboardFocus (false); }));
        const float before = value ("decay_s");
        edit ("decay_s", before + 0.5f);
        editor->getPeer()->handleKeyPress (juce::KeyPress ('z', ctrl, 0));
        EXPECT_FLOAT_EQ (value ("decay_s"), before);
        editor->getPeer()->handleKeyPress (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0));
        EXPECT_FLOAT_EQ (value ("decay_s"), before + 0.5f);
    }
}

TEST_F (ShellWindowTest, ClosingMidDragOrWithACardOrTheTourOpenOrDuringTheWidthDelayLeavesNothingBehind)
{
    const auto closeWith = [&] (const std::function<void (RoomEditor&, ui::RoomPanel&)>& before)
    {
        auto editor = openOnScreen();
        pumpUntil ([&] { return editor->isShowing(); }, 2000);
        before (*editor, *child<ui::RoomPanel> (*editor));
        editor.reset();
        pumpFor (400); // longer than the width delay and many refresh ticks
    };

    closeWith ([] (RoomEditor& e, ui::RoomPanel&)
    {
        juce::Component* corner = nullptr;
        for (auto* c : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
                corner = c;
        ASSERT_NE (corner, nullptr);
        const auto now = juce::Time::getCurrentTime();
        const auto at = juce::Point<float> (8.0f, 8.0f);
        const auto event = [&] (juce::Point<float> p, bool dragged)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, corner, corner, now, at, now, 1, dragged);
        };
        corner->mouseDown (event (at, false));
        corner->mouseDrag (event (at + juce::Point<float> (40.0f, 23.0f), true));
    });
    closeWith ([] (RoomEditor&, ui::RoomPanel& p) { p.toggleSettings(); });
    closeWith ([] (RoomEditor&, ui::RoomPanel& p) { p.showQuickTour(); });
    closeWith ([] (RoomEditor&, ui::RoomPanel& p) { p.setMoreOpen (true); p.setMode (ui::RoomPanel::Mode::eq); });
    closeWith ([] (RoomEditor& e, ui::RoomPanel&) { e.setSize (1210, 695); });
    EXPECT_EQ (storedWidthOnDisk(), 1210);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
} // namespace
