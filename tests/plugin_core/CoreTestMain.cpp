#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define QV_THREAD_SANITIZER 1
    #endif
#endif

#if defined(__SANITIZE_THREAD__) || defined(QV_THREAD_SANITIZER)
// ThreadSanitizer drops a race whose earlier access it can no longer name; with the default
// history a busy message thread forgets that access within a few hundred of the user's steps.
extern "C" const char* __tsan_default_options()
{
    return "history_size=7";
}
#endif

// The message manager is set up for the test thread; nothing here needs a GUI module, and
// the sanitizer builds link none.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
