#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own step of its message loop (juce_Messaging_linux.cpp); the plug-in's build has
// no modal loops, so tests deliver posted messages and timers with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

// How long a wait for something the code under test does may take before the test fails: long,
// since a busy machine (and a sanitizer) can hold a test back for seconds; a wait that is met
// returns at once.
inline constexpr int kPatienceMs = 20000;

// Delivers every message already posted, and whatever arrives within `ms`.
inline void pumpMessages (int ms = 0)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    do
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (ms > 0)
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// Delivers messages until `done` holds, or for `timeoutMs` at most; returns whether it holds.
template <typename Done>
bool pumpMessagesUntil (Done&& done, int timeoutMs = kPatienceMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (1);
    }
    return true;
}
