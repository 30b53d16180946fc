#include "qv/plugin/UserPreset.h"
#include "qv/plugin/XmlChars.h"

namespace qv::room
{
namespace
{
    // Linux and macOS refuse longer file names; the extension counts.
    constexpr size_t kMaxFileNameBytes = 255;

    bool isReservedDeviceName (const juce::String& name)
    {
        const auto stem = name.upToFirstOccurrenceOf (".", false, false).toUpperCase();
        if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
            return true;
        if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
        {
            const auto last = stem[3];
            return (last >= '1' && last <= '9') || last == 0x00B9 || last == 0x00B2 || last == 0x00B3;
        }
        return false;
    }
} // namespace

bool validPresetName (const juce::String& name)
{
    const int length = name.length();
    if (length < 1 || length > kMaxPresetNameLength)
        return false;
    if (name != name.trim())
        return false;
    if (name == "." || name == ".." || name.endsWithChar ('.'))
        return false;
    if (juce::File::createLegalFileName (name) != name)
        return false;
    if (name.containsAnyOf ("/\\:<>\"|?*"))
        return false;
    // No control characters, and nothing XML cannot hold: a name the reader refuses must
    // not be saved.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7F || ! isXmlChar (static_cast<uint32_t> (*p)))
            return false;
    if (isReservedDeviceName (name))
        return false;
    return name.getNumBytesAsUTF8() + std::strlen (kPresetExtension) <= kMaxFileNameBytes;
}
} // namespace qv::room
