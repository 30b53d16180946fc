#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/QuietLog.h"
#include "qv/plugin/XmlAttributes.h"
#include "qv/plugin/XmlChars.h"
#include "qv/plugin/XmlNesting.h"

#include <sys/stat.h>

namespace qv::room
{
namespace
{
    bool isContinuation (uint8_t b) { return b >= 0x80 && b <= 0xBF; }

    // Strict UTF-8 without overlong forms, surrogates or code points above U+10FFFF, and
    // nothing that XML does not allow raw: no C0 control but tab, line feed and carriage
    // return, no U+FFFE or U+FFFF. The framework writes those back as numeric references,
    // which the reference check refuses, so a text that passed here must not hold them.
    bool wellFormedUtf8 (const uint8_t* p, size_t n)
    {
        size_t i = 0;
        while (i < n)
        {
            const uint8_t b = p[i];
            size_t extra = 0;
            uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)
                return false;
            if (b < 0x80)
                extra = 0;
            else if (b >= 0xC2 && b <= 0xDF)
                extra = 1;
            else if (b >= 0xE0 && b <= 0xEF)
            {
                extra = 2;
                if (b == 0xE0)
                    lo = 0xA0;
                if (b == 0xED)
                    hi = 0x9F;
            }
            else if (b >= 0xF0 && b <= 0xF4)
            {
                extra = 3;
                if (b == 0xF0)
                    lo = 0x90;
                if (b == 0xF4)
                    hi = 0x8F;
            }
            else
                return false;
            if (n - i - 1 < extra)
                return false;
            if (extra > 0 && (p[i + 1] < lo || p[i + 1] > hi))
                return false;
            for (size_t k = 2; k <= extra; ++k)
                if (! isContinuation (p[i + k]))
                    return false;
            if (b == 0xEF && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
                return false; // U+FFFE, U+FFFF
            i += extra + 1;
        }
        return true;
    }

    // Length of a ";"-closed numeric reference at s ("&#...;") naming an XML character,
    // or 0. Digits beyond what any character needs are refused before they overflow.
    size_t numericReferenceLength (std::string_view s)
    {
        if (s.size() < 4 || s[0] != '&' || s[1] != '#')
            return 0;
        const bool hex = s[2] == 'x';
        size_t i = hex ? 3 : 2;
        const size_t digitsStart = i;
        uint64_t value = 0;
        for (; i < s.size() && s[i] != ';'; ++i)
        {
            const char c = s[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || i - digitsStart >= 8)
                return 0;
            value = value * (hex ? 16u : 10u) + static_cast<uint64_t> (digit);
        }
        if (i == s.size() || i == digitsStart || ! isXmlChar (value))
            return 0;
        return i + 1;
    }

    // The framework's parser hangs on a processing instruction followed by text inside an
    // element and reads past its buffer on an unfinished numeric reference, so anything
    // but the five named entities, plain numeric references and one leading declaration
    // is refused before it gets there.
    bool onlyPlainMarkup (std::string_view text)
    {
        static constexpr std::string_view kNamed[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" };
        if (text.find ("<!") != std::string_view::npos)
            return false;
        const auto start = text.find_first_not_of (" \t\r\n");
        if (start != std::string_view::npos && text.substr (start, 5) == "<?xml")
        {
            const auto end = text.find ("?>", start);
            if (end == std::string_view::npos)
                return false;
            text.remove_prefix (end + 2);
        }
        if (text.find ("<?") != std::string_view::npos)
            return false;
        for (auto amp = text.find ('&'); amp != std::string_view::npos; amp = text.find ('&', amp + 1))
        {
            const auto rest = text.substr (amp);
            bool named = false;
            for (const auto entity : kNamed)
                named = named || rest.substr (0, entity.size()) == entity;
            if (! named && numericReferenceLength (rest) == 0)
                return false;
        }
        return true;
    }
} // namespace

juce::Result readUserPresetBytes (const juce::File& file, juce::MemoryBlock& out)
{
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return juce::Result::fail (preset_text::notRegular);

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return in.getStatus();

    juce::MemoryBlock bytes;
    bytes.setSize (kMaxPresetFileBytes + 1);
    const int got = in.read (bytes.getData(), kMaxPresetFileBytes + 1);
    if (got < 1 || got > kMaxPresetFileBytes)
        return juce::Result::fail (preset_text::badSize);
    bytes.setSize (static_cast<size_t> (got));
    out = std::move (bytes);
    return juce::Result::ok();
}

namespace preset_files
{
    juce::Result checkPresetText (const juce::MemoryBlock& bytes)
    {
        const auto* p = static_cast<const uint8_t*> (bytes.getData());
        if (! wellFormedUtf8 (p, bytes.getSize()))
            return juce::Result::fail (preset_text::notUtf8);
        if (! onlyPlainMarkup ({ static_cast<const char*> (bytes.getData()), bytes.getSize() }))
            return juce::Result::fail (preset_text::declarations);
        return juce::Result::ok();
    }
} // namespace preset_files

namespace preset_files
{
    juce::Result readPresetText (const juce::MemoryBlock& bytes, const PresetCatalogue& catalogue, UserPreset& out)
    {
        if (auto r = checkPresetText (bytes); r.failed())
            return r;
        if (! xmlNestingWithin ({ static_cast<const char*> (bytes.getData()), bytes.getSize() }))
            return juce::Result::fail (preset_text::unreadable);

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));
        const auto xml = juce::parseXML (text);
        if (xml == nullptr || ! plainXmlAttributes (*xml))
            return juce::Result::fail (preset_text::unreadable);
        return decodeUserPreset (juce::ValueTree::fromXml (*xml), catalogue, out);
    }
} // namespace preset_files

juce::Result readUserPreset (const juce::File& file, const PresetCatalogue& catalogue, UserPreset& out)
{
    try
    {
        juce::MemoryBlock bytes;
        if (auto r = readUserPresetBytes (file, bytes); r.failed())
            return r;
        return preset_files::readPresetText (bytes, catalogue, out);
    }
    catch (...)
    {
        // Out of memory: the preset stays unread and the caller keeps what it had.
        logQuietly ("VE Dezi: out of memory while reading a preset file.");
        return juce::Result::fail (preset_text::unreadable);
    }
}
} // namespace qv::room
