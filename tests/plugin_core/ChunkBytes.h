#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// A host state chunk around any text: "VC2!", the stated text length (the text's own by
// default), the text and the closing zero byte, as the framework's writer lays it out.
inline juce::MemoryBlock wrapChunk (const std::string& text, int64_t statedLength = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (statedLength < 0 ? static_cast<int64_t> (text.size()) : statedLength));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
