/*
 * Tests the state_chunk functions that turn a host state chunk into XML and values. parse takes
 * raw bytes framed by wrapChunk (a header with a magic value and a stated length, which a second
 * argument can override) and returns an XmlElement or null. checkedParameters rebuilds the
 * PARAMETERS tree against the catalogue, and numberOr, wholeNumberOr and switchOr read single
 * values with a fallback. The tests cover what parse accepts and refuses, that what it accepts
 * survives the framework's writer, how parameter values are clamped and defaulted, and thousands
 * of randomly damaged chunks.
 */
#include "ChunkBytes.h"
#include "SmallCatalogue.h"
#include "qv/plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

// The chunk reader stands between the host's bytes and the framework's XML parser, which
// hangs or reads past its buffer on some texts; the sanitizer builds run this too.
namespace
{
using namespace qv::room::state_chunk;

// Reference chunk: a version-5 root, two PARAMs (decay_s is not in the small catalogue) and a UI
// element.
const std::string kGood = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvaneRoom version=\"5\"><PARAMETERS>"
                          "<PARAM id=\"mix_pct\" value=\"25.0\"/><PARAM id=\"decay_s\" value=\"0.8\"/></PARAMETERS>"
                          "<UI mix_lock=\"0\" preset_index=\"0\" level_range_db=\"12.0\"/></QuorvaneRoom>";

std::string repeatText (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The block's size is passed as int; every block built here stays far below 2^31 bytes.
std::unique_ptr<juce::XmlElement> parseBlock (const juce::MemoryBlock& b)
{
    return parse (b.getData(), static_cast<int> (b.getSize()));
}

TEST (StateChunkReader, ReadsAWellFormedChunk)
{
    const auto xml = parseBlock (wrapChunk (kGood));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("QuorvaneRoom"));
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 2);

    // Named and numeric references naming characters are fine, as is trailing slack.
    auto withRefs = kGood;
    // Inserted just before the root's closing tag, so N becomes a direct child of the root.
    withRefs.insert (withRefs.find ("</QuorvaneRoom>"), "<N t=\"&amp;&lt;&#65;&#x42;&#x1F600;\"/>");
    auto block = wrapChunk (withRefs);
    // Bytes past the stated length are not part of the text, so appended junk leaves the parse
    // unchanged.
    block.append ("junk", 4);
    const auto refs = parseBlock (block);
    ASSERT_NE (refs, nullptr);
    EXPECT_EQ (refs->getChildByName ("N")->getStringAttribute ("t"), juce::String::fromUTF8 ("&<AB\xF0\x9F\x98\x80"));

    // Nesting as deep as the limit, closed or self-closed, still reads.
    EXPECT_NE (parseBlock (wrapChunk (repeatText ("<a x='>'>", 31) + "<b/>" + repeatText ("</a>", 31))), nullptr);
    // 5000 siblings, each only two deep, show that the limit counts depth, not elements.
    EXPECT_NE (parseBlock (wrapChunk ("<r>" + repeatText ("<a><b/></a>", 5000) + "</r>")), nullptr);
}

TEST (StateChunkReader, RefusesWhatTheParserCannotBeTrustedWith)
{
    struct Row
    {
        const char* why;
        juce::MemoryBlock bytes;
    };
    auto wrongMagic = wrapChunk (kGood);
    // Changing only the first byte breaks the magic while the stated length and text stay valid.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // Every row must give null, whether the fault lies in the framing, the UTF-8 bytes, the
    // markup, nesting depth or a size an attribute claims.
    const Row rows[] = {
        { "processing instruction followed by text (hangs the parser)",
          wrapChunk ("<QuorvaneRoom version=\"5\"><?p?>x</QuorvaneRoom>") },
        { "declaration not in front", wrapChunk ("<QuorvaneRoom version=\"5\"/><?xml version=\"1.0\"?>") },
        { "truncated UTF-8", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"\xC3") },
        { "overlong UTF-8", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"\xC0\xAF\"/>") },
        { "surrogate", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"\xED\xA0\x80\"/>") },
        { "unfinished hex reference", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"&#x") },
        { "reference to no character", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"&#0;\"/>") },
        { "unknown entity", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"&foo;\"/>") },
        { "bare ampersand", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"&\"/>") },
        { "document type", wrapChunk ("<!DOCTYPE a [<!ENTITY e \"x\">]><QuorvaneRoom version=\"5\"/>") },
        { "comment", wrapChunk ("<QuorvaneRoom version=\"5\"><!-- --></QuorvaneRoom>") },
        { "zero byte inside the text", wrapChunk (std::string ("<QuorvaneRoom version=\"5\"/>\0", 28)) },
        { "length beyond the data", wrapChunk (kGood, static_cast<int64_t> (kGood.size()) + 2) },
        { "length of 2^31 and more", wrapChunk (kGood, 0x80000000LL) },
        { "length 0", wrapChunk (kGood, 0) },
        { "wrong magic", wrongMagic },
        { "header only", juce::MemoryBlock (wrapChunk (kGood).getData(), 8) },
        { "empty", juce::MemoryBlock() },
        { "raw C0 control", wrapChunk ("<QuorvaneRoom version=\"5\" a=\"\x01\"/>") },
        { "raw U+FFFF", wrapChunk ("<QuorvaneRoom version=\"5\"><N t=\"\xEF\xBF\xBF\"/></QuorvaneRoom>") },
        { "base64 attribute claiming 2^64-1 bytes", wrapChunk ("<QuorvaneRoom version=\"5\"><UI base64:x=\"18446744073709551615.A\"/></QuorvaneRoom>") },
        { "base64 attribute claiming 300 MB", wrapChunk ("<QuorvaneRoom version=\"5\" base64:v=\"300000000.\"/>") },
        { "repeated attribute", wrapChunk ("<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\"40\" value=\"90\"/></PARAMETERS></QuorvaneRoom>") },
        { "65 attributes", wrapChunk ([] {
              std::string t = "<QuorvaneRoom version=\"5\"";
              for (int i = 0; i < 64; ++i)
                  t += " a" + std::to_string (i) + "=\"\"";
              return t + "/>";
          }()) },
        { "nesting deep enough to overflow a thread's stack", wrapChunk (repeatText ("<a>", 200000)) },
        { "deep nesting hidden from a naive count by \"/>\" in values", wrapChunk (repeatText ("<a v=\"/>\">", 40)) },
    };
    for (const auto& r : rows)
        EXPECT_EQ (parseBlock (r.bytes), nullptr) << r.why;
    // A null pointer or a negative size is refused as well.
    EXPECT_EQ (parse (nullptr, 100), nullptr);
    EXPECT_EQ (parse (kGood.data(), -5), nullptr);
}

// What the reader accepts, the framework's writer (the host chunk's single-line form) writes
// in a form the reader accepts again, with the same text.
TEST (StateChunkReader, WhatItAcceptsWritesBackReadably)
{
    int accepted = 0;
    // Steps by one below U+0100 and from U+D700 to U+1000F, around the surrogate range and the end
    // of the first plane, and by 0x1000 elsewhere up to the top of the code space.
    for (uint32_t c = 0x01; c <= 0x110000; c += (c < 0x100 ? 1 : (c >= 0xD700 && c < 0x10010) ? 1 : 0x1000))
    {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // not encodable in UTF-8 at all
        auto text = kGood;
        text.insert (text.find ("</QuorvaneRoom>"), "<N t=\"" + juce::String::charToString (static_cast<juce::juce_wchar> (c)).toStdString() + "\"/>");
        const auto first = parseBlock (wrapChunk (text));
        if (first == nullptr)
            continue;
        ++accepted;
        // Single-line form, as the host chunk is written, so the re-read sees the framework's own
        // escaping.
        const auto written = first->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
        const auto again = parseBlock (wrapChunk (written));
        ASSERT_NE (again, nullptr) << std::hex << c << "\n" << written;
        // false: attribute order must match as well as names and values.
        EXPECT_TRUE (again->isEquivalentTo (first.get(), false)) << std::hex << c;
    }
    // Requires far more than the ASCII range to be accepted, so the round trip covers multi-byte
    // characters.
    EXPECT_GT (accepted, 1000);
}

// The parameter tree as the framework gets it: PARAM children only, one per ID, every
// parameter with a finite value in its range.
TEST (StateChunkReader, CheckedParameters)
{
    const auto catalogue = smallCatalogue();
    const auto xml = parseBlock (wrapChunk (
        "<QuorvaneRoom version=\"5\"><PARAMETERS extra=\"1\">"
        "<PARAM id=\"mix_pct\" value=\"40\"/><X id=\"mix_pct\" value=\"nan\"/>"
        "<PARAM id=\"surfaces\" value=\"1\"/><PARAM id=\"surfaces\" value=\"2\"/>"
        "<PARAM id=\"room_width_m\" value=\"1e4294967296\"/><PARAM id=\"post1_freq_hz\" value=\"-1e2147483648\"/>"
        "<PARAM id=\"post1_slope_db\" value=\"abc\"/><PARAM id=\"bypass\" value=\"nan\"/>"
        "<PARAM id=\"someday\" value=\"7 lanes\"/><PARAM value=\"3\"/><Y/>"
        "</PARAMETERS></QuorvaneRoom>"));
    // The extra attribute on PARAMETERS, the X and Y elements and the PARAM without an id must all
    // be dropped, which the child count below checks.
    ASSERT_NE (xml, nullptr);
    const auto params = juce::ValueTree::fromXml (*xml).getChildWithName ("PARAMETERS");
    const auto checked = checkedParameters (params, catalogue);
    EXPECT_EQ (checked.getType().toString(), "PARAMETERS");
    EXPECT_EQ (checked.getNumChildren(), static_cast<int> (catalogue.size()) + 1); // + "someday"

    std::map<juce::String, juce::var> values;
    for (const auto& c : checked)
    {
        EXPECT_TRUE (c.hasType ("PARAM"));
        const auto id = c.getProperty ("id").toString();
        // Each ID appears at most once in the checked tree.
        EXPECT_EQ (values.count (id), 0u) << id;
        values[id] = c.getProperty ("value");
    }
    const std::pair<const char*, double> expected[] = {
        { "mix_pct", 40.0 },          // the PARAM, not the X after it
        { "surfaces", 2.0 },          // the last of two
        { "room_width_m", 20.0 },     // beyond the range: its end
        { "post1_freq_hz", 10.0 },
        { "post1_slope_db", 12.0 },   // not a number: the default
        { "bypass", 0.0 },
        { "predelay_note", 3.0 },     // missing: the default
    };
    for (const auto& [id, v] : expected)
        EXPECT_EQ (static_cast<double> (values[id]), v) << id;
    EXPECT_EQ (values["someday"].toString(), "7 lanes"); // unknown IDs keep their text
}

TEST (StateChunkReader, AttributeValues)
{
    struct Row
    {
        juce::var value;
        double number; // fallback 5
        int whole;     // fallback 5
        bool on;       // fallback false
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Numbers allow surrounding spaces and a plus sign but not hex or a comma. Overflow gives
    // infinity, which wholeNumberOr caps at ±1000000000, and nan takes the fallback. wholeNumberOr
    // truncates toward zero, so -1.5 gives -1 and 7.5 gives 7. A switch is on for any non-zero
    // number and for "true"; 1e-400 underflows to 0 and reads as off.
    const Row rows[] = {
        { "25.0", 25.0, 25, true },
        { " -1.5 ", -1.5, -1, true },
        { "+2", 2.0, 2, true },
        { "0", 0.0, 0, false },
        { "1e4294967296", inf, 1000000000, true }, // the framework reads 1
        { "1e2147483648", inf, 1000000000, true }, // the framework reads 0
        { "-1e400", -inf, -1000000000, true },
        { "1e-400", 0.0, 0, false },
        { "inf", inf, 1000000000, true },
        { "nan", 5.0, 5, false },
        { "abc", 5.0, 5, false },
        { "0x10", 5.0, 5, false },
        { "1,5", 5.0, 5, false },
        { "", 5.0, 5, false },
        { "true", 5.0, 5, true },
        { "FALSE", 5.0, 5, false },
        { juce::var(), 5.0, 5, false },
        { 7.5, 7.5, 7, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value.toString());
        EXPECT_EQ (numberOr (r.value, 5.0), r.number);
        EXPECT_EQ (wholeNumberOr (r.value, 5), r.whole);
        EXPECT_EQ (switchOr (r.value, false), r.on);
    }
}

// Thousands of damaged chunks: each read ends, with XML or without, inside its buffer.
TEST (StateChunkReader, SurvivesDamagedChunks)
{
    // Fragments that each touch one of the refusals above: an instruction before text, unfinished
    // references, a lone quote or angle bracket, bad UTF-8 and a stray closing tag.
    const char* const fragments[] = { "<?p?>x", "&#x", "&#", "&", "<!--", "\xC3", "\xF4\x90\x80\x80", "\xED\xA0\x80",
                                      "&#xD800;", "\"", "<", "/>", "</PARAMETERS>", "\x00" };
    std::mt19937 rng (20251212); // fixed seed: failures reproduce
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (rng); };
    int parsed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        auto text = kGood;
        // Stays -1 unless an edit picks a stated length, from 0 up to 15 bytes past the text.
        int64_t stated = -1;
        // One to three edits per chunk, each chosen from five kinds.
        for (int k = 0, edits = 1 + static_cast<int> (pick (3)); k < edits; ++k)
            switch (pick (5))
            {
                // Truncates to any length from empty up to the full text.
                case 0: text.resize (pick (text.size() + 1)); break;
                case 1:
                    // Flips one random bit of one random byte.
                    if (! text.empty())
                        text[pick (text.size())] ^= static_cast<char> (1u << pick (8));
                    break;
                // Inserts one fragment at any position, the end included.
                case 2: text.insert (pick (text.size() + 1), fragments[pick (std::size (fragments))]); break;
                // Inserts one arbitrary byte value, zero included, at any position.
                case 3: text.insert (pick (text.size() + 1), 1, static_cast<char> (pick (256))); break;
                default: stated = static_cast<int64_t> (pick (text.size() + 16)); break;
            }
        auto bytes = wrapChunk (text, stated);
        // One chunk in four is cut at a random length, possibly inside the header itself.
        if (pick (4) == 0) // cut the wrapping itself short
            bytes.setSize (pick (bytes.getSize() + 1));
        parsed += parseBlock (bytes) != nullptr;
    }
    // At least some damaged chunks must still parse, so the reader is not simply refusing every
    // input.
    EXPECT_GT (parsed, 0);
}
} // namespace
