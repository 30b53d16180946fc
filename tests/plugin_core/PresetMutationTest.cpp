/*
 * Builds each preset text from a small catalogue, applies one to three random edits, writes it to
 * a temporary file and reads it back with readUserPreset. A failed read must carry one of the
 * reader's fixed sentences. An accepted read must hold a valid name and an in-range value for each
 * catalogue parameter except bypass. A second test writes three short inputs and expects each to
 * fail with the declarations sentence.
 */
#include "SmallCatalogue.h"
#include "TempFolder.h"
#include "qv/plugin/PresetFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

// Feeds the preset reader thousands of damaged variants of valid files. Every read must end
// in a known failure sentence or in a complete, in-range preset; crashes, hangs and reads
// outside a buffer are caught by the sanitizer builds that run this too.
namespace
{
using namespace qv::room;

// A failed read passes only when its message equals one of these eight sentences exactly; any
// other message stops the test and prints the damaged text.
const std::set<juce::String> kReaderSentences {
    preset_text::unsupported, preset_text::newer,    preset_text::invalidName,  preset_text::badValues,
    preset_text::badSize,     preset_text::notUtf8,  preset_text::declarations, preset_text::unreadable,
};

// Snippets that the fragment edit inserts whole: broken markup, character references, stray bytes,
// extreme or odd numbers, a line break and a state version attribute.
const char* const kFragments[] = { "<?x?>", "&#x", "&#", "&", "<!--", "<!DOCTYPE a>", "<", ">", "\"", "'", "/>",
                                   "</PARAM>", "<PARAM id=\"mix_pct\" value=\"1\"/>", "\xC3", "\xF4\x90\x80\x80",
                                   "\xED\xA0\x80", "&#xD800;", "&#0;", "&amp;", "1e308", "1e999", "-0",
                                   "99999999999999999999999", "0x10", "nan", "\x00", "\r\n", "stateVersion=\"6\"" };

// Collects each text from "<PARAM" through its first following "/>", in file order; the duplicate
// and reorder edits work on these.
std::vector<std::string> paramLines (const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = text.find ("<PARAM"); at != std::string::npos; at = text.find ("<PARAM", at + 1))
        lines.push_back (text.substr (at, text.find ("/>", at) + 2 - at));
    return lines;
}

void mutate (std::string& s, std::mt19937& rng)
{
    // Draws uniformly from 0 to n - 1; for n of 0 it still yields 0, so edits on an empty text get
    // a usable position.
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n == 0 ? 0 : n - 1) (rng); };
    switch (pick (7))
    {
        // Truncates to a random length, e.g. a 300-byte text keeps anywhere from 0 to 300 bytes.
        case 0: s.resize (pick (s.size() + 1)); break;
        case 1:
            if (! s.empty())
                s[pick (s.size())] ^= static_cast<char> (1u << pick (8));
            break;
        case 2: s.insert (pick (s.size() + 1), kFragments[pick (std::size (kFragments))]); break;
        case 3: s.insert (pick (s.size() + 1), 1, static_cast<char> (pick (256))); break;
        case 4:
        {
            const auto lines = paramLines (s);
            if (! lines.empty())
                s.insert (s.find ("<PARAM"), lines[pick (lines.size())]);
            break;
        }
        case 5:
        {
            auto lines = paramLines (s);
            if (lines.size() >= 2)
            {
                // Replaces the span from the first element to the last "/>" with the elements
                // joined after swapping the first with a random one, so whatever lay between them
                // is dropped.
                const auto a = s.find (lines[0]);
                std::swap (lines[0], lines[pick (lines.size())]);
                std::string joined;
                for (const auto& l : lines)
                    joined += l;
                s.replace (a, s.rfind ("/>") + 2 - a, joined);
            }
            break;
        }
        default:
        {
            // A number somewhere in the file becomes a huge, tiny or odd one.
            static const char* const kNumbers[] = { "1e308", "-1e308", "1e-320", "1e999", "123456789012345678901234567890",
                                                    "+5", "++5", "5.", ".5", "5e", "-0.0", "0005" };
            // Takes the first value attribute at or after a random position; when none follows,
            // the text is left as it is.
            const auto quote = s.find ("value=\"", pick (s.size()));
            if (quote != std::string::npos)
            {
                const auto start = quote + 7;
                s.replace (start, s.find ('"', start) - start, kNumbers[pick (std::size (kNumbers))]);
            }
            break;
        }
    }
}

TEST (PresetMutation, DamagedFilesFailWithASentenceOrReadWhole)
{
    TempFolder folder;
    const auto file = folder / "mutant.qvroompreset";
    const auto cat = smallCatalogue();
    // A fixed seed gives every run the same twenty thousand variants, so a printed failing text
    // reproduces.
    std::mt19937 rng (20261212);
    const char* const names[] = { "Vocal Take 2", "R&B late", "Ümlaut Raum" };
    int accepted = 0;

    for (int i = 0; i < 20000; ++i)
    {
        auto text = smallCatalogueFile (juce::CharPointer_UTF8 (names[i % 3]), rng);
        const int edits = 1 + static_cast<int> (rng() % 3);
        for (int e = 0; e < edits; ++e)
            mutate (text, rng);
        file.deleteFile(); // replaceWithData would delete instead of writing an empty file
        ASSERT_TRUE (juce::FileOutputStream (file).write (text.data(), text.size()));

        UserPreset out;
        const auto r = readUserPreset (file, cat, out);
        if (r.failed())
        {
            ASSERT_TRUE (kReaderSentences.count (r.getErrorMessage()) == 1) << r.getErrorMessage() << "\n" << text;
            continue;
        }
        ++accepted;
        ASSERT_TRUE (validPresetName (out.name)) << text;
        // One value per catalogue parameter but bypass, which the loop below skips as well.
        ASSERT_EQ (out.values.size(), cat.size() - 1) << text;
        for (const auto& p : cat)
        {
            if (p.id == "bypass")
                continue;
            const auto v = out.values.at (p.id);
            ASSERT_TRUE (v >= p.range.start && v <= p.range.end) << text;
        }
    }
    // Some mutations (blanks, reordered elements) keep a file valid; the rest must fail.
    EXPECT_GT (accepted, 0);
    EXPECT_LT (accepted, 20000);
}

// The two inputs on which the framework's parser hangs or reads past its buffer.
TEST (PresetMutation, ParserTrapsAreRefusedBeforeParsing)
{
    TempFolder folder;
    const auto file = folder / "trap.qvroompreset";
    for (const std::string text : { "<a><?x?>t</a>", "<a>&#x", "<a b=\"&#x" })
    {
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        UserPreset out;
        EXPECT_EQ (readUserPreset (file, smallCatalogue(), out).getErrorMessage(), preset_text::declarations) << text;
    }
}
} // namespace
