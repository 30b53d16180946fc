#include "BareXServerAtoms.h"
#include "SandboxedHome.h"
#include "ShellFixture.h"

#include "qv/editor_shell/RoomEditor.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/QuickTour.h"
#include "qv/editor_shell/RoomPanel.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// `editor_shell_gui_tests --invitation-child <go file>`: another host's editor, for the
// invitation test. It keeps the home it inherited (the test's shared one), waits for the go
// file so that every child opens its window at the same moment, and exits 0 when its editor
// showed the invitation, 1 when not, 2 when it never got to open.
int runInvitationChild (const juce::File& go)
{
    // Only ever on a test's throw-away home, never on the user's.
    const char* config = std::getenv ("XDG_CONFIG_HOME");
    if (config == nullptr || std::strstr (config, "/qv-invite-") == nullptr)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    if (! shell_test::pumpUntil ([&] { return go.exists(); }, 20000))
        return 2;
    qv::room::RoomProcessor processor;
    auto editor = std::make_unique<qv::room::RoomEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* panel = shell_test::child<qv::room::ui::RoomPanel> (*editor);
    auto* offer = panel != nullptr ? shell_test::child<qv::room::ui::QuickTourOffer> (*panel) : nullptr;
    if (offer == nullptr)
        return 2;
    // The invitation is decided at the first refresh tick on screen, which a busy machine may be
    // slow to reach: this editor's claim shows it at once, another's leaves the marker behind.
    // Without the invitation, a few more ticks: asked later, the claim fails all the same.
    const auto marker = qv::room::ui::RoomPrefs::instance().quickTourMarker();
    if (! shell_test::pumpUntil ([&] { return offer->isVisible() || marker.existsAsFile(); }))
        return 2;
    if (! offer->isVisible())
        shell_test::pumpFor (200);
    const bool shown = offer->isVisible();
    editor.reset();
    return shown ? 0 : 1;
}
} // namespace

// Tests of editors in real windows; needs an X display (the test runs under xvfb-run).
int main (int argc, char** argv)
{
    const BareXServerAtoms atoms;
    if (argc == 3 && std::strcmp (argv[1], "--invitation-child") == 0)
        return runInvitationChild (juce::File (juce::CharPointer_UTF8 (argv[2])));

    const SandboxedHome home; // nothing here may reach the real user's preferences
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
