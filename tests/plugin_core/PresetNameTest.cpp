/*
 * Checks validPresetName against a table of names, each with the verdict it must get. Plain and
 * non-ASCII names pass. Names fail when they are empty or too long, start or end with a space, end
 * in a dot, hold path separators, listed punctuation or control characters, are Windows reserved
 * device names (with an extension or superscript digits too), or hold non-characters or lone
 * surrogates. Length is bounded both in characters and in UTF-8 bytes.
 */
#include "qv/plugin/UserPreset.h"

#include <gtest/gtest.h>

namespace
{
// Builds one long string from the UTF-8 text repeated times over, so long names are easy to write;
// a times of zero or less gives an empty string.
juce::String repeat (const char* utf8, int times)
{
    juce::String s;
    for (int i = 0; i < times; ++i)
        s += juce::String (juce::CharPointer_UTF8 (utf8));
    return s;
}

TEST (PresetName, Rule)
{
    struct Case
    {
        juce::String name;
        bool valid;
    };
    // Worked byte counts for the last rows: 60 four-byte units make 240 bytes, and with the
    // 13-byte extension that is 253, within 255. 61 units make 244 + 13 = 257, so the name fails
    // even though it is far under the 80-character limit.
    const Case cases[] = {
        { "Vocal Take 2", true },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\x9cmlaut Raum")), true },
        { "lpt0", true },
        { "COM0", true },
        { "R&B late", true },
        { "", false },
        { repeat ("a", 80), true },
        { repeat ("a", 81), false },
        { " Room", false },
        { "Room ", false },
        { "Room.", false },
        { ".", false },
        { "..", false },
        { ".hidden", true },
        { "a/b", false },
        { "a\\b", false },
        { "50% wet, dark", false },
        { "take #2", false },
        { "me@home", false },
        { "a^b", false },
        { "a;b", false },
        { "a:b", false },
        { "a|b", false },
        { "a?b", false },
        { "a*b", false },
        { "a<b", false },
        { "\"q\"", false },
        { "tab\there", false },
        { "del" + juce::String::charToString (0x7F), false },
        { "com1.txt", false },
        { "Aux", false },
        { "nul", false },
        { "LPT9", false },
        { "COM" + juce::String::charToString (0x00B9), false },
        { "LPT" + juce::String::charToString (0x00B3) + ".x", false },
        { "CONSOLE", true },
        // Nothing XML cannot hold: such a name would be saved but never read back.
        { "Room" + juce::String::charToString (0xFFFE), false },
        { "Room" + juce::String::charToString (0xFFFF), false },
        { "Room" + juce::String::charToString (0xD800), false },
        { "Room" + juce::String::charToString (0xFFFD), true },
        { "Room" + juce::String::charToString (0x85), true },
        // Linux and macOS allow 255 bytes per file name, extension included (13 bytes).
        { repeat ("\xc3\xa9", 80), true },               // 160 bytes
        { repeat ("\xf0\x9f\x8e\xb5", 60), true },       // 240 bytes
        { repeat ("\xf0\x9f\x8e\xb5", 61), false },      // 244 bytes
        { repeat ("\xf0\x9f\x8e\xb5", 80), false },      // 320 bytes
    };
    // EXPECT rather than ASSERT, so every row is checked even after one fails, and the failing
    // name is printed beside it.
    for (const auto& c : cases)
        EXPECT_EQ (qv::room::validPresetName (c.name), c.valid) << c.name;
}
} // namespace
