#include "../editor/MessagePump.h"
#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host saves and restores sessions on a thread of its choosing while the user works on the
// message thread. The sanitizer builds run this: under ThreadSanitizer anything the two share
// without an order between them shows as a race.
namespace
{
juce::MemoryBlock saved (juce::AudioProcessor& p)
{
    juce::MemoryBlock out;
    p.getStateInformation (out);
    return out;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& session)
{
    p.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
}

void edit (juce::AudioProcessorValueTreeState& state, const char* id, float v)
{
    auto* p = state.getParameter (id);
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 (v));
    p->endChangeGesture();
}

TEST (HostThreadRestore, MeetsTheUsersWorkOnTheMessageThreadAndStillBringsBackTheSession)
{
    qv::room::RoomProcessor processor;
    auto& state = processor.getParameters();
    edit (state, "decay_s", 2.0f);
    const auto session = saved (processor);
    edit (state, "mix_pct", 70.0f);
    ASSERT_TRUE (processor.abCopy());

    std::atomic<bool> restoring { true };
    std::thread host ([&]
                      {
                          for (int i = 0; i < 100; ++i)
                          {
                              restore (processor, session);
                              saved (processor);
                          }
                          restoring = false;
                      });
    // For as long as the host works (and at least once round), the user flips A/B, loads
    // presets, edits, undoes and redoes; the message loop runs the parameter state's timer.
    for (int step = 0; restoring || step < 6; ++step)
    {
        switch (step % 6)
        {
            case 0: processor.abToggle(); break;
            case 1: processor.loadFactoryPreset (step % 12); break;
            case 2: edit (state, "stereo_pct", static_cast<float> (step % 100)); break;
            case 3: processor.undoEdit(); break;
            case 4: processor.redoEdit(); break;
            default: pumpMessages(); break;
        }
    }
    host.join();

    // Afterwards a restore leaves it as a processor that only restored.
    restore (processor, session);
    qv::room::RoomProcessor quiet;
    restore (quiet, session);
    const auto& ours = processor.juce::AudioProcessor::getParameters();
    const auto& theirs = quiet.juce::AudioProcessor::getParameters();
    ASSERT_EQ (ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ (ours[i]->getValue(), theirs[i]->getValue()) << ours[i]->getName (64);
    EXPECT_EQ (processor.uiState().presetIndex, quiet.uiState().presetIndex);
    EXPECT_EQ (processor.currentPresetName(), quiet.currentPresetName());
}
} // namespace
