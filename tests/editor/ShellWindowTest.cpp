// The editor in a real window (needs a display; Xvfb in CI): the one-time quick-tour
// invitation, and closing at awkward moments.

#include "ShellFixture.h"

#include "qv/editor_shell/RoomEditor.h"
#include "qv/editor/Palette.h"
#include "qv/editor/QuickTour.h"
#include "qv/editor_shell/RoomPanel.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/SettingsPopover.h"
#include "qv/editor/ToggleRow.h"
#include "qv/editor/PillButton.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
    // A user never invited, whatever an editor of an earlier test (or round) showed.
    const auto marker = ui::RoomPrefs::instance().quickTourMarker();
    marker.deleteFile();
    ASSERT_FALSE (marker.exists());

    // Built off screen, the construction tick neither shows nor claims it.
    auto first = std::make_unique<RoomEditor> (processor);
    EXPECT_FALSE (offerOf (*first).isVisible());
    pumpFor (100);
    EXPECT_FALSE (marker.exists());

    first->addToDesktop (0);
    first->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return offerOf (*first).isVisible(); }));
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

// Two hosts opening the editor at the same moment, each in its own process, on one user's
// preferences: exactly one of them invites; a third opened later does not.
TEST_F (ShellWindowTest, TheInvitationIsOfferedOnceAcrossProcesses)
{
    // The user the children share, apart from this process's own home.
    const auto sharedHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qv-invite-", "", false);
    ASSERT_TRUE (sharedHome.createDirectory());
    const std::string home = sharedHome.getFullPathName().toStdString(), config = home + "/.config";
    const auto go = sharedHome.getChildFile ("go");
    const auto start = [&]
    {
        // Children inherit the environment: point them at the shared home, then restore ours.
        const std::string ownHome = std::getenv ("HOME"), ownConfig = std::getenv ("XDG_CONFIG_HOME");
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        auto child = std::make_unique<juce::ChildProcess>();
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        EXPECT_TRUE (child->start (juce::StringArray { self, "--invitation-child", go.getFullPathName() }, 0));
        setenv ("HOME", ownHome.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", ownConfig.c_str(), 1);
        return child;
    };
    const auto exitCode = [] (juce::ChildProcess& c)
    {
        EXPECT_TRUE (c.waitForProcessToFinish (60000));
        return static_cast<int> (c.getExitCode());
    };

    auto a = start();
    auto b = start();
    ASSERT_TRUE (go.create());
    const int codeA = exitCode (*a), codeB = exitCode (*b);
    EXPECT_TRUE ((codeA == 0 && codeB == 1) || (codeA == 1 && codeB == 0)) << codeA << " " << codeB;
    EXPECT_TRUE (juce::File (juce::String (config)).getChildFile ("Quorvane/room-quick-tour.xml").existsAsFile());

    auto later = start();
    EXPECT_EQ (exitCode (*later), 1);
    // JUCE keeps the lock's file in /var/tmp; it is this test's own.
    const ui::RoomPrefs shared (juce::File (juce::String (config)).getChildFile ("Quorvane/room.xml"));
    juce::File ("/var/tmp").getChildFile (shared.quickTourLockName()).deleteFile();
    sharedHome.deleteRecursively();
}

// Tab cycles inside the tour's card, Back pressed by key onto the first step hands the focus
// (and its ring) to Next, and closing the tour gives the focus back where it was.
TEST_F (ShellWindowTest, TheTourKeepsTheFocusInItsCardAndGivesItBack)
{
    auto editor = openOnScreen();
    auto& panel = *child<ui::RoomPanel> (*editor);
    auto& tour = *child<ui::QuickTour> (panel);
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto* peer = editor->getPeer();
        if (peer == nullptr || ! editor->isShowing())
            return false;
        if (! peer->isFocused())
            peer->grabFocus();
        return peer->isFocused();
    }));
    auto& viewSwitch = *child<ui::Segmented> (panel);
    viewSwitch.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return viewSwitch.hasKeyboardFocus (false); }));

    panel.showQuickTour();
    ASSERT_TRUE (tour.isVisible());
    EXPECT_TRUE (tour.next.hasKeyboardFocus (false));

    const auto tab = [&] (bool shift)
    {
        EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys(), 0)));
        return juce::Component::getCurrentlyFocusedComponent();
    };
    // First step: Back is out of the ring.
    EXPECT_EQ (tab (false), &tour.skip);
    EXPECT_EQ (tab (false), &tour.next);
    EXPECT_EQ (tab (true), &tour.skip);
    EXPECT_EQ (tab (true), &tour.next);

    tour.selectStep (1);
    EXPECT_EQ (tab (true), &tour.back);
    EXPECT_TRUE (tour.back.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (tour.step(), 0);
    EXPECT_TRUE (tour.next.hasKeyboardFocus (false));
    EXPECT_TRUE (ui::showsFocusRing (tour.next));

    // No key leaves the tour while it runs; Escape closes it and the focus goes home.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (tour.isVisible());
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (tour.isVisible());
    EXPECT_TRUE (viewSwitch.hasKeyboardFocus (false));
}

// Tab walks the settings card in its own order: from the last theme chip to the muted row, and
// on through the units to the two buttons.
TEST_F (ShellWindowTest, TabWalksTheSettingsCardInOrder)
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
    panel.toggleSettings();
    auto& settings = *child<ui::SettingsPopover> (panel);
    ASSERT_TRUE (settings.isVisible());
    settings.themeChip (3).grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return settings.themeChip (3).hasKeyboardFocus (false); }));
    const std::vector<juce::Component*> expected { &settings.themeChip (4), &settings.mutedRow(), &settings.reducedMotionRow(),
                                                    &settings.reflectionsRow(), &settings.unitsSwitch(), &settings.helpButton(),
                                                    &settings.tourButton() };
    for (auto* next : expected)
    {
        juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), next) << next->getTitle();
    }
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

// What a screen reader finds on the Room/EQ switch: a group whose value names the view, holding
// one radio button per view, the current one checked and selected; pressing the other switches.
TEST_F (ShellWindowTest, TheViewSwitchTellsAssistiveTechnologyWhichViewIsOn)
{
    auto editor = openOnScreen();
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));
    auto& panel = *child<ui::RoomPanel> (*editor);
    auto* group = child<ui::Segmented> (panel)->getAccessibilityHandler();
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getRole(), juce::AccessibilityRole::group);
    EXPECT_EQ (group->getTitle(), "View");
    ASSERT_NE (group->getValueInterface(), nullptr);
    EXPECT_TRUE (group->getValueInterface()->isReadOnly());

    const auto options = group->getChildren();
    ASSERT_EQ (options.size(), 2u);
    const auto says = [&] (const char* view)
    {
        EXPECT_EQ (group->getValueInterface()->getCurrentValueAsString(), view);
        for (auto* option : options)
        {
            const auto state = option->getCurrentState();
            const bool on = option->getTitle() == view;
            EXPECT_EQ (option->getRole(), juce::AccessibilityRole::radioButton);
            EXPECT_TRUE (state.isCheckable() && state.isSelectable());
            EXPECT_EQ (state.isChecked(), on) << option->getTitle();
            EXPECT_EQ (state.isSelected(), on) << option->getTitle();
        }
    };
    EXPECT_EQ (options[0]->getTitle(), "Room");
    EXPECT_EQ (options[1]->getTitle(), "EQ");
    says ("Room");

    ASSERT_TRUE (options[1]->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (panel.currentMode(), ui::RoomPanel::Mode::eq);
    says ("EQ");
    panel.setMode (ui::RoomPanel::Mode::room); // as the quick tour switches back
    says ("Room");
}

TEST_F (ShellWindowTest, ClosingMidDragOrWithACardOrTheTourOpenOrDuringTheWidthDelayLeavesNothingBehind)
{
    const auto closeWith = [&] (const std::function<void (RoomEditor&, ui::RoomPanel&)>& before)
    {
        auto editor = openOnScreen();
        pumpUntil ([&] { return editor->isShowing(); });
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
