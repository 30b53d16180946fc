#pragma once

#include "qv/plugin/RoomProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

// Shared by the fuzz targets: the framework set up once for the process, and the checks
// every accepted input must pass. A failed check aborts, which libFuzzer reports as a crash
// and keeps the input.
namespace qv::fuzz
{
// The framework with its message thread (the calling one); never torn down.
void initialiseJuce();

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check (bool ok, const char* what)
{
    if (! ok)
        fail (what);
}

// Every parameter finite, in range (normalised and in its own units) and the UI state
// within its limits.
void checkValidState (room::RoomProcessor& processor);

// The chunk the processor saves now, and the values it holds, by parameter index.
juce::MemoryBlock saveState (room::RoomProcessor& processor);
std::vector<float> parameterValues (room::RoomProcessor& processor);

// Save, load the saved chunk into the same processor and save again: the values, the UI
// state and the chunk itself must come back unchanged.
void checkSaveAndReload (room::RoomProcessor& processor);

// The input as a host state chunk: taken as it is when it starts with the chunk's magic
// bytes, otherwise wrapped as the XML text of one, so that most mutations reach the XML.
juce::MemoryBlock chunkFrom (const uint8_t* data, size_t size);
} // namespace qv::fuzz
