#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The message manager is set up for the test thread; nothing here needs a GUI module, and
// the sanitizer builds link none.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
