#include "BareXServerAtoms.h"
#include "SandboxedHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The plug-ins read and write their per-user preferences inside this process: they get an
// empty home of their own, which also keeps an installed copy in ~/.lv2 out of the way.
int main (int argc, char** argv)
{
    const SandboxedHome home;
    const BareXServerAtoms atoms;
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
