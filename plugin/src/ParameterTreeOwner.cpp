#include "qv/plugin/ParameterTreeOwner.h"

#include <condition_variable>
#include <mutex>

namespace qv::room
{
ParameterTreeOwner::ParameterTreeOwner (juce::AudioProcessor& processor, const juce::Identifier& type,
                                        juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                        std::chrono::milliseconds wait)
    : owned (std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, type, std::move (layout))),
      answerWithin (wait)
{
}

ParameterTreeOwner::~ParameterTreeOwner()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        return; // no other thread runs the timer's callbacks: the tree goes here

    // Shared with the message thread's call, which may come after this destructor has given up
    // waiting; it then finds nothing left to destroy.
    struct Handover
    {
        std::mutex mutex;
        std::condition_variable gone;
        std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    };
    auto handover = std::make_shared<Handover>();
    handover->tree = std::move (owned);
    const bool posted = juce::MessageManager::callAsync ([handover]
    {
        const std::lock_guard lock (handover->mutex);
        handover->tree.reset();
        handover->gone.notify_all();
    });
    std::unique_lock lock (handover->mutex);
    if (posted)
        handover->gone.wait_for (lock, answerWithin, [&] { return handover->tree == nullptr; });
    handover->tree.reset(); // no answer: here, as if no message thread ran
}
} // namespace qv::room
