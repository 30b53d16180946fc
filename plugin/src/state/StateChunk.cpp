#include "qv/room/StateChunk.h"

#include "qv/room/PresetFiles.h"
#include "qv/room/XmlNesting.h"

#include <algorithm>
#include <string_view>

namespace qv::room::state_chunk
{

std::unique_ptr<juce::XmlElement> parse (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != kMagic)
        return {};
    const auto length = static_cast<int64_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0 || length > static_cast<int64_t> (size) - 8)
        return {};

    const juce::MemoryBlock text (juce::addBytesToPointer (data, 8), static_cast<size_t> (length));
    if (preset_files::checkPresetText (text).failed()
        || ! xmlNestingWithin ({ static_cast<const char*> (text.getData()), text.getSize() }))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), static_cast<int> (length)));
}
} // namespace qv::room::state_chunk
