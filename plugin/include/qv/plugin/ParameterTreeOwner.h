#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <memory>

// Owns a processor's parameter tree, and builds and destroys it on the message thread.
//
// The tree runs a timer on the message thread. It starts the timer before it fills its table of
// parameters, which the timer's callback walks: a tick while another thread builds the tree walks
// a table half filled. The callback also starts the timer again: a thread that destroys the tree
// while the callback runs stops the timer under the callback's feet, the callback then puts the
// destroyed timer back into the timer list (or writes through the stale place it held there), and
// a later tick calls into freed memory. Wrappers whose message thread is a thread of their own
// (LV2; VST3 until the host lends its run loop) build and destroy the processor on the host's
// thread, so the tree is built and destroyed by the message thread, between two of its messages
// and so never during a tick, while the host's thread waits. When the message thread does not
// take the work up within `answerWithin` (no loop runs, or the thread is blocked), it is done on
// the calling thread.
//
// Threads: construct and destroy on any thread, which may then wait up to `answerWithin` for the
// message thread. Declare it before every member that uses the tree, so that they go first.
namespace qv::room
{
class ParameterTreeOwner
{
public:
    ParameterTreeOwner (juce::AudioProcessor& processor, const juce::Identifier& type,
                        juce::AudioProcessorValueTreeState::ParameterLayout layout,
                        std::chrono::milliseconds answerWithin = std::chrono::milliseconds (1000));
    ~ParameterTreeOwner();
    ParameterTreeOwner (const ParameterTreeOwner&) = delete;
    ParameterTreeOwner& operator= (const ParameterTreeOwner&) = delete;

    juce::AudioProcessorValueTreeState& tree() noexcept { return *owned; }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> owned;
    std::chrono::milliseconds answerWithin;
};
} // namespace qv::room
