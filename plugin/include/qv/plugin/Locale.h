#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

// Regional conventions of the plug-in: lengths in metres or in feet and inches, how
// lengths are written and read back, and whether the user's region is the US (which
// also picks spellings and material names). Lengths are always stored in metres.
//
// Threads: every function may be called on any thread, several at once. Only the first
// resolution of the units setting in a process reads a file.
namespace qv::room::locale
{
enum class Units : int
{
    metric = 0,
    imperial = 1, // feet and inches
};

constexpr double kMetresPerInch = 0.0254;
constexpr int kInchesPerFoot = 12;
constexpr double kCentimetresPerMetre = 100.0;

// "′" (U+2032) and "″" (U+2033), made once on first use.
const juce::String& footMark();
const juce::String& inchMark();

// True when the user's region is the United States. Evaluated once per process from the
// user's locale; never changes the process's own locale (that is unsafe inside a host).
bool regionIsUS();

// The four material names in the order of the surfaces choice.
juce::StringArray surfaceNames(bool us);

// Whole inches, halves away from zero: 3.0 m gives 9′ 10″; a length that rounds to 0
// inches has no sign.
juce::String formatFeetInches(double metres);

// The units choice saved in the preferences file, unset when the file does not choose.
std::optional<Units> savedUnits(const juce::File& file);

// The per-user preferences file, "room.xml" in the maker's folder of the user's
// application data (on Linux ~/.config/Quorvane/room.xml).
juce::File roomPrefsFile();

// Reads a typed length: "2.5", "2,5 m", "250 cm", "5'6\"", "5 ft 6 in", "6\"". A bare
// number means feet when units is imperial, metres otherwise. Unset when the text is not
// a length (negative numbers, exponents, fractions, inches before feet, ...).
std::optional<double> parseLength(const juce::String& text, Units units);

// The units the length texts use: the process-wide setting, resolved on first use from
// the preferences file, else the region.
Units currentUnits();

namespace detail
{
    // The process-wide units setting shared by every instance: -1 until set, then the
    // value of a Units. The editor stores the user's choice here directly.
    std::atomic<int>& unitsFlag();

    // The resolution step of currentUnits() with the preferences file and the region
    // given: the saved choice, else imperial in the US, else metric; installed by a
    // compare-and-swap from -1 so that the first resolved value wins.
    Units resolveUnits(const juce::File& prefsFile, bool us);

    // Region code from a POSIX locale name such as "en_US.UTF-8@euro" ("US"); empty
    // when the name carries none ("C", "POSIX").
    juce::String regionCodeFromLocaleName(const juce::String& localeName);

    // True when a region code is "US", ignoring blanks around it and letter case.
    bool regionCodeIsUS(const juce::String& code);

    // Test hook: -1 uses the user's locale, 0 forces a region outside the US, 1 the US.
    std::atomic<int>& regionOverride();
} // namespace detail
} // namespace qv::room::locale
