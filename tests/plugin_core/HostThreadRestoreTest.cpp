#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host restores a session on a thread of its choosing while the user works on the message
// thread. The sanitizer builds run this: under ThreadSanitizer a read of the parameter state's
// tree that the restore can replace at the same moment shows as a race.
namespace
{
juce::MemoryBlock saved (juce::AudioProcessor& p)
{
    juce::MemoryBlock out;
    p.getStateInformation (out);
    return out;
}

void setValue (juce::AudioProcessorValueTreeState& state, const char* id, float v)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (v));
}

TEST (HostThreadRestore, MeetsAnABFlipOnTheMessageThreadAndStillBringsBackTheSession)
{
    qv::room::RoomProcessor processor;
    auto& state = processor.getParameters();
    setValue (state, "decay_s", 2.0f);
    const auto session = saved (processor);
    setValue (state, "mix_pct", 70.0f);
    ASSERT_TRUE (processor.abCopy());

    const auto restore = [&] { processor.setStateInformation (session.getData(), static_cast<int> (session.getSize())); };
    std::atomic<bool> restoring { true };
    std::thread host ([&]
                      {
                          for (int i = 0; i < 100; ++i)
                              restore();
                          restoring = false;
                      });
    // The user flips for as long as the host restores, at least once.
    int flips = 0;
    while (restoring || flips == 0)
    {
        processor.abToggle();
        ++flips;
    }
    host.join();

    // Afterwards a restore sets every parameter as it does on a processor that only restored.
    restore();
    qv::room::RoomProcessor quiet;
    quiet.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    const auto& ours = processor.juce::AudioProcessor::getParameters();
    const auto& theirs = quiet.juce::AudioProcessor::getParameters();
    ASSERT_EQ (ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ (ours[i]->getValue(), theirs[i]->getValue()) << ours[i]->getName (64);
}
} // namespace
