#include "BareXServerAtoms.h"
#include "SandboxedHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Tests of editors in real windows; needs an X display (the test runs under xvfb-run).
int main (int argc, char** argv)
{
    const SandboxedHome home; // nothing here may reach the real user's preferences
    const BareXServerAtoms atoms;
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
