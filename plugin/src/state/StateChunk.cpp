/*
 * Reads a session chunk and turns loose values into numbers, switches and a cleaned parameter
 * list. parse checks the header, runs the same text checks the preset reader uses and then parses
 * the XML. numberOr, wholeNumberOr and switchOr fall back to a given value on anything they cannot
 * read. checkedParameters rebuilds the PARAM list so that every catalogue parameter appears
 * exactly once with a value inside its range.
 */
#include "qv/plugin/StateChunk.h"

#include "qv/plugin/NumberText.h"
#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/XmlAttributes.h"
#include "qv/plugin/XmlNesting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace qv::room::state_chunk
{

std::unique_ptr<juce::XmlElement> parse (const void* data, int size)
{
    // A chunk needs 4 magic bytes, then 4 length bytes, then at least one byte of text, so 8 bytes
    // or fewer is refused.
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != kMagic)
        return {};
    // The unsigned length is widened to 64 bits so that a huge value stays positive and the
    // comparison cannot overflow. With size 108 the length may be at most 100, and bytes after the
    // text are ignored.
    const auto length = static_cast<int64_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0 || length > static_cast<int64_t> (size) - 8)
        return {};

    const juce::MemoryBlock text (juce::addBytesToPointer (data, 8), static_cast<size_t> (length));
    if (preset_files::checkPresetText (text).failed()
        || ! xmlNestingWithin ({ static_cast<const char*> (text.getData()), text.getSize() }))
        return {};
    auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), static_cast<int> (length)));
    if (xml == nullptr || ! plainXmlAttributes (*xml))
        return {};
    return xml;
}

double numberOr (const juce::var& value, double fallback)
{
    // A non-string var is cast directly, so a bool gives 1 or 0, and NaN falls back. A string that
    // readNumber cannot read also falls back.
    if (value.isVoid() || value.isUndefined())
        return fallback;
    if (! value.isString())
    {
        const double v = static_cast<double> (value);
        return std::isnan (v) ? fallback : v;
    }
    return readNumber (value.toString()).value_or (fallback);
}

int wholeNumberOr (const juce::var& value, int fallback)
{
    const double v = numberOr (value, static_cast<double> (fallback));
    // Clamping before the cast keeps infinity and huge values within int range, and trunc goes
    // toward zero, so 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int> (std::trunc (std::clamp (v, -1.0e9, 1.0e9)));
}

bool switchOr (const juce::var& value, bool fallback)
{
    // "true" and "false" match in any case. Other strings go through numberOr, so "1" is on, "0"
    // is off and "abc" takes the fallback.
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.equalsIgnoreCase ("true"))
            return true;
        if (text.equalsIgnoreCase ("false"))
            return false;
    }
    const double v = numberOr (value, fallback ? 1.0 : 0.0);
    return v != 0.0;
}

juce::ValueTree checkedParameters (const juce::ValueTree& params, const PresetCatalogue& catalogue)
{
    static const juce::Identifier kParam { "PARAM" }, kId { "id" }, kValue { "value" };

    // The last PARAM of each ID, in the order the IDs first occur.
    std::vector<juce::String> order;
    std::map<juce::String, juce::ValueTree> last;
    for (const auto& c : params)
    {
        if (! c.hasType (kParam) || ! c.hasProperty (kId))
            continue;
        const auto id = c.getProperty (kId).toString();
        if (last.count (id) == 0)
            order.push_back (id);
        last[id] = c;
    }

    juce::ValueTree out (params.getType());
    std::map<juce::String, const PresetParameter*> known;
    for (const auto& p : catalogue)
        known.emplace (p.id, &p);
    for (const auto& id : order)
    {
        // IDs outside the catalogue are copied unchanged and come before every catalogue entry.
        if (known.count (id) == 0)
            out.appendChild (last[id].createCopy(), nullptr);
    }
    for (const auto& p : catalogue)
    {
        const auto found = last.find (p.id);
        // A missing or unreadable value takes the default, and the clamp then brings a stored 12
        // down to 10 on a 0 to 10 range.
        double v = found != last.end() ? numberOr (found->second.getProperty (kValue), p.defaultValue) : p.defaultValue;
        v = std::clamp (v, static_cast<double> (p.range.start), static_cast<double> (p.range.end));
        juce::ValueTree param (kParam);
        param.setProperty (kId, p.id, nullptr);
        param.setProperty (kValue, v, nullptr);
        out.appendChild (param, nullptr);
    }
    return out;
}
} // namespace qv::room::state_chunk
