/*
 * Checks the strip of five room knobs with their value readouts, its predelay-sync, mix-lock and
 * more chips, and its meter pair, all bound through a RoomBridge to a real processor. The strip
 * and the bridge both read time from the fixture's now, so meter fall-off moves only when a test
 * advances it. refresh takes the natural decay in seconds and brings chips, bindings and tooltips
 * in line with parameter and bridge state changed without a click. The tests set values directly,
 * call refresh, and then read labels, icons, tooltips and bound parameters.
 */
#include "GestureCounter.h"
#include "ShellFixture.h"
#include "../ui_kit/SyntheticMouse.h"

#include "qv/editor/KnobStrip.h"
#include "qv/editor/MeterPair.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomKnob.h"
#include "qv/editor/ValueReadout.h"

#include <cmath>
#include <memory>

using qv::room::ui::Icon;
using qv::room::ui::KnobStrip;
using shell_test::ShellFixture;

namespace
{
class KnobStripTest : public ShellFixture
{
protected:
    // The clock lambda returns the member now, so the strip sees each change a test makes to it.
    KnobStripTest() { strip = std::make_unique<KnobStrip> (bridge, [this] { return now; }); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameters().getParameter (id); }
    // Only a mouse-up is sent, because the chips toggle on release.
    void click (qv::room::ui::PillButton& b) { b.mouseUp (qv::test::mouseAt (b, { 5.0f, 5.0f })); }

    double now = 5000.0;
    qv::room::ui::RoomBridge bridge { processor, [this] { return now; } };
    std::unique_ptr<KnobStrip> strip;
};

TEST_F (KnobStripTest, KnobsReadoutsAndChipsSitAtTheirPlaces)
{
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 0, 1076, 100));
    const char* ids[] = { "decay_s", "predelay_ms", "early_late_db", "stereo_pct", "mix_pct" };
    // Knobs are 58 square and 172 apart, starting at x 81. Each readout is centred under its knob:
    // decay's centre, 81 + 29 = 110, equals 50 + 120 / 2. The wider predelay readout, 164 wide
    // from x 200, centres on 253 + 29 = 282.
    const juce::Rectangle<int> knobs[] = { { 81, 26, 58, 58 }, { 253, 26, 58, 58 }, { 425, 26, 58, 58 }, { 597, 26, 58, 58 }, { 769, 26, 58, 58 } };
    const juce::Rectangle<int> readouts[] = { { 50, 74, 120, 20 }, { 200, 74, 164, 20 }, { 394, 74, 120, 20 }, { 566, 74, 120, 20 }, { 738, 74, 120, 20 } };
    for (int i = 0; i < KnobStrip::kNumKnobs; ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (strip->knob (i).getBounds(), knobs[i]);
        EXPECT_EQ (strip->readout (i).getBounds(), readouts[i]);
        EXPECT_EQ (strip->knob (i).boundParameter(), &param (ids[i]));
        EXPECT_EQ (strip->readout (i).boundParameter(), &param (ids[i]));
    }
    EXPECT_EQ (strip->predelaySyncChip().getBounds(), juce::Rectangle<int> (324, 6, 30, 20));
    EXPECT_EQ (strip->mixLockChip().getBounds(), juce::Rectangle<int> (842, 7, 22, 20));
    EXPECT_EQ (strip->meterPair().getBounds(), juce::Rectangle<int> (941, 12, 44, 78));
    EXPECT_EQ (strip->moreChip().getBounds(), juce::Rectangle<int> (990, 40, 72, 20));
    EXPECT_EQ (strip->knob (4).getTooltip(), "Mix of dry and room sound: drag vertically, or Ctrl + click to reset to default.");
}

TEST_F (KnobStripTest, PredelaySyncRebindsTheKnobAndReadoutToTheNote)
{
    auto& chip = strip->predelaySyncChip();
    click (chip); // one gesture on "predelay_sync"; the chip's state change switches the knob
    EXPECT_EQ (strip->knob (1).boundParameter(), &param ("predelay_note"));
    EXPECT_EQ (strip->readout (1).boundParameter(), &param ("predelay_note"));
    // In sync mode the chip shows the note icon and no text. Out of sync mode it shows "ms" and no
    // icon.
    EXPECT_EQ (chip.label, "");
    EXPECT_EQ (chip.icon, Icon::note);
    EXPECT_EQ (chip.getDescription(), "On: Predelay follows the host tempo");
    EXPECT_TRUE (strip->knob (1).getTooltip().startsWith ("Predelay as a note at the host tempo: "));

    // Typed note names match blanks and case apart; an unknown name commits nothing.
    auto& readout = strip->readout (1);
    // Both spellings commit note index 4. Each starts from note 0, so a commit that did nothing
    // would fail the value check.
    for (const auto* typed : { "1/8T", "1 / 8 t" })
    {
        set ("predelay_note", 0.0f);
        EXPECT_TRUE (readout.commitText (typed)) << typed;
        EXPECT_EQ (value ("predelay_note"), 4.0f) << typed;
    }
    // commitText returns false for an unknown name, and the earlier 4 stays.
    EXPECT_FALSE (readout.commitText ("1/5"));
    EXPECT_EQ (value ("predelay_note"), 4.0f);

    // Undo (no gesture, no click) switches it back at the next refresh.
    set ("predelay_sync", 0.0f);
    // Setting the parameter involves no chip click, so the knob and readout are rebound here by
    // the refresh.
    strip->refresh (0.0);
    EXPECT_EQ (strip->knob (1).boundParameter(), &param ("predelay_ms"));
    EXPECT_EQ (chip.label, "ms");
    EXPECT_EQ (chip.icon, Icon::none);
    EXPECT_TRUE (strip->knob (1).getTooltip().startsWith ("Predelay, the gap before the room answers: "));
    // Outside sync mode the readout has no secondary line.
    EXPECT_EQ (readout.secondary, "");
}

TEST_F (KnobStripTest, TheHeardPredelayShowsItsCapAndTheTempoInUse)
{
    set ("predelay_sync", 1.0f);
    set ("predelay_note", 6.0f); // 1/8: 500 ms at 60 BPM, past the 250 ms stop
    struct Case
    {
        double bpm;
        bool reported;
        const char* secondary;
        const char* tip;
    };
    // The heard predelay is the note's length at the tempo in use, capped at 250 ms. A 1/8 note at
    // 127.5 BPM is 60000 / 127.5 / 2 ≈ 235 ms, and at 120 BPM it is exactly 250 ms, so neither
    // case says "max". When the host reports no tempo, the secondary line adds the rounded tempo
    // (127.5 becomes 128).
    const Case cases[] = {
        { 60.0, true, "250 ms max", "Double-click to type a note. Predelay stops at 250 ms; this note is longer at 60 BPM." },
         { 60.0, false, "250 ms max at 60 BPM",
          "Double-click to type a note. Predelay stops at 250 ms; this note is longer at 60 BPM."
          " No tempo from the host now: the note keeps its last tempo, 60 BPM." },
        { 127.5, true, "235 ms", "Double-click to type a note." },
        { 127.5, false, "235 ms at 128 BPM",
          "Double-click to type a note. No tempo from the host now: the note keeps its last tempo, 128 BPM." },
        { 120.0, false, "250 ms at 120 BPM", "Double-click to type a note. No tempo from the host yet: the note is timed at 120 BPM." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.secondary);
        // bpmInUse and tempoReported are written straight into the processor, and refresh reads
        // them.
        processor.bpmInUse = c.bpm;
        processor.tempoReported = c.reported;
        strip->refresh (0.0);
        EXPECT_EQ (strip->readout (1).secondary, c.secondary);
        EXPECT_EQ (strip->readout (1).getTooltip(), c.tip);
        // The readout's accessible description joins its shown value and its secondary line with a
        // comma.
        EXPECT_EQ (strip->readout (1).getDescription(), strip->readout (1).shownText + ", " + c.secondary);
    }
}

TEST_F (KnobStripTest, TheDecayKnobMarksTheNaturalDecayAndSaysWhenTheSettingIsBeyondIt)
{
    auto& decay = strip->knob (0);
    // Maps a decay in seconds to the parameter's 0-to-1 range, the position the dot should take on
    // the arc.
    const auto dotFor = [&] (double s) { return param ("decay_s").convertTo0to1 (static_cast<float> (s)); };
    struct Case
    {
        double natural;
        float decaySetting;
        const char* tip; // empty: the plain knob tip
    };
    // In these cases the tip shows the natural decay to two significant figures (0.84, 1.6, 1.0).
    // With a natural decay of 1.0 s, a setting of 2.6 s is called beyond natural and 2.4 s is not.
    // A NaN or negative natural decay hides the dot and restores the plain tip.
    const Case cases[] = {
        { 0.84, 0.8f, "Dot on the arc: natural decay for this room and surface (0.84 s)" },
        { 1.63, 0.8f, "Dot on the arc: natural decay for this room and surface (1.6 s)" },
        { 1.0, 2.6f, "Dot on the arc: natural decay for this room and surface (1.0 s) \xc2\xb7 this setting is beyond natural" },
        { 1.0, 2.4f, "Dot on the arc: natural decay for this room and surface (1.0 s)" },
        { std::nan (""), 2.4f, "" },
        { -1.0, 2.4f, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.natural);
        set ("decay_s", c.decaySetting);
        strip->refresh (c.natural);
        const bool known = std::isfinite (c.natural) && c.natural > 0.0;
        // naturalDot is -1 whenever the natural decay is unusable.
        EXPECT_NEAR (decay.naturalDot, known ? dotFor (c.natural) : -1.0f, 1e-5f);
        const juce::String tip = known ? juce::String (juce::CharPointer_UTF8 (c.tip))
                                       : "Decay, how long the room rings: drag vertically, or Ctrl + click to reset to default.";
        EXPECT_EQ (decay.getTooltip(), tip);
    }

    // A decay that no real surface could give this room is beyond natural whatever the dot.
    set ("decay_s", 8.0f);
    strip->refresh (5.0);
    EXPECT_TRUE (decay.getTooltip().endsWith ("beyond natural"));

    // Nothing changed: the tooltip is left alone.
    decay.setTooltip ("untouched");
    // A second refresh with the same setting and natural decay leaves the hand-set tooltip in
    // place, so refresh does not rewrite the tip when nothing it uses has changed.
    strip->refresh (5.0);
    EXPECT_EQ (decay.getTooltip(), "untouched");
}

TEST_F (KnobStripTest, TheMixLockHoldsMixAcrossPresetLoads)
{
    auto& chip = strip->mixLockChip();
    EXPECT_EQ (chip.icon, Icon::lockOpen);
    // The click turns on the bridge's mix lock, and the chip shows the closed lock, its on state
    // and the matching description.
    click (chip);
    EXPECT_TRUE (bridge.mixLock());
    EXPECT_EQ (chip.icon, Icon::lockClosed);
    EXPECT_TRUE (chip.on);
    EXPECT_EQ (chip.getDescription(), "On: presets keep the current Mix");

    // edit makes a full gesture, so 71 % is a user value the lock must keep. Loading every preset
    // in turn, each followed by a refresh, must leave Mix at 71 and the chip on.
    edit ("mix_pct", 71.0f);
    for (int preset = 0; preset < bridge.numPresets(); ++preset)
    {
        bridge.loadPreset (preset);
        strip->refresh (0.0);
        EXPECT_FLOAT_EQ (value ("mix_pct"), 71.0f) << preset;
        EXPECT_TRUE (chip.on);
    }

    // Set from elsewhere (a state load): the chip follows at the next refresh.
    bridge.setMixLock (false);
    // setMixLock does not touch the chip. The refresh reads the bridge and resets the icon and the
    // description.
    strip->refresh (0.0);
    EXPECT_EQ (chip.icon, Icon::lockOpen);
    EXPECT_EQ (chip.getDescription(), "Off");
}

TEST_F (KnobStripTest, TheMoreChipAsksItsOwnerOrTogglesItself)
{
    auto& more = strip->moreChip();
    // With no onMoreToggle set, the chip flips itself.
    click (more);
    EXPECT_TRUE (more.on);
    EXPECT_EQ (more.trailingIcon, Icon::chevronUp);
    EXPECT_EQ (more.getDescription(), "Expanded");

    std::vector<bool> asked;
    strip->onMoreToggle = [&] (bool open) { asked.push_back (open); };
    // Once an owner listens, a click only reports the state it wants (false here, since the chip
    // is open). The chip stays as it was until the owner calls setMoreOpen.
    click (more);
    EXPECT_EQ (asked, std::vector<bool> { false });
    EXPECT_TRUE (more.on); // the owner has not answered
    strip->setMoreOpen (false);
    EXPECT_EQ (more.trailingIcon, Icon::chevronDown);
    EXPECT_EQ (more.getDescription(), "Collapsed");
}

TEST_F (KnobStripTest, DraggingAKnobLightsItsReadoutAndDestroyingTheStripMidDragEndsTheGestureOnce)
{
    // Run under AddressSanitizer + UndefinedBehaviorSanitizer too: the drag's end, sent while
    // the knob is destroyed, must not reach the readout destroyed before it.
    auto& mix = param ("mix_pct");
    // GestureCounter counts begin and end calls on mix_pct. The 30 px upward drag must both light
    // the mix readout and raise the value.
    GestureCounter gestures (mix);
    qv::test::pressAndDragUp (strip->knob (4), 30.0f);
    EXPECT_TRUE (strip->readout (4).active);
    EXPECT_GT (value ("mix_pct"), 25.0f);
    // Destroying the strip while the drag is held must close the open gesture, giving exactly one
    // begin and one end overall.
    strip.reset();
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (KnobStripTest, MetersRunOnTheInjectedClock)
{
    // At now 5000 the input peaks at full scale (0 dB) and the output at 0.5 (about -6.02 dB).
    strip->setMeters (1.0f, 0.5f, false);
    now += 500.0;
    strip->setMeters (0.0f, 0.0f, false);
    // Half a second later, falling 20 dB per second, the input shows 0 - 10 = -10 dB and the
    // output -6.02 - 10 = -16.02 dB. The input's peak hold has not yet started to fall and stays
    // at 0 dB.
    EXPECT_NEAR (strip->meterPair().shownDb[0], -10.0f, 0.01f);
    EXPECT_NEAR (strip->meterPair().shownDb[1], -16.02f, 0.01f);
    EXPECT_NEAR (strip->meterPair().shownPeakDb[0], 0.0f, 1e-4f);
}
} // namespace
