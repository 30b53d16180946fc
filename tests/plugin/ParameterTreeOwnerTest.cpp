// The parameter tree is built and goes on the message thread, between two of its messages,
// whichever thread builds or destroys the processor; without an answer from the message thread,
// on the calling thread. Destroyed on another thread while its timer's callback ran, the tree left
// its timer in the timer list and a later tick called into freed memory; built on another thread,
// a tick walked its table of parameters while the table was still being filled (LV2 wrappers
// build and destroy off the message thread).

#include "../editor/MessagePump.h"
#include "../support/StubProcessor.h"
#include "qv/plugin/ParameterTreeOwner.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Notes the thread that builds the tree: the tree asks each parameter for its default as it
// takes the parameter into its table.
struct BuiltOn : juce::AudioParameterFloat
{
    static constexpr float kDefault = 0.5f;

    explicit BuiltOn (std::atomic<std::thread::id>& t)
        : juce::AudioParameterFloat (juce::ParameterID { "x", 1 }, "x", 0.0f, 1.0f, kDefault), thread (t)
    {
    }

    float getDefaultValue() const override
    {
        auto none = std::thread::id {};
        thread.compare_exchange_strong (none, std::this_thread::get_id());
        return convertTo0to1 (kDefault);
    }

    std::atomic<std::thread::id>& thread;
};

struct TreeProcessor : qv::test::StubProcessor
{
    TreeProcessor (std::chrono::milliseconds answerWithin, std::atomic<std::thread::id>& gone,
                   std::atomic<std::thread::id>& built)
        : owner (*this, "PARAMETERS", { std::make_unique<BuiltOn> (built) }, answerWithin)
    {
        owner.tree().state.setProperty ("goneOn", new GoneOn (gone), nullptr);
    }

    qv::room::ParameterTreeOwner owner;
};

// Runs `action` on a thread of its own, as a host's thread calls the processor, and returns that
// thread's id.
std::thread::id onAHostThread (const std::function<void()>& action)
{
    std::thread::id id;
    std::thread host ([&] {
        id = std::this_thread::get_id();
        action();
    });
    host.join();
    return id;
}

// The same while this thread, which runs the message loop (JuceTestMain), first delivers no
// message, during which `action` must not finish, and then runs the loop until it does.
void onAHostThreadThatWaitsForTheMessageLoop (const std::function<void()>& action)
{
    std::atomic<bool> finished { false };
    std::thread host ([&] {
        action();
        finished = true;
    });
    std::this_thread::sleep_for (100ms);
    EXPECT_FALSE (finished.load());
    while (! finished)
        pumpMessages (1);
    host.join();
}

TEST (ParameterTreeOwner, AnotherThreadWaitsForTheMessageThreadWhichBuildsAndDestroysTheTree)
{
    std::atomic<std::thread::id> gone, built;
    std::unique_ptr<TreeProcessor> processor;
    onAHostThreadThatWaitsForTheMessageLoop ([&] { processor = std::make_unique<TreeProcessor> (60s, gone, built); });
    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (built.load(), std::this_thread::get_id());
    onAHostThreadThatWaitsForTheMessageLoop ([&] { processor.reset(); });
    EXPECT_EQ (gone.load(), std::this_thread::get_id());
}

TEST (ParameterTreeOwner, WithoutAnAnswerTheTreeIsBuiltAndGoesOnTheCallingThread)
{
    std::atomic<std::thread::id> gone, built;
    std::unique_ptr<TreeProcessor> processor;
    const auto builder = onAHostThread ([&] { processor = std::make_unique<TreeProcessor> (20ms, gone, built); });
    EXPECT_EQ (built.load(), builder);
    pumpMessages(); // the late call finds the tree built
    EXPECT_EQ (processor->getParameters().size(), 1);
    const auto destroyer = onAHostThread ([&] { processor.reset(); });
    EXPECT_EQ (gone.load(), destroyer);
    pumpMessages(); // the late call finds nothing left to destroy
}

TEST (ParameterTreeOwner, OnTheMessageThreadTheTreeIsBuiltAndGoesAtOnce)
{
    std::atomic<std::thread::id> gone, built;
    auto processor = std::make_unique<TreeProcessor> (60s, gone, built);
    EXPECT_EQ (built.load(), std::this_thread::get_id());
    processor.reset();
    EXPECT_EQ (gone.load(), std::this_thread::get_id());
}
} // namespace
