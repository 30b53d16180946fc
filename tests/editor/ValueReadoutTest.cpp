/*
 * Tests ValueReadout against the real RoomProcessor parameters of ShellFixture. It checks the
 * texts displayValue builds and how splitUnit divides a text into number and unit. It checks that
 * commitText turns typed text into one begin/end gesture pair or none, and the typed editor's life
 * through open, Escape, Return and a reopen that comes before the old editor's deferred deletion.
 * It also checks the accessible title and description and how wide a chip is drawn. A
 * GestureCounter on the bound parameter counts the gesture begins and ends a host would see.
 */
#include "GestureCounter.h"
#include "ShellFixture.h"

#include "qv/editor/ValueReadout.h"

#include <optional>

using qv::room::ui::ValueReadout;
using shell_test::ShellFixture;
using Style = ValueReadout::Style;

namespace
{
class ValueReadoutTest : public ShellFixture
{
protected:
    ValueReadoutTest() { readout.setBounds (0, 0, 120, 20); }
    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameters().getParameter (id); }

    ValueReadout readout { Style::knob };
};

TEST_F (ValueReadoutTest, TextsAndUnits)
{
    struct Case
    {
        const char* id;
        float value;
        const char* shown;  // displayValue
        const char* number; // splitUnit
        const char* unit;
    };
    // The low_decay_x readout ends in a non-ASCII sign after a space; splitUnit leaves it in the
    // number and returns an empty unit.
    const juce::String times = juce::String (juce::CharPointer_UTF8 ("1.25 \xc3\x97"));
    const Case cases[] = {
        { "decay_s", 1.5f, "1.5 s", "1.5", "s" },
        { "mix_pct", 40.0f, "40 %", "40", "%" },
        { "early_late_db", 0.0f, "0 dB", "0", "dB" },       // the centre keeps its unit
        { "early_late_db", -6.0f, "Early +6.0", "Early +6.0", "" }, // a side reads without one
        { "early_late_db", 4.5f, "Late +4.5", "Late +4.5", "" },
        { "low_decay_x", 1.25f, times.toRawUTF8(), times.toRawUTF8(), "" }, // the sign is no unit
    };
    // Each case sets the value, formats it and splits the result, e.g. decay_s at 1.5 shows "1.5
    // s" and splits into "1.5" and "s".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + juce::String (" ") + juce::String (c.value));
        set (c.id, c.value);
        const auto shown = qv::room::ui::displayValue (param (c.id));
        EXPECT_EQ (shown, juce::String (juce::CharPointer_UTF8 (c.shown)));
        const auto [number, unit] = ValueReadout::splitUnit (shown);
        EXPECT_EQ (number, juce::String (juce::CharPointer_UTF8 (c.number)));
        EXPECT_EQ (unit, c.unit);
    }
    struct Split
    {
        const char* text;
        const char* number;
        const char* unit;
    };
    // A trailing word splits off only after a number and only for the units these cases accept:
    // "12 kHz", "5 Hz" and "2 x" split, while " ms" (no number), "3 m" and "Off" come back whole
    // with an empty unit.
    for (const auto& s : { Split { "12 kHz", "12", "kHz" }, Split { " ms", " ms", "" }, Split { "3 m", "3 m", "" },
                           Split { "5 Hz", "5", "Hz" }, Split { "Off", "Off", "" }, Split { "2 x", "2", "x" } })
        EXPECT_EQ (ValueReadout::splitUnit (s.text), std::make_pair (juce::String (s.number), juce::String (s.unit))) << s.text;
}

TEST_F (ValueReadoutTest, TypedTextCommitsOneGestureOrNothing)
{
    struct Case
    {
        const char* id;
        const char* typed;
        bool commits;
        float expected; // the value afterwards
    };
    const Case cases[] = {
        { "mix_pct", "40", true, 40.0f },
        { "mix_pct", "  62 %  ", true, 62.0f },
        { "mix_pct", "250", true, 100.0f },      // the parameter's own conversion clamps
        { "mix_pct", "   ", false, 30.0f },
        { "mix_pct", "loud", false, 30.0f },     // letters alone: no usable number
        { "direct_db", "OFF", true, -60.0f },    // the bottom word, in another case
        { "direct_db", "none", false, -20.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.typed + "'");
        // mix_pct starts at 30 and direct_db at -20, which is why every case that does not commit
        // expects that starting value afterwards.
        set (c.id, juce::String (c.id) == "mix_pct" ? 30.0f : -20.0f);
        readout.bind (param (c.id));
        GestureCounter gestures (param (c.id));
        // Success commits inside exactly one begin/end pair and failure makes no gesture; either
        // way shownText must match displayValue for the parameter's value afterwards.
        EXPECT_EQ (readout.commitText (c.typed), c.commits);
        EXPECT_NEAR (value (c.id), c.expected, 0.01f);
        EXPECT_EQ (gestures.begins, c.commits ? 1 : 0);
        EXPECT_EQ (gestures.ends, gestures.begins);
        EXPECT_EQ (readout.shownText, qv::room::ui::displayValue (param (c.id)));
    }

    // A parser replaces the parameter's own; its result is clamped to the range, and no
    // result commits nothing.
    readout.bind (param ("mix_pct"));
    // The custom parser's 400 is clamped to mix_pct's top of 100; it returns nothing for "40", so
    // that text no longer commits even though the parameter's own parsing would accept it.
    readout.parser = [] (const juce::String& t) -> std::optional<float>
    {
        if (t == "lots")
            return 400.0f;
        return std::nullopt;
    };
    GestureCounter gestures (param ("mix_pct"));
    EXPECT_TRUE (readout.commitText ("lots"));
    EXPECT_FLOAT_EQ (value ("mix_pct"), 100.0f);
    EXPECT_FALSE (readout.commitText ("40"));
    // A single end means only the "lots" commit made a gesture.
    EXPECT_EQ (gestures.ends, 1);

    // An unbound readout has no parameter to write, so it neither commits text nor opens an
    // editor.
    ValueReadout unbound (Style::chip);
    EXPECT_FALSE (unbound.commitText ("40"));
    EXPECT_FALSE (unbound.open());
}

TEST_F (ValueReadoutTest, ReturnCommitsEscapeDiscardsAndReopeningRightAfterACloseKeepsTheNewEditor)
{
    readout.bind (param ("mix_pct"));
    GestureCounter gestures (param ("mix_pct"));
    ASSERT_TRUE (readout.open());
    EXPECT_FALSE (readout.open()); // already open
    auto* first = readout.typedEditor();
    ASSERT_NE (first, nullptr);
    // The editor opens holding the parameter's full text, unit included.
    EXPECT_EQ (first->getText(), "25 %"); // the parameter's full text

    first->setText ("55");
    // Escape closes the editor and discards "55" without starting a gesture.
    first->onEscapeKey();
    EXPECT_FALSE (readout.isEditorOpen());
    EXPECT_FALSE (first->isVisible());
    EXPECT_EQ (gestures.begins, 0);

    // Opened again before the deletion of the first editor arrives.
    ASSERT_TRUE (readout.open());
    // The 50 ms pump delivers the first editor's deferred deletion; the second, newer editor must
    // still be the open one afterwards.
    auto* second = readout.typedEditor();
    shell_test::pumpFor (50);
    EXPECT_TRUE (readout.isEditorOpen());
    EXPECT_EQ (readout.typedEditor(), second);
    EXPECT_TRUE (second->isVisible());

    second->setText ("55");
    // Return commits 55 as one gesture; the editor is removed later, so typedEditor becomes null
    // only once messages are pumped.
    second->onReturnKey();
    EXPECT_FLOAT_EQ (value ("mix_pct"), 55.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (shell_test::pumpUntil ([&] { return readout.typedEditor() == nullptr; }));
}

TEST_F (ValueReadoutTest, SecondaryTextJoinsTheAccessibleDescriptionAndChipsKeepTheirWidth)
{
    readout.bind (param ("predelay_ms"));
    // Without secondary text the description is the shown text alone; setSecondary appends its
    // text after ", ".
    EXPECT_EQ (readout.getDescription(), readout.shownText);
    readout.setSecondary ("125 ms");
    EXPECT_EQ (readout.getDescription(), readout.shownText + ", 125 ms");
    EXPECT_EQ (readout.getTitle(), "Predelay value");

    // A short value still gets a chip 58 points wide at the right end; a narrower component
    // draws the chip as wide as itself.
    for (const int width : { 120, 40 })
    {
        SCOPED_TRACE (width);
        ValueReadout chip (Style::chip);
        chip.setBounds (0, 0, width, 24);
        chip.bind (param ("mix_pct"));
        const juce::Image image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
        // The snapshot is left transparent where nothing is drawn, so the first pixel with alpha
        // on row 12 marks the chip's left edge: 120 - 58 = 62 at width 120, clamped to 0 at width
        // 40.
        int firstInk = width;
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, 12).getAlpha() > 0)
            {
                firstInk = x;
                break;
            }
        EXPECT_EQ (firstInk, std::max (width - 58, 0));
    }
}
} // namespace
