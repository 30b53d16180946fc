/*
 * Decides whether lengths are shown and read in metric or imperial units and which surface names
 * the user sees, and reads typed lengths into metres. The region comes from an override flag when
 * one is set, otherwise from the POSIX locale environment, read once per process. The units
 * setting is a process-wide atomic flag: the first resolution, from the saved preference file or
 * else the region, is stored, and later calls read only the flag. parseLength walks the typed text
 * with a small cursor, alternating numbers and unit words.
 */
#include "qv/plugin/Locale.h"

#include <cmath>
#include <cstdlib>

namespace qv::room::locale
{
namespace
{
    // POSIX precedence for the category that carries the postal country.
    juce::String userLocaleName()
    {
        // The first variable that is set and non-empty wins, so LC_ALL overrides LC_ADDRESS and
        // both override LANG; with none set the name is empty and the region is not US.
        for (const char* name : { "LC_ALL", "LC_ADDRESS", "LANG" })
            if (const char* value = std::getenv (name); value != nullptr && *value != '\0')
                return juce::String::fromUTF8 (value);
        return {};
    }

    bool systemRegionIsUS()
    {
        // The environment is read once: later setenv calls by the host are not our business.
        static const bool us = detail::regionCodeIsUS (detail::regionCodeFromLocaleName (userLocaleName()));
        return us;
    }

    bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    // A cursor over the text of parseLength.
    struct Reader
    {
        juce::String::CharPointerType p;

        bool atEnd() const { return p.isEmpty(); }
        void skipBlanks()
        {
            while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                ++p;
        }
        template <typename Accept>
        juce::String take (Accept accept)
        {
            juce::String out;
            while (! p.isEmpty() && accept (*p))
                out += juce::String::charToString (p.getAndAdvance());
            return out;
        }
    };
} // namespace

const juce::String& footMark()
{
    static const juce::String mark = juce::String::charToString (static_cast<juce::juce_wchar> (0x2032));
    return mark;
}

const juce::String& inchMark()
{
    static const juce::String mark = juce::String::charToString (static_cast<juce::juce_wchar> (0x2033));
    return mark;
}

bool regionIsUS()
{
    // A non-negative override decides alone: 1 means US and any other value means not US; a
    // negative one defers to the locale.
    const int forced = detail::regionOverride().load (std::memory_order_relaxed);
    return forced >= 0 ? forced == 1 : systemRegionIsUS();
}

juce::StringArray surfaceNames (bool us)
{
    if (us)
        return { "Wood", "Drywall", "Brick", "Treated" };
    return { "Timber", "Plaster", "Masonry", "Treated" };
}

juce::String formatFeetInches (double metres)
{
    // Rounds to whole inches first, with halves going away from zero, then splits the magnitude,
    // so the sign appears only once in front: -(kInchesPerFoot + 2) inches reads "-1", foot mark,
    // space, "2", inch mark. A length that rounds to 0 shows no sign.
    const auto n = static_cast<long long> (std::round (metres / kMetresPerInch));
    const auto m = n < 0 ? -n : n;
    return juce::String (n < 0 ? "-" : "") + juce::String (m / kInchesPerFoot) + footMark() + " "
           + juce::String (m % kInchesPerFoot) + inchMark();
}

std::optional<Units> savedUnits (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;
    const auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return std::nullopt;
    // Only direct children tagged VALUE are looked at, and the first one named "units" decides; an
    // unknown val gives no answer rather than a search further on. The root's tag is not checked.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "units")
            continue;
        const auto val = value->getStringAttribute ("val");
        if (val == "imperial")
            return Units::imperial;
        if (val == "metric")
            return Units::metric;
        return std::nullopt;
    }
    return std::nullopt;
}

juce::File roomPrefsFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    folder = folder.getChildFile ("Application Support");
#endif
    return folder.getChildFile ("Quorvane").getChildFile ("room.xml");
}

std::optional<double> parseLength (const juce::String& typed, Units units)
{
    auto text = typed.trim().toLowerCase();
    if (text.isEmpty())
        return std::nullopt;

    const auto ch = [] (int code) { return juce::String::charToString (static_cast<juce::juce_wchar> (code)); };
    // The marks of footMark and inchMark, and two other marks, fold into ASCII ' and ". Two
    // apostrophes in a row then count as an inch mark, so a doubled foot mark reads as inches.
    text = text.replace (ch (0x2032), "'")
               .replace (ch (0x2033), "\"")
               .replace (ch (0x2019), "'")
               .replace (ch (0x201D), "\"")
               .replace ("''", "\"");

    Reader r { text.getCharPointer() };
    r.skipBlanks();
    double total = 0.0;
    bool feetSeen = false, inchesSeen = false, metricSeen = false, anySeen = false;

    while (! r.atEnd())
    {
        // A comma is a decimal point here, so "2,5" is 2.5. A number needs a digit and at most one
        // point, which refuses "1,000.5". A sign is not a number character, so a leading "-"
        // leaves the first number empty and the text is refused.
        auto number = r.take ([] (juce::juce_wchar c) { return isDigit (c) || c == '.' || c == ','; }).replace (",", ".");
        if (number.isEmpty() || ! number.containsAnyOf ("0123456789")
            || number.indexOfChar ('.') != number.lastIndexOfChar ('.'))
            return std::nullopt;
        const double v = number.getDoubleValue();

        r.skipBlanks();
        // The unit runs up to the next digit, blank or point, so "5ft6in" splits into two parts. A
        // trailing point, as in "5 ft.", starts a number without digits and is refused.
        const auto unit = r.take ([] (juce::juce_wchar c)
                                  { return ! isDigit (c) && ! juce::CharacterFunctions::isWhitespace (c) && c != '.'; });
        r.skipBlanks();

        if (unit == "'" || unit == "ft" || unit == "feet" || unit == "foot")
        {
            // Feet must come first and only once, so "6 in 5 ft" is refused, as is any part after
            // a metric one.
            if (feetSeen || inchesSeen || metricSeen)
                return std::nullopt;
            total += (v * kInchesPerFoot) * kMetresPerInch;
            feetSeen = true;
        }
        else if (unit == "\"" || unit == "in" || unit == "inch" || unit == "inches")
        {
            if (inchesSeen || metricSeen)
                return std::nullopt;
            total += v * kMetresPerInch;
            inchesSeen = true;
        }
        else if (unit == "m" || unit == "cm")
        {
            // A metric unit is allowed only as the first part, and every later part is refused
            // after it, so "2 m" and "150 cm" must stand alone.
            if (anySeen)
                return std::nullopt;
            total = unit == "m" ? v : v / kCentimetresPerMetre;
            metricSeen = true;
        }
        else if (unit.isEmpty())
        {
            // A bare number must be the only part. It means feet under imperial units and metres
            // otherwise, so "2,5" is 2.5 ft or 2.5 m.
            if (anySeen || ! r.atEnd())
                return std::nullopt;
            total = units == Units::imperial ? (v * kInchesPerFoot) * kMetresPerInch : v;
        }
        else
        {
            return std::nullopt;
        }
        anySeen = true;
    }

    // A run of hundreds of digits reads as an infinity and is refused here.
    if (! std::isfinite (total))
        return std::nullopt;
    return total;
}

Units currentUnits()
{
    // The flag is -1 until resolved; 1 stands for imperial, as resolveUnits reads it, and 0 for
    // metric.
    const int flag = detail::unitsFlag().load (std::memory_order_acquire);
    if (flag == 0 || flag == 1)
        return static_cast<Units> (flag);
    // Until some call stores a value, each call rereads the preference file.
    return detail::resolveUnits (roomPrefsFile(), regionIsUS());
}

namespace detail
{
    std::atomic<int>& unitsFlag()
    {
        // -1 means not yet resolved.
        static std::atomic<int> flag { -1 };
        return flag;
    }

    Units resolveUnits (const juce::File& prefsFile, bool us)
    {
        const auto saved = savedUnits (prefsFile);
        // A saved choice beats the region. A missing or unparsable file, or an unknown value,
        // falls back to imperial for the US and metric elsewhere.
        const auto candidate = saved ? *saved : (us ? Units::imperial : Units::metric);
        int expected = -1;
        // The first resolution wins; a value stored meanwhile (by another resolver or by the
        // editor) is never overwritten.
        if (unitsFlag().compare_exchange_strong (expected, static_cast<int> (candidate), std::memory_order_acq_rel))
            return candidate;
        // The exchange failed, so expected now holds the stored value; anything but 1 reads as
        // metric.
        return expected == 1 ? Units::imperial : Units::metric;
    }

    juce::String regionCodeFromLocaleName (const juce::String& localeName)
    {
        // language[_territory][.codeset][@modifier]
        const auto underscore = localeName.indexOfChar ('_');
        if (underscore < 0)
            return {};
        auto rest = localeName.substring (underscore + 1);
        return rest.upToFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("@", false, false);
    }

    bool regionCodeIsUS (const juce::String& code)
    {
        // Case and surrounding blanks are ignored, so " us" counts.
        return code.trim().equalsIgnoreCase ("US");
    }

    std::atomic<int>& regionOverride()
    {
        // A negative value means no override.
        static std::atomic<int> forced { -1 };
        return forced;
    }
} // namespace detail
} // namespace qv::room::locale
