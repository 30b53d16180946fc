#include "ChunkBytes.h"
#include "qv/room/StateChunk.h"

#include <gtest/gtest.h>

#include <random>

// The chunk reader stands between the host's bytes and the framework's XML parser, which
// hangs or reads past its buffer on some texts; the sanitizer builds run this too.
namespace
{
using qv::room::state_chunk::parse;

const std::string kGood = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvaneRoom version=\"5\"><PARAMETERS>"
                          "<PARAM id=\"mix_pct\" value=\"25.0\"/><PARAM id=\"decay_s\" value=\"0.8\"/></PARAMETERS>"
                          "<UI mix_lock=\"0\" preset_index=\"0\" level_range_db=\"12.0\"/></QuorvaneRoom>";

std::string repeat (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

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
    withRefs.insert (withRefs.find ("</QuorvaneRoom>"), "<N t=\"&amp;&lt;&#65;&#x42;&#x1F600;\"/>");
    auto block = wrapChunk (withRefs);
    block.append ("junk", 4);
    const auto refs = parseBlock (block);
    ASSERT_NE (refs, nullptr);
    EXPECT_EQ (refs->getChildByName ("N")->getStringAttribute ("t"), juce::String::fromUTF8 ("&<AB\xF0\x9F\x98\x80"));

    // Nesting as deep as the limit, closed or self-closed, still reads.
    EXPECT_NE (parseBlock (wrapChunk (repeat ("<a x='>'>", 31) + "<b/>" + repeat ("</a>", 31))), nullptr);
    EXPECT_NE (parseBlock (wrapChunk ("<r>" + repeat ("<a><b/></a>", 5000) + "</r>")), nullptr);
}

TEST (StateChunkReader, RefusesWhatTheParserCannotBeTrustedWith)
{
    struct Row
    {
        const char* why;
        juce::MemoryBlock bytes;
    };
    auto wrongMagic = wrapChunk (kGood);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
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
        { "nesting deep enough to overflow a thread's stack", wrapChunk (repeat ("<a>", 200000)) },
        { "deep nesting hidden from a naive count by \"/>\" in values", wrapChunk (repeat ("<a v=\"/>\">", 40)) },
    };
    for (const auto& r : rows)
        EXPECT_EQ (parseBlock (r.bytes), nullptr) << r.why;
    EXPECT_EQ (parse (nullptr, 100), nullptr);
    EXPECT_EQ (parse (kGood.data(), -5), nullptr);
}

// Thousands of damaged chunks: each read ends, with XML or without, inside its buffer.
TEST (StateChunkReader, SurvivesDamagedChunks)
{
    const char* const fragments[] = { "<?p?>x", "&#x", "&#", "&", "<!--", "\xC3", "\xF4\x90\x80\x80", "\xED\xA0\x80",
                                      "&#xD800;", "\"", "<", "/>", "</PARAMETERS>", "\x00" };
    std::mt19937 rng (20251212); // fixed seed: failures reproduce
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (rng); };
    int parsed = 0;
    for (int i = 0; i < 20000; ++i)
    {
        auto text = kGood;
        int64_t stated = -1;
        for (int k = 0, edits = 1 + static_cast<int> (pick (3)); k < edits; ++k)
            switch (pick (5))
            {
                case 0: text.resize (pick (text.size() + 1)); break;
                case 1:
                    if (! text.empty())
                        text[pick (text.size())] ^= static_cast<char> (1u << pick (8));
                    break;
                case 2: text.insert (pick (text.size() + 1), fragments[pick (std::size (fragments))]); break;
                case 3: text.insert (pick (text.size() + 1), 1, static_cast<char> (pick (256))); break;
                default: stated = static_cast<int64_t> (pick (text.size() + 16)); break;
            }
        auto bytes = wrapChunk (text, stated);
        if (pick (4) == 0) // cut the wrapping itself short
            bytes.setSize (pick (bytes.getSize() + 1));
        parsed += parseBlock (bytes) != nullptr;
    }
    EXPECT_GT (parsed, 0);
}
} // namespace
