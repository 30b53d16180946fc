/*
 * Tests readUserPreset, which reads a preset file against the small catalogue into a UserPreset
 * and returns a juce::Result whose error message is one of the preset_text sentences. validText
 * patches one substring of a known-good file, and readText writes that text to a fresh temporary
 * folder and reads it, so each case has its own file. The cases cover accepted and refused XML
 * constructs, entity references and UTF-8 sequences, the round trip through encodeUserPreset, file
 * size and kind, links, and deep nesting on a thread with a small stack.
 */
#include "SmallCatalogue.h"
#include "TempFolder.h"
#include "qv/plugin/PresetFiles.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace
{
using namespace qv::room;

// A valid file of the small catalogue in which `from` is replaced by `to`.
std::string validText (const std::string& from = {}, const std::string& to = {})
{
    // Seven PARAM lines for the catalogue's eight IDs ("bypass" is left out), and an escaped
    // ampersand in the name that must read back as a plain "&".
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                    "<QuorvaneRoomPreset version=\"1\" stateVersion=\"5\" name=\"Warm &amp; Wide\">\n"
                    "  <PARAM id=\"mix_pct\" value=\"30.0\"/>\n"
                    "  <PARAM id=\"post1_bypass\" value=\"1.0\"/>\n"
                    "  <PARAM id=\"post1_freq_hz\" value=\"1234.5\"/>\n"
                    "  <PARAM id=\"post1_slope_db\" value=\"18.0\"/>\n"
                    "  <PARAM id=\"predelay_note\" value=\"2.0\"/>\n"
                    "  <PARAM id=\"room_width_m\" value=\"7.5\"/>\n"
                    "  <PARAM id=\"surfaces\" value=\"3.0\"/>\n"
                    "</QuorvaneRoomPreset>\n";
    // Only the first occurrence is replaced; an absent pattern is reported as a failure so a
    // mistyped case cannot pass as the unchanged valid text.
    if (! from.empty())
    {
        const auto at = s.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        s.replace (at, from.size(), to);
    }
    return s;
}

juce::Result readText (const std::string& text, UserPreset& out)
{
    // The folder exists only for this call, so the file is gone once the result returns; out keeps
    // whatever the reader stored in it.
    TempFolder folder;
    const auto file = folder / "p.qvroompreset";
    file.replaceWithData (text.data(), text.size());
    return readUserPreset (file, smallCatalogue(), out);
}

TEST (PresetReader, ReadsItsOwnFormat)
{
    UserPreset out;
    ASSERT_TRUE (readText (validText(), out).wasOk());
    EXPECT_EQ (out.name, "Warm & Wide");
    // One value per PARAM line of the text.
    EXPECT_EQ (out.values.size(), 7u);
    EXPECT_FLOAT_EQ (out.values.at ("post1_freq_hz"), 1234.5f);
    // A catalogue ID that the file leaves out gets no entry at all, not its default value.
    EXPECT_EQ (out.values.count ("bypass"), 0u);
}

TEST (PresetReader, TextTable)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* sentence; // nullptr: read
    };
    // A null sentence means the read must succeed; otherwise the exact sentence is compared, so
    // each row also pins which check refused it. "name differs from the file" reads fine: the
    // stored name need not match the file name.
    const Case cases[] = {
        { "numeric references", validText ("value=\"30.0\"", "value=\"&#51;&#x30;\""), nullptr },
        { "no declaration", validText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""), nullptr },
        { "comment", validText ("\n\n<Q", "\n<!-- hi -->\n<Q"), preset_text::declarations },
        { "doctype", validText ("\n\n<Q", "\n<!DOCTYPE x>\n<Q"), preset_text::declarations },
        { "cdata", validText ("  <PARAM id=\"mix", "<![CDATA[x]]>  <PARAM id=\"mix"), preset_text::declarations },
        { "instruction in element", validText ("  <PARAM id=\"mix", "<?x?>t  <PARAM id=\"mix"), preset_text::declarations },
        { "second declaration", validText ("\n\n<Q", "<?xml version=\"1.0\"?><Q"), preset_text::declarations },
        { "unfinished hex reference", validText ("</QuorvaneRoomPreset>\n", "</QuorvaneRoomPreset>&#x"), preset_text::declarations },
        { "unknown entity", validText ("&amp;", "&nbsp;"), preset_text::declarations },
        { "upper-case entity", validText ("&amp;", "&AMP;"), preset_text::declarations },
        { "bare ampersand", validText ("&amp;", "& "), preset_text::declarations },
        { "reference to U+0000", validText ("&amp;", "&#0;"), preset_text::declarations },
        { "reference to a surrogate", validText ("&amp;", "&#xD800;"), preset_text::declarations },
        { "reference beyond U+10FFFF", validText ("&amp;", "&#x110000;"), preset_text::declarations },
        { "reference without digits", validText ("&amp;", "&#x;"), preset_text::declarations },
        { "zero byte", validText ("Wide", std::string ("Wi\0de", 5)), preset_text::notUtf8 },
        { "overlong", validText ("Wide", "Wi\xC1\xA4"), preset_text::notUtf8 },
        { "overlong three bytes", validText ("Wide", "Wi\xE0\x81\xA4"), preset_text::notUtf8 },
        { "surrogate", validText ("Wide", "Wi\xED\xA0\x80"), preset_text::notUtf8 },
        { "above U+10FFFF", validText ("Wide", "Wi\xF4\x90\x80\x80"), preset_text::notUtf8 },
        { "cut short", validText ("</QuorvaneRoomPreset>\n", "</QuorvaneRoomPreset>\xE2\x82"), preset_text::notUtf8 },
        { "stray continuation", validText ("Wide", "Wi\x80"), preset_text::notUtf8 },
        { "four-byte character", validText ("Wide", "Wi\xF0\x9F\x8E\xB5"), nullptr },
        { "no element", "<?xml version=\"1.0\"?>\n", preset_text::unreadable },
        { "not XML", "hello", preset_text::unreadable },
        { "nested 30 deep", validText ("</QuorvaneRoomPreset>\n", [] {
              // Thirty levels pass the parser, so this file is refused by decoding (badValues),
              // unlike the 20000-level file at the end, which is unreadable.
              std::string deep;
              for (int i = 0; i < 30; ++i)
                  deep = "<a>" + deep + "</a>";
              return deep + "</QuorvaneRoomPreset>\n";
          }()), preset_text::badValues }, // parsed, then refused by the decoder
        { "raw C0 control", validText ("Wide", "Wi\x01" "de"), preset_text::notUtf8 },
        { "raw vertical tab", validText ("value=\"30.0\"", "value=\"30.0\x0B\""), preset_text::notUtf8 },
        { "raw U+FFFE", validText ("Wide", "Wi\xEF\xBF\xBE"), preset_text::notUtf8 },
        { "raw U+FFFF", validText ("Wide", "Wi\xEF\xBF\xBF"), preset_text::notUtf8 },
        { "raw U+FFFD, DEL and a C1 control elsewhere", validText ("value=\"30.0\"", "value=\"30.0\" x=\"\xEF\xBF\xBD\x7F\xC2\x85\""), nullptr },
        { "base64 attribute claiming 2^64-1 bytes", validText ("version=\"1\"", "version=\"1\" base64:x=\"18446744073709551615.A\""), preset_text::unreadable },
        { "base64 value of a parameter", validText ("value=\"30.0\"", "base64:value=\"8.AAAAAAAAPkA\""), preset_text::unreadable },
        { "repeated attribute", validText ("value=\"30.0\"", "value=\"30.0\" value=\"90.0\""), preset_text::unreadable },
        { "repeated root attribute", validText ("version=\"1\"", "version=\"1\" version=\"1\""), preset_text::unreadable },
        { "65 attributes", validText ("version=\"1\"", [] {
              // version plus 64 more gives 65 attributes on the root, which the reader refuses as
              // unreadable.
              std::string a = "version=\"1\"";
              for (int i = 0; i < 64; ++i)
                  a += " a" + std::to_string (i) + "=\"\"";
              return a;
          }()), preset_text::unreadable },
        { "name differs from the file", validText ("Warm &amp; Wide", "Other"), nullptr },
        { "bad name", validText ("Warm &amp; Wide", "a/b"), preset_text::invalidName },
    };
    for (const auto& c : cases)
    {
        UserPreset out;
        const auto r = readText (c.text, out);
        // On an unexpected failure the reader's own sentence is printed, which shows which check
        // refused the text.
        if (c.sentence == nullptr)
            EXPECT_TRUE (r.wasOk()) << c.what << ": " << r.getErrorMessage();
        else
            EXPECT_EQ (r.getErrorMessage(), c.sentence) << c.what;
    }
}

// Whatever the reader accepts, the writer's form of it reads back to the same preset: the
// framework writes every character outside printable ASCII as a numeric reference, which
// the reader must then accept too.
TEST (PresetReader, WhatItAcceptsWritesBackReadably)
{
    // Code points around the edges the reader checks: controls, the borders of the surrogate
    // range, non-characters and the ends of the code space. Every C0 control is added below. Which
    // of them are accepted is not fixed here; only what is accepted must round-trip.
    std::vector<uint32_t> codePoints { 0x7F, 0x85, 0x9F, 0xA0, 0xD7FF, 0xE000, 0xFDD0, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x10FFFF };
    for (uint32_t c = 0x01; c < 0x20; ++c)
        codePoints.push_back (c);
    int accepted = 0;
    for (const auto c : codePoints)
    {
        const auto ch = juce::String::charToString (static_cast<juce::juce_wchar> (c)).toStdString();
        // Each character is tried in two places: inside the name, and in an extra attribute on a
        // PARAM.
        for (const auto& [from, to] : { std::pair<std::string, std::string> { "Wide", "Wi" + ch + "de" },
                                        { "value=\"30.0\"", "value=\"30.0\" note=\"" + ch + "\"" } })
        {
            UserPreset first;
            // Refused characters are skipped; the round trip is only required of accepted ones.
            if (readText (validText (from, to), first).failed())
                continue;
            ++accepted;
            // Re-encoding what was read and reading that text again tests the reader against the
            // framework writer's escaping in one pass.
            auto written = encodeUserPreset (first).createXml()->toString().toStdString();
            UserPreset again;
            const auto r = readText (written, again);
            ASSERT_TRUE (r.wasOk()) << std::hex << c << ": " << r.getErrorMessage() << "\n" << written;
            EXPECT_EQ (again.name, first.name) << std::hex << c;
            EXPECT_EQ (again.values, first.values) << std::hex << c;
        }
    }
    // Guards against a reader that refuses nearly everything, which would leave the round trip
    // checking almost nothing.
    EXPECT_GT (accepted, 10);
}

TEST (PresetReader, SizeAndKindOfFile)
{
    TempFolder folder;
    const auto file = folder / "p.qvroompreset";
    UserPreset out;

    // Pads the valid text with spaces to exactly size bytes; size must not be below the text's
    // length, or the unsigned difference wraps.
    auto atSize = [&] (size_t size)
    {
        auto text = validText();
        text.append (size - text.size(), ' ');
        file.replaceWithData (text.data(), text.size());
        return readUserPreset (file, smallCatalogue(), out);
    };
    // 65536 bytes is accepted and 65537 is badSize, so the limit is 64 KiB inclusive; the empty
    // file below is badSize as well.
    EXPECT_TRUE (atSize (65536).wasOk());
    EXPECT_EQ (atSize (65537).getErrorMessage(), preset_text::badSize);
    file.replaceWithText ("");
    EXPECT_EQ (readUserPreset (file, smallCatalogue(), out).getErrorMessage(), preset_text::badSize);
    // A path that does not exist and a directory both give notRegular, not badSize.
    EXPECT_EQ (readUserPreset (folder / "missing.qvroompreset", smallCatalogue(), out).getErrorMessage(),
               preset_text::notRegular);
    (folder / "dir.qvroompreset").createDirectory();
    EXPECT_EQ (readUserPreset (folder / "dir.qvroompreset", smallCatalogue(), out).getErrorMessage(), preset_text::notRegular);

    // A link to a valid file is read; out is untouched by failures.
    file.replaceWithData (validText().data(), validText().size());
    // The link points at the valid file, and reading through it must succeed like reading the file
    // itself.
    file.createSymbolicLink (folder / "link.qvroompreset", true);
    EXPECT_TRUE (readUserPreset (folder / "link.qvroompreset", smallCatalogue(), out).wasOk());
    EXPECT_EQ (out.name, "Warm & Wide");
}
} // namespace

// Host threads can have small stacks; a deeply nested file must be refused before the parser
// recurses into it.
TEST (PresetReader, DeepNestingIsRefusedOnASmallStack)
{
    // 20000 opening tags and no closers: on a 256 KiB stack a parser that recursed once per level
    // would overflow, so the file must be refused before parsing.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    const auto text = validText ("</QuorvaneRoomPreset>\n", deep + "</QuorvaneRoomPreset>\n");

    // Carries the text in and the sentence out through one struct, since a pthread start routine
    // takes and returns only void*.
    struct Job
    {
        const std::string* text;
        juce::String sentence;
    } job { &text, {} };

    pthread_attr_t attr;
    pthread_attr_init (&attr);
    pthread_attr_setstacksize (&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create needs.
    ASSERT_EQ (pthread_create (
                   &thread, &attr,
                   [] (void* p) -> void*
                   {
                       auto& j = *static_cast<Job*> (p);
                       UserPreset out;
                       j.sentence = readText (*j.text, out).getErrorMessage();
                       return nullptr;
                   },
                   &job),
               0);
    // Joining before job.sentence is read makes the thread's write visible and keeps job and text
    // alive while the thread runs.
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attr);
    // unreadable, not badValues as with 30 levels: this depth is refused before decoding.
    EXPECT_EQ (job.sentence, preset_text::unreadable);
}
