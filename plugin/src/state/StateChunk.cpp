#include "qv/room/StateChunk.h"

#include "qv/room/PresetFiles.h"

#include <algorithm>
#include <string_view>

namespace qv::room::state_chunk
{
namespace
{
    // The framework's parser, the value tree and the element's destructor each recurse once
    // per nesting level, so a chunk of a few hundred kilobytes of "<a>" would overflow the
    // stack of whichever host thread restores the state. Ours is four levels deep.
    constexpr int kMaxDepth = 32;

    // Follows tags and quoted attribute values just far enough to count open elements.
    bool shallowEnough (std::string_view text)
    {
        int depth = 0;
        enum { content, openTag, closeTag, quoted } where = content;
        char quote = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            switch (where)
            {
                case content:
                    if (c != '<' || i + 1 >= text.size())
                        break;
                    if (text[i + 1] == '/')
                        where = closeTag;
                    else if (text[i + 1] != '?' && text[i + 1] != '!')
                    {
                        where = openTag;
                        if (++depth > kMaxDepth)
                            return false;
                    }
                    break;
                case openTag:
                    if (c == '"' || c == '\'')
                    {
                        quote = c;
                        where = quoted;
                    }
                    else if (c == '>')
                    {
                        depth -= text[i - 1] == '/' ? 1 : 0;
                        where = content;
                    }
                    break;
                case closeTag:
                    if (c == '>')
                    {
                        depth = std::max (0, depth - 1);
                        where = content;
                    }
                    break;
                case quoted:
                    if (c == quote)
                        where = openTag;
                    break;
            }
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != kMagic)
        return {};
    const auto length = static_cast<int64_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0 || length > static_cast<int64_t> (size) - 8)
        return {};

    const juce::MemoryBlock text (juce::addBytesToPointer (data, 8), static_cast<size_t> (length));
    if (preset_files::checkPresetText (text).failed()
        || ! shallowEnough ({ static_cast<const char*> (text.getData()), text.getSize() }))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), static_cast<int> (length)));
}
} // namespace qv::room::state_chunk
