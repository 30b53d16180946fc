/*
 * Tests the text side of lengths and units: parsing typed lengths into metres, formatting metres
 * as feet and inches or metres, reading the saved units choice from a preferences file, and
 * deciding units from that file or the region. Units resolution stores its result in a shared flag
 * once, so the fixture's unsetUnits and useUnits reset or preset that flag between cases, and
 * forceRegionUS overrides region detection.
 */
#include "UnitsFixture.h"

#include "ParameterText.h"
#include "qv/plugin/Locale.h"

#include <optional>
#include <thread>

namespace
{
using qv::room::locale::Units;
namespace locale = qv::room::locale;

struct LengthRow
{
    const char* typed;
    std::optional<Units> units; // unset: the same result in either units
    // Unset means the text must be refused.
    std::optional<double> metres;
};

// Feet-and-inch results are sums of products of 0.0254, so they carry rounding.
constexpr double kLengthTol = 1e-12;

// A bare number is metres in metric and feet in imperial: 2.5 × 0.3048 = 0.762. With a unit the
// result is the same in both: 5 feet 6 inches is 5 × 0.3048 + 6 × 0.0254 = 1.6764. Mixed metric
// units, inches before feet, a repeated mark, a number left without its mark, signs, exponents,
// fractions and non-finite words are all refused.
const LengthRow kLengthRows[] = {
    { "2.5", Units::metric, 2.5 },
    { "2.5", Units::imperial, 0.762 },
    { "2,5 m", {}, 2.5 },
    { "2,5m", {}, 2.5 },
    { "  2.5 M  ", {}, 2.5 },
    { "250 cm", {}, 2.5 },
    { "2 m 30 cm", {}, std::nullopt },
    { "5'6\"", {}, 1.6764 },
    { "5\xe2\x80\x99" "6\xe2\x80\x9d", {}, 1.6764 },
    { "5\xe2\x80\xb2" "6\xe2\x80\xb3", {}, 1.6764 },
    { "5 ft 6 in", {}, 1.6764 },
    { "5feet6inches", {}, 1.6764 },
    { "5' 6''", {}, 1.6764 },
    { "5\xe2\x80\x99 6\xe2\x80\x99\xe2\x80\x99", {}, 1.6764 },
    { "5 FT", {}, 1.524 },
    { "6\"", {}, 0.1524 },
    { "6 in 5 ft", {}, std::nullopt },
    { "5' 5'", {}, std::nullopt },
    { "5'6", {}, std::nullopt },
    { ".5", Units::metric, 0.5 },
    { "5.", Units::metric, 5.0 },
    { "1.2.3", {}, std::nullopt },
    { ".", {}, std::nullopt },
    { "-2", {}, std::nullopt },
    { "1e3", {}, std::nullopt },
    { "1/2", {}, std::nullopt },
    { "abc", {}, std::nullopt },
    { "", {}, std::nullopt },
    { "   ", {}, std::nullopt },
    { "2 3", {}, std::nullopt },
    { "3 m 2", {}, std::nullopt },
    { "nan", {}, std::nullopt },
    { "inf m", {}, std::nullopt },
};

TEST (ParseLength, TypedLengths)
{
    for (const auto& row : kLengthRows)
    {
        for (const auto units : { Units::metric, Units::imperial })
        {
            // Rows tied to one units setting are only checked under that setting.
            if (row.units && *row.units != units)
                continue;
            SCOPED_TRACE (juce::String ("typed \"") + u (row.typed) + "\" units " + juce::String (static_cast<int> (units)));
            const auto got = locale::parseLength (u (row.typed), units);
            // Checked before the value, so a refusal where a number was expected fails here rather
            // than dereferencing an empty optional.
            ASSERT_EQ (got.has_value(), row.metres.has_value());
            if (got)
                EXPECT_NEAR (*got, *row.metres, kLengthTol);
        }
    }
}

TEST (ParseLength, ReadingThatIsNotFiniteIsRefused)
{
    // Four hundred nines overflow a double to infinity, so the parse must refuse it with or
    // without a unit.
    const auto digits = juce::String::repeatedString ("9", 400);
    for (const auto units : { Units::metric, Units::imperial })
    {
        EXPECT_FALSE (locale::parseLength (digits, units).has_value());
        EXPECT_FALSE (locale::parseLength (digits + " m", units).has_value());
    }
}

struct LengthTextRow
{
    double metres;
    const char* feetInches;
    const char* metric;
};

// Inches are rounded before being split into feet: 3.0 m is 118.1 in, giving 9 feet 10 inches;
// 0.0127 m is exactly half an inch and rounds up to 1; -0.3 m is -11.8 in, rounding to -12 and
// giving minus one foot; -0.01 m rounds to zero inches while the metric text keeps its sign.
const LengthTextRow kLengthTextRows[] = {
    { 0.0, "0\xe2\x80\xb2 0\xe2\x80\xb3", "0.00 m" },
    { 0.0127, "0\xe2\x80\xb2 1\xe2\x80\xb3", "0.01 m" },
    { 0.3048, "1\xe2\x80\xb2 0\xe2\x80\xb3", "0.30 m" },
    { 1.83, "6\xe2\x80\xb2 0\xe2\x80\xb3", "1.83 m" },
    { 3.0, "9\xe2\x80\xb2 10\xe2\x80\xb3", "3.00 m" },
    { 6.0, "19\xe2\x80\xb2 8\xe2\x80\xb3", "6.00 m" },
    { -0.3, "-1\xe2\x80\xb2 0\xe2\x80\xb3", "-0.30 m" },
    { -0.01, "0\xe2\x80\xb2 0\xe2\x80\xb3", "-0.01 m" },
};

class LengthText : public UnitsFixture
{
};

TEST_F (LengthText, FeetInchesAndMetres)
{
    for (const auto& row : kLengthTextRows)
    {
        SCOPED_TRACE (row.metres);
        EXPECT_EQ (locale::formatFeetInches (row.metres), u (row.feetInches));
        useUnits (Units::imperial);
        // Parameter values are floats: 0.0127f lies just below half an inch and rounds down.
        const auto* expectedFromFloat = row.metres == 0.0127 ? "0\xe2\x80\xb2 0\xe2\x80\xb3" : row.feetInches;
        // Two calls with the same length must follow the units selected just before each.
        EXPECT_EQ (qv::room::detail::lengthText (static_cast<float> (row.metres), 0), u (expectedFromFloat));
        useUnits (Units::metric);
        EXPECT_EQ (qv::room::detail::lengthText (static_cast<float> (row.metres), 0), u (row.metric));
    }
}

TEST (LocaleMarks, PrimeAndDoublePrime)
{
    // These must be the same marks the formatted rows above contain.
    EXPECT_EQ (locale::footMark(), u ("\xe2\x80\xb2"));
    EXPECT_EQ (locale::inchMark(), u ("\xe2\x80\xb3"));
}

//--------------------------------------------------------------------------------------
// Saved units and their resolution

class UnitsResolution : public UnitsFixture
{
protected:
    juce::TemporaryFile temp { ".xml" };

    // Every call rewrites the same temporary file, so each row sees only its own text.
    juce::File prefsWith (const juce::String& xml)
    {
        temp.getFile().replaceWithText (xml);
        return temp.getFile();
    }
};

TEST_F (UnitsResolution, SavedUnitsReadsTheFirstUnitsValue)
{
    struct Row
    {
        const char* xml;
        std::optional<Units> expected;
    };
    // The root tag may be anything, but the element must be VALUE and both the attribute name and
    // the value are matched case-sensitively. Only the first units entry counts, so an invalid
    // first value hides a valid later one, and unclosed or non-XML text gives no result.
    const Row rows[] = {
        { "<PROPERTIES><VALUE name=\"units\" val=\"imperial\"/></PROPERTIES>", Units::imperial },
        { "<PROPERTIES><VALUE name=\"theme\" val=\"aqua\"/><VALUE name=\"units\" val=\"metric\"/></PROPERTIES>", Units::metric },
        { "<OTHER><VALUE name=\"units\" val=\"metric\"/></OTHER>", Units::metric },
        { "<PROPERTIES><VALUE name=\"units\" val=\"Imperial\"/></PROPERTIES>", std::nullopt },
        { "<PROPERTIES><VALUE name=\"units\" val=\"yards\"/><VALUE name=\"units\" val=\"metric\"/></PROPERTIES>", std::nullopt },
        { "<PROPERTIES><VALUE name=\"Units\" val=\"metric\"/></PROPERTIES>", std::nullopt },
        { "<PROPERTIES><UNITS name=\"units\" val=\"metric\"/></PROPERTIES>", std::nullopt },
        { "<PROPERTIES>", std::nullopt },
        { "not xml at all", std::nullopt },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.xml);
        EXPECT_EQ (locale::savedUnits (prefsWith (row.xml)), row.expected);
    }
    // A missing file and a directory both give no saved choice.
    EXPECT_EQ (locale::savedUnits (temp.getFile().getSiblingFile ("missing-prefs.xml")), std::nullopt);
    EXPECT_EQ (locale::savedUnits (temp.getFile().getParentDirectory()), std::nullopt);
}

TEST_F (UnitsResolution, SavedChoiceElseRegion)
{
    const auto capitalised = prefsWith ("<PROPERTIES><VALUE name=\"units\" val=\"Imperial\"/></PROPERTIES>");
    unsetUnits();
    // An unusable saved value falls back to the region argument: outside the US metric, inside it
    // imperial.
    EXPECT_EQ (locale::detail::resolveUnits (capitalised, false), Units::metric);
    unsetUnits();
    EXPECT_EQ (locale::detail::resolveUnits (capitalised, true), Units::imperial);

    const auto metric = prefsWith ("<PROPERTIES><VALUE name=\"units\" val=\"metric\"/></PROPERTIES>");
    unsetUnits();
    // A valid saved choice wins over a US region.
    EXPECT_EQ (locale::detail::resolveUnits (metric, true), Units::metric);
    // The resolved choice is stored in the shared flag, here as metric's value 0.
    EXPECT_EQ (locale::detail::unitsFlag().load(), 0);
}

TEST_F (UnitsResolution, NoFileInTheUSGivesFeetAndInches)
{
    unsetUnits();
    forceRegionUS (true);
    // An empty file object means no saved choice, so only the region decides.
    EXPECT_EQ (locale::detail::resolveUnits (juce::File(), locale::regionIsUS()), Units::imperial);
}

TEST_F (UnitsResolution, StoredChoiceIsNeverOverwritten)
{
    useUnits (Units::metric);
    const auto imperial = prefsWith ("<PROPERTIES><VALUE name=\"units\" val=\"imperial\"/></PROPERTIES>");
    // Once a choice is stored, resolution returns it whatever the file and region say.
    EXPECT_EQ (locale::detail::resolveUnits (imperial, true), Units::metric);
    EXPECT_EQ (locale::currentUnits(), Units::metric);
}

TEST_F (UnitsResolution, RacingResolversAgree)
{
    const auto imperial = prefsWith ("<PROPERTIES><VALUE name=\"units\" val=\"imperial\"/></PROPERTIES>");
    for (int round = 0; round < 200; ++round)
    {
        // Each round clears the stored choice so both threads race to set it.
        unsetUnits();
        Units a {}, b {};
        // One resolver would choose metric (no file, outside the US), the other imperial.
        std::thread first ([&] { a = locale::detail::resolveUnits (juce::File(), false); });
        std::thread second ([&] { b = locale::detail::resolveUnits (imperial, false); });
        first.join();
        second.join();
        ASSERT_EQ (a, b) << "round " << round;
        // Whichever thread stores first, both must return that one value and the flag must hold
        // it.
        ASSERT_EQ (static_cast<int> (a), locale::detail::unitsFlag().load());
    }
}

//--------------------------------------------------------------------------------------
// Region

TEST (Region, CodeFromLocaleName)
{
    // The region is the part after the underscore, ending at a dot or @; names without an
    // underscore give an empty code.
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName ("en_US.UTF-8"), "US");
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName ("de_DE@euro"), "DE");
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName ("en_GB"), "GB");
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName ("C.UTF-8"), "");
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName ("POSIX"), "");
    EXPECT_EQ (locale::detail::regionCodeFromLocaleName (""), "");
}

TEST (Region, UsInAnyCaseWithBlanks)
{
    // Surrounding blanks are trimmed and case is ignored, but the code must be exactly those two
    // letters, so USA and U S fail.
    for (const auto* code : { "US", "us", " uS ", "\tUs\n" })
        EXPECT_TRUE (locale::detail::regionCodeIsUS (code)) << code;
    for (const auto* code : { "", "GB", "USA", "U S" })
        EXPECT_FALSE (locale::detail::regionCodeIsUS (code)) << code;
}

class RegionOverride : public UnitsFixture
{
};

TEST_F (RegionOverride, ChoosesSpellingsAndMaterials)
{
    forceRegionUS (true);
    EXPECT_TRUE (locale::regionIsUS());
    // The region picks the word list; the fourth name is the same in both.
    EXPECT_EQ (locale::surfaceNames (locale::regionIsUS()), juce::StringArray ({ "Wood", "Drywall", "Brick", "Treated" }));
    forceRegionUS (false);
    EXPECT_FALSE (locale::regionIsUS());
    EXPECT_EQ (locale::surfaceNames (locale::regionIsUS()), juce::StringArray ({ "Timber", "Plaster", "Masonry", "Treated" }));
}

TEST (PrefsFile, UnderTheUsersApplicationDataFolder)
{
    // The file is room.xml in a named folder directly under the user's application data directory.
    const auto file = locale::roomPrefsFile();
    EXPECT_EQ (file.getFileName(), "room.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Quorvane");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}
} // namespace
