#include "SandboxedHome.h"
#include "qv/editor/RoomPrefs.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>

// `editor_tests --claim-quick-tour <preferences file>` is the second process of the
// quick-tour tests: it claims once and exits 0 when it got the invitation, 1 when not.
int main (int argc, char** argv)
{
    const SandboxedHome home;
    if (argc == 3 && std::strcmp (argv[1], "--claim-quick-tour") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        qv::room::ui::RoomPrefs prefs { juce::File (juce::CharPointer_UTF8 (argv[2])) };
        return prefs.claimQuickTourOffer() ? 0 : 1;
    }
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
