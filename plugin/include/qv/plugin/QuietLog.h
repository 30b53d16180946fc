#pragma once

#include <juce_core/juce_core.h>

namespace qv::room
{
// Writes one line to the framework's log from a handler that must not throw: when even the
// line cannot be made (out of memory), nothing is written.
inline void logQuietly (const char* message) noexcept
{
    try
    {
        juce::Logger::writeToLog (message);
    }
    catch (...)
    {
    }
}
} // namespace qv::room
