#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's own step of its message loop (juce_Messaging_linux.cpp); the plug-in's build has
// no modal loops, so tests deliver posted messages and timers with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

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
