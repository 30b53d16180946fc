/*
 * Checks the parameter text functions one by one. Formatting rows sit at each rounding threshold;
 * other tests cover wording that follows the region and units, parsing rows run once in metric and
 * once in imperial units, the leading-number reader, and that no parser lets a non-finite value
 * through. Each row carries a label, so a failing row reports its function and input through
 * SCOPED_TRACE.
 */
#include "UnitsFixture.h"

#include "ParameterText.h"

#include <cmath>
#include <functional>

namespace
{
namespace d = qv::room::detail;
using qv::room::locale::Units;

using TextFn = juce::String (*) (float, int);
using ParseFn = float (*) (const juce::String&);

// One formatting case: the function is called with the value and 0 as its second argument and must
// produce exactly this text.
struct TextRow
{
    const char* label;
    TextFn fn;
    float value;
    const char* text;
};

// Each threshold of the value texts from both sides, in metric units outside the US.
const TextRow kTextRows[] = {
    { "decay", d::decayText, 0.8f, "0.80 s" },
    { "decay", d::decayText, 0.99f, "0.99 s" },
    { "decay", d::decayText, 0.995f, "1.0 s" },
    { "decay", d::decayText, 1.5f, "1.5 s" },
    { "times", d::timesText, 1.0f, "1.00 x" },
    { "percent", d::percentText, 40.0f, "40 %" },
    { "percent", d::percentText, 40.5f, "40 %" },
    { "percent", d::percentText, 41.5f, "42 %" },
    { "predelay", d::predelayText, 0.0f, "0.0 ms" },
    { "predelay", d::predelayText, 9.94f, "9.9 ms" },
    { "predelay", d::predelayText, 9.95f, "10 ms" },
    { "predelay", d::predelayText, 125.0f, "125 ms" },
    { "across", d::acrossText, -1.2f, "1.20 m left" },
    { "across", d::acrossText, 2.0f, "2.00 m right" },
    { "across", d::acrossText, 0.004f, "Centre" },
    { "across", d::acrossText, -0.004f, "Centre" },
    { "source width", d::sourceWidthText, 0.005f, "Point" },
    { "source width", d::sourceWidthText, 1.0f, "1.00 m" },
    { "early/late", d::earlyLateText, -0.04f, "0 dB" },
    { "early/late", d::earlyLateText, 3.0f, "Late +3.0 dB" },
    { "early/late", d::earlyLateText, -3.5f, "Early +3.5 dB" },
    { "signed dB", d::signedDb, 2.0f, "+2.0 dB" },
    { "signed dB", d::signedDb, -3.14f, "-3.1 dB" },
    { "signed dB", d::signedDb, -0.04f, "0 dB" },
    { "signed dB", d::signedDb, -0.05f, "-0.1 dB" },
    { "direct", d::directText, -59.95f, "Off" },
    { "direct", d::directText, -60.0f, "Off" },
    { "direct", d::directText, -12.0f, "-12.0 dB" },
    { "hertz", d::hertzText, 80.0f, "80 Hz" },
    { "hertz", d::hertzText, 999.4f, "999 Hz" },
    { "hertz", d::hertzText, 999.5f, "1.00 kHz" },
    { "hertz", d::hertzText, 1000.0f, "1.00 kHz" },
    { "hertz", d::hertzText, 9994.0f, "9.99 kHz" },
    { "hertz", d::hertzText, 9995.0f, "10.0 kHz" },
    { "hertz", d::hertzText, 12000.0f, "12.0 kHz" },
    { "Q", d::qText, 0.71f, "0.71" },
    { "Q", d::qText, 9.99f, "9.99" },
    { "Q", d::qText, 12.5f, "12.5" },
    { "slope", d::slopeText, 18.0f, "18 dB/oct" },
};

class ValueTexts : public UnitsFixture
{
};

TEST_F (ValueTexts, Thresholds)
{
    // Metric units and a non-US region are both set, because the "Centre" spelling and lengths in
    // metres depend on them.
    useUnits (Units::metric);
    forceRegionUS (false);
    // Values sit on both sides of where rounding changes the decimals or the unit. 0.99 s keeps
    // two decimals, but 0.995 rounds to 1.00 and switches to "1.0 s". 999.5 Hz rounds to 1000 and
    // prints "1.00 kHz". 9.95 ms rounds to 10 and drops its decimal.
    for (const auto& row : kTextRows)
    {
        SCOPED_TRACE (juce::String (row.label) + " " + juce::String (row.value, 4));
        EXPECT_EQ (row.fn (row.value, 0), u (row.text));
    }
}

// With imperial units and the US region, lengths print in feet and inches and centre is spelled
// "Center". 0.3048 m is exactly one foot; 3.0 m is about 118.1 inches, which prints as 9 feet 10
// inches.
TEST_F (ValueTexts, RegionalCentreAndFeet)
{
    useUnits (Units::imperial);
    forceRegionUS (true);
    EXPECT_EQ (d::acrossText (0.0f, 0), "Center");
    EXPECT_EQ (d::acrossText (-0.3048f, 0), u ("1\xe2\x80\xb2 0\xe2\x80\xb3 left"));
    EXPECT_EQ (d::sourceWidthText (3.0f, 0), u ("9\xe2\x80\xb2 10\xe2\x80\xb3"));
}

// One parse case with its expected result in each unit system. Rows whose text names its unit,
// such as "250 cm" or "2 m right", expect the same value in both.
struct ParseRow
{
    const char* label;
    ParseFn fn;
    const char* typed;
    float metric;   // result with metric units
    float imperial; // result with feet and inches
};

// Parsed values are floats made from doubles; lengths in feet carry 0.0254 rounding.
constexpr float kParseTol = 1e-5f;

// A bare number is read in the current length unit: "left 1.5" gives −1.5 m in metric but −1.5 ×
// 0.3048 = −0.4572 m in imperial, while "1.5 m left" stays in metres. For early/late the word
// decides the sign, so "late -2" gives +2. A text with no number, such as "width", gives 0.
const ParseRow kParseRows[] = {
    { "hertz", d::hzValue, "1.2k", 1200.0f, 1200.0f },
    { "hertz", d::hzValue, "2 kHz", 2000.0f, 2000.0f },
    { "hertz", d::hzValue, "440", 440.0f, 440.0f },
    { "early/late", d::earlyLateValue, "Early 3", -3.0f, -3.0f },
    { "early/late", d::earlyLateValue, "late -2", 2.0f, 2.0f },
    { "early/late", d::earlyLateValue, "\xe2\x88\x92" "4", -4.0f, -4.0f },
    { "direct", d::directValue, "OFF", -60.0f, -60.0f },
    { "direct", d::directValue, " off ", -60.0f, -60.0f },
    { "direct", d::directValue, "-12 dB", -12.0f, -12.0f },
    { "across", d::acrossValue, "1.5 m left", -1.5f, -1.5f },
    { "across", d::acrossValue, "left 1.5", -1.5f, -0.4572f },
    { "across", d::acrossValue, "-2", -2.0f, -0.6096f },
    { "across", d::acrossValue, "+2", 2.0f, 0.6096f },
    { "across", d::acrossValue, "centre", 0.0f, 0.0f },
    { "across", d::acrossValue, "Center", 0.0f, 0.0f },
    { "across", d::acrossValue, "2 m right", 2.0f, 2.0f },
    { "source width", d::sourceWidthValue, "Point", 0.0f, 0.0f },
    { "source width", d::sourceWidthValue, "POINT", 0.0f, 0.0f },
    { "source width", d::sourceWidthValue, "1.5", 1.5f, 0.4572f },
    { "length", d::metresValue, "5\xe2\x80\xb2" "6\xe2\x80\xb3", 1.6764f, 1.6764f },
    { "length", d::metresValue, "250 cm", 2.5f, 2.5f },
    { "length", d::metresValue, "about 3 metres", 3.0f, 3.0f },
    { "number", d::parseNumber, "width", 0.0f, 0.0f },
    { "number", d::parseNumber, "x12y", 12.0f, 12.0f },
    { "number", d::parseNumber, "\xe2\x88\x92" "3.5 m", -3.5f, -3.5f },
};

class Parsers : public UnitsFixture
{
};

TEST_F (Parsers, TypedValues)
{
    for (const auto& row : kParseRows)
    {
        SCOPED_TRACE (juce::String (row.label) + " \"" + u (row.typed) + "\"");
        // Units are set inside the loop for each row, so one row's imperial pass never carries
        // into the next row's metric pass.
        useUnits (Units::metric);
        EXPECT_NEAR (row.fn (u (row.typed)), row.metric, kParseTol);
        useUnits (Units::imperial);
        EXPECT_NEAR (row.fn (u (row.typed)), row.imperial, kParseTol);
    }
}

// leadingNumber returns a double. The first number anywhere in the text counts, even after
// letters, and a text with none, including the empty one, gives 0.
TEST (LeadingNumber, FirstNumberOrZero)
{
    EXPECT_EQ (d::leadingNumber (u ("\xe2\x88\x92" "3.5 m")), -3.5);
    EXPECT_EQ (d::leadingNumber ("width"), 0.0);
    EXPECT_EQ (d::leadingNumber ("x12y"), 12.0);
    EXPECT_EQ (d::leadingNumber (""), 0.0);
}

// The lenient number reader takes "nan" and "inf" after a sign; nothing of that may reach
// a parameter.
TEST_F (Parsers, NoParserReturnsNaNOrInfinity)
{
    const std::pair<const char*, ParseFn> parsers[] = {
        { "number", d::parseNumber },           { "length", d::metresValue }, { "across", d::acrossValue },
        { "source width", d::sourceWidthValue }, { "early/late", d::earlyLateValue }, { "direct", d::directValue },
        { "hertz", d::hzValue },
    };
    // Four hundred nines overflow a float, so this input checks that overflow, like the nan and
    // inf spellings, still yields a finite value.
    const auto longDigits = juce::String::repeatedString ("9", 400);
    for (const auto units : { Units::metric, Units::imperial })
    {
        useUnits (units);
        for (const auto& [name, parse] : parsers)
        {
            for (const auto& typed : { juce::String ("-nan"), juce::String ("+nan"), juce::String ("+inf"),
                                       juce::String ("-inf"), juce::String ("nan"), juce::String ("late +inf"),
                                       juce::String ("+infinity k"), longDigits, "-" + longDigits })
            {
                SCOPED_TRACE (juce::String (name) + " \"" + typed.substring (0, 20) + "\"");
                const float v = parse (typed);
                EXPECT_TRUE (std::isfinite (v)) << v;
                // Only texts spelling nan or inf must come out as exactly 0. For the long digit
                // strings the test asks only for a finite result, not a particular one.
                if (typed.containsIgnoreCase ("nan") || typed.containsIgnoreCase ("inf"))
                    EXPECT_EQ (v, 0.0f);
            }
        }
    }
}
} // namespace
