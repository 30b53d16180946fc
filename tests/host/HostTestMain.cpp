#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's parameter tree and timers need the framework initialised and a message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
