/*
 * Turns parameter values into the texts a host shows, and typed texts back into values, with one
 * formatter and one parser per kind of parameter. Parsers share leadingNumber, which takes the
 * first number and turns anything non-finite into 0, and toFloat, which keeps the result inside
 * float range. Lengths go through the locale's parseLength first and fall back to the plain
 * number. Formatters switch their number of decimals at the value where rounding would add a
 * digit.
 */
#include "ParameterText.h"

#include "qv/plugin/Locale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::room::detail
{
namespace
{
const juce::juce_wchar kUnicodeMinus = 0x2212;

juce::String minusSign() { return juce::String::charToString (kUnicodeMinus); }

// Nearest integer, ties to even.
int roundedEven (float v) { return static_cast<int> (std::nearbyint (v)); }

juce::String fixed (float v, int decimals) { return juce::String (v, decimals); }

// A finite double narrowed to float without overflow; the framework clamps it to the
// parameter's range afterwards.
float toFloat (double v)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float> (std::clamp (v, -kMax, kMax));
}
} // namespace

//----------------------------------------------------------------------------------
// Numbers from text

// The first number in the text, 0 when there is none. A reading that is not finite
// ("-nan", "+inf", hundreds of digits) is no usable number either: it gives 0 rather
// than letting NaN reach a parameter.
double leadingNumber (const juce::String& text)
{
    // A minus sign that is not ASCII is read as "-", so the number keeps its sign.
    const auto t = text.replace (minusSign(), "-");
    // The number starts at the first digit, sign or point, so words before it are skipped: "Late
    // +3 dB" reads 3.
    const int start = t.indexOfAnyOf ("0123456789+-.");
    if (start < 0)
        return 0.0;
    const double v = t.substring (start).getDoubleValue();
    return std::isfinite (v) ? v : 0.0;
}

float parseNumber (const juce::String& text) { return toFloat (leadingNumber (text)); }

float metresValue (const juce::String& text)
{
    // Text that parseLength refuses, such as a signed value, falls back to its first number taken
    // as metres.
    if (const auto metres = locale::parseLength (text, locale::currentUnits()))
        return toFloat (*metres);
    return parseNumber (text);
}

float acrossValue (const juce::String& text)
{
    auto t = text.trim().toLowerCase();
    if (t.startsWith ("centre") || t.startsWith ("center"))
        return 0.0f;
    // Any "left", or a leading minus of either kind, makes the value negative. The words and signs
    // are then stripped, because parseLength refuses signs: "1,5 m left" gives -1.5.
    const bool negative = t.contains ("left") || t.startsWith ("-") || t.startsWith (minusSign());
    t = t.replace ("left", "").replace ("right", "").replace (minusSign(), "").removeCharacters ("+-").trim();
    const float v = metresValue (t);
    return negative ? -v : v;
}

float sourceWidthValue (const juce::String& text)
{
    if (text.trim().startsWithIgnoreCase ("point"))
        return 0.0f;
    return metresValue (text);
}

float earlyLateValue (const juce::String& text)
{
    const auto t = text.trim();
    // The words set the sign from the magnitude, so "Early +3.0 dB", as earlyLateText writes it,
    // reads back as -3. Other text keeps its own sign.
    const float v = std::abs (parseNumber (text));
    if (t.startsWithIgnoreCase ("early"))
        return -v;
    if (t.startsWithIgnoreCase ("late"))
        return v;
    return parseNumber (text);
}

float directValue (const juce::String& text)
{
    // -60 is the value that directText shows as "Off", so the word round-trips.
    if (text.trim().equalsIgnoreCase ("off"))
        return -60.0f;
    return parseNumber (text);
}

float hzValue (const juce::String& text)
{
    const float v = parseNumber (text);
    // A "k" anywhere in the text scales the number by 1000, so "2.5 kHz" gives 2500.
    return text.containsIgnoreCase ("k") ? v * 1000.0f : v;
}

//----------------------------------------------------------------------------------
// Value texts

juce::String lengthText (float metres, int /*maximumLength*/)
{
    if (locale::currentUnits() == locale::Units::imperial)
        return locale::formatFeetInches (static_cast<double> (metres));
    return fixed (metres, 2) + " m";
}

juce::String metresText (float v, int maxLen) { return lengthText (v, maxLen); }

// Switches at 0.995 so that rounding never shows "1.00 s": 0.994 gives "0.99 s" and 0.996 gives
// "1.0 s".
juce::String decayText (float v, int) { return fixed (v, v < 0.995f ? 2 : 1) + " s"; }

juce::String timesText (float v, int) { return fixed (v, 2) + " x"; }

juce::String percentText (float v, int) { return juce::String (roundedEven (v)) + " %"; }

juce::String predelayText (float v, int)
{
    // From 9.95, one decimal would print "10.0", so whole milliseconds are shown instead: 9.94
    // gives "9.9 ms" and 9.96 gives "10 ms".
    return (v < 9.95f ? fixed (v, 1) : juce::String (roundedEven (v))) + " ms";
}

juce::String acrossText (float v, int maxLen)
{
    // A value that would show as zero metres at two decimals reads as the centre, spelt by region.
    if (std::abs (v) < 0.005f)
        return locale::regionIsUS() ? "Center" : "Centre";
    return lengthText (std::abs (v), maxLen) + (v < 0.0f ? " left" : " right");
}

juce::String sourceWidthText (float v, int maxLen) { return v < 0.01f ? juce::String ("Point") : lengthText (v, maxLen); }

juce::String earlyLateText (float v, int)
{
    // Below 0.05 the value would round to 0.0 at one decimal, so it shows no early or late word.
    if (std::abs (v) < 0.05f)
        return "0 dB";
    return juce::String (v > 0.0f ? "Late +" : "Early +") + fixed (std::abs (v), 1) + " dB";
}

juce::String signedDb (float v, int)
{
    // The value is rounded to tenths before the sign is chosen, so -0.04 shows "0 dB" rather than
    // "-0.0 dB".
    const float r = std::round (v * 10.0f) / 10.0f;
    if (r == 0.0f)
        return "0 dB";
    return juce::String (r > 0.0f ? "+" : "-") + fixed (std::abs (r), 1) + " dB";
}

juce::String directText (float v, int maxLen) { return v <= -59.95f ? juce::String ("Off") : signedDb (v, maxLen); }

juce::String hertzText (float v, int)
{
    if (v < 999.5f)
        return juce::String (roundedEven (v)) + " Hz";
    // From 999.5 Hz, which would round to 1000, the text is in kHz, with two decimals below 9995
    // Hz and one from there: 1234 gives "1.23 kHz" and 12345 gives "12.3 kHz".
    return fixed (v / 1000.0f, v < 9995.0f ? 2 : 1) + " kHz";
}

juce::String qText (float v, int) { return fixed (v, v < 9.995f ? 2 : 1); }

juce::String slopeText (float v, int) { return juce::String (roundedEven (v)) + " dB/oct"; }
} // namespace qv::room::detail
