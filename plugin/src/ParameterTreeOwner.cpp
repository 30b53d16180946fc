#include "qv/plugin/ParameterTreeOwner.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace qv::room
{
namespace
{
    // Runs `work` once, where no tick of a timer can run beside it: here when this thread is the
    // message thread, holds it, or there is none; otherwise on the message thread, between two of
    // its messages, while this thread waits. When the message thread has not taken the work up
    // within `answerWithin` (no loop runs, or the thread is blocked), it runs here after all, and
    // the message thread's call, coming later, finds nothing left to do. An exception of `work`
    // passes out on this thread.
    void onTheMessageThread (const std::function<void()>& work, std::chrono::milliseconds answerWithin)
    {
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages == nullptr || messages->isThisTheMessageThread() || messages->currentThreadHasLockedMessageManager())
        {
            work();
            return;
        }

        struct Handover
        {
            std::mutex mutex;
            std::condition_variable changed;
            const std::function<void()>* work;
            bool taken = false, done = false;
            std::exception_ptr error;
        };
        auto handover = std::make_shared<Handover>();
        handover->work = &work;
        const bool posted = juce::MessageManager::callAsync ([handover]
        {
            {
                const std::lock_guard lock (handover->mutex);
                if (handover->taken)
                    return; // the caller gave up waiting and did the work itself
                handover->taken = true;
            }
            handover->changed.notify_all();
            try
            {
                (*handover->work)();
            }
            catch (...)
            {
                handover->error = std::current_exception();
            }
            {
                const std::lock_guard lock (handover->mutex);
                handover->done = true;
            }
            handover->changed.notify_all();
        });

        std::unique_lock lock (handover->mutex);
        if (posted && handover->changed.wait_for (lock, answerWithin, [&] { return handover->taken; }))
        {
            handover->changed.wait (lock, [&] { return handover->done; });
            if (handover->error != nullptr)
                std::rethrow_exception (handover->error);
            return;
        }
        handover->taken = true;
        lock.unlock();
        work();
    }
} // namespace

ParameterTreeOwner::ParameterTreeOwner (juce::AudioProcessor& processor, const juce::Identifier& type,
                                        juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                        std::chrono::milliseconds wait)
    : answerWithin (wait)
{
    onTheMessageThread ([&] { owned = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, type, std::move (layout)); },
                        answerWithin);
}

ParameterTreeOwner::~ParameterTreeOwner()
{
    try
    {
        onTheMessageThread ([this] { owned.reset(); }, answerWithin);
    }
    catch (...)
    {
        owned.reset(); // no memory left to hand it over with
    }
}
} // namespace qv::room
