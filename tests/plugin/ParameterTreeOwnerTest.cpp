// The parameter tree goes on the message thread, between two of its messages, whichever thread
// destroys the processor; without an answer from the message thread, on the destroying thread.
// Destroyed on another thread while its timer's callback ran, the tree left its timer in the
// timer list and a later tick called into freed memory (LV2 wrappers destroy off the message
// thread).

#include "../editor/MessagePump.h"
#include "../support/StubProcessor.h"
#include "qv/plugin/ParameterTreeOwner.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Notes the thread that drops the last reference to it: held in the tree's state, it goes with
// the tree.
struct GoneOn : juce::ReferenceCountedObject
{
    explicit GoneOn (std::atomic<std::thread::id>& t) : thread (t) {}
    ~GoneOn() override { thread = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& thread;
};

struct TreeProcessor : qv::test::StubProcessor
{
    TreeProcessor (std::chrono::milliseconds answerWithin, std::atomic<std::thread::id>& gone)
        : owner (*this, "PARAMETERS", layout(), answerWithin)
    {
        owner.tree().state.setProperty ("goneOn", new GoneOn (gone), nullptr);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "x", 0.0f, 1.0f, 0.5f) };
    }

    qv::room::ParameterTreeOwner owner;
};

// This test's thread runs the message loop (JuceTestMain).
TEST (ParameterTreeOwner, AnotherThreadWaitsForTheMessageThreadWhichDestroysTheTree)
{
    std::atomic<std::thread::id> gone;
    auto processor = std::make_unique<TreeProcessor> (10s, gone);
    std::atomic<bool> destroyed { false };
    std::thread host ([&] {
        processor.reset();
        destroyed = true;
    });
    // No message is delivered: the tree cannot go, and the destructor waits.
    std::this_thread::sleep_for (100ms);
    EXPECT_FALSE (destroyed.load());
    for (int i = 0; i < 5000 && ! destroyed; ++i)
        pumpMessages (1);
    host.join();
    EXPECT_TRUE (destroyed.load());
    EXPECT_EQ (gone.load(), std::this_thread::get_id());
}

TEST (ParameterTreeOwner, WithoutAnAnswerTheTreeGoesOnTheDestroyingThread)
{
    std::atomic<std::thread::id> gone;
    auto processor = std::make_unique<TreeProcessor> (20ms, gone);
    std::thread::id hostId;
    std::thread host ([&] {
        hostId = std::this_thread::get_id();
        processor.reset();
    });
    host.join();
    EXPECT_EQ (gone.load(), hostId);
    pumpMessages(); // the late call finds nothing left to destroy
}

TEST (ParameterTreeOwner, OnTheMessageThreadTheTreeGoesAtOnce)
{
    std::atomic<std::thread::id> gone;
    auto processor = std::make_unique<TreeProcessor> (10s, gone);
    processor.reset();
    EXPECT_EQ (gone.load(), std::this_thread::get_id());
}
} // namespace
