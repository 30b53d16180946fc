/*
 * Tests the processor's saved state: chunks are written as XML text and wrapped by wrapChunk,
 * loaded through setStateInformation, then checked through parameter values, the UI state and the
 * undo history. The StateChunk fixture adds save and load helpers, a chunk builder and dirty,
 * which sets off-default values, UI state and an undo step. Two checks follow a load:
 * expectDefaults for a full reset and expectValidState for finite values within their ranges. The
 * tests cover round trips, version migrations of positions, predelay notes and room-tone EQ bands,
 * and damaged or hostile chunks, which must either reset to defaults or load with every value
 * checked. LogCapture records the framework log so that the migration note can be matched.
 */
#include "../plugin_core/ChunkBytes.h"
#include "ProcessorFixture.h"
#include "qv/plugin/ProcessorTables.h"
#include "qv/plugin/RoomParameters.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace qv::room;

// Collects what goes to the framework's log while it lives.
struct LogCapture final : juce::Logger
{
    // Installs itself as the framework's current logger. The destructor installs none rather than
    // restoring an earlier logger, so when two captures nest, none is left installed once the
    // inner one ends.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    // One entry per logMessage call, in order; tests check that it is empty or holds exactly the
    // expected note.
    juce::StringArray lines;
};

// Opens depth elements and closes none; for example, nested (2) is "<a><a>". One test feeds 100000
// of them and expects a reset to defaults.
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

class StateChunk : public ProcessorFixture
{
protected:
    // The chunk exactly as a host receives it from getStateInformation.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock out;
        processor.getStateInformation (out);
        return out;
    }

    // The size is narrowed to int because setStateInformation takes an int length.
    void load (const juce::MemoryBlock& b) { processor.setStateInformation (b.getData(), static_cast<int> (b.getSize())); }

    // A chunk of the given version holding these PARAM rows and an optional UI element.
    static juce::MemoryBlock chunk (int version, std::initializer_list<std::pair<const char*, const char*>> params,
                                    const std::string& ui = {})
    {
        // Each row becomes a PARAM element with id and value attributes; chunk (4, { { "mix_pct",
        // "40" } }) gives a root with version "4" around one such PARAM. Values go in as raw text,
        // so tests can pass text that is not a number. Any ui text follows PARAMETERS inside the
        // root.
        std::string text = "<QuorvaneRoom version=\"" + std::to_string (version) + "\"><PARAMETERS>";
        for (const auto& [id, v] : params)
            text += std::string ("<PARAM id=\"") + id + "\" value=\"" + v + "\"/>";
        return wrapChunk (text + "</PARAMETERS>" + ui + "</QuorvaneRoom>");
    }

    // One undo step, some UI state and values off their defaults, to see a load replace them.
    void dirty()
    {
        // A full begin, set and end gesture records the undo step that expectDefaults later
        // requires to be gone.
        auto* p = state.getParameter ("decay_s");
        p->beginChangeGesture();
        p->setValueNotifyingHost (0.9f);
        p->endChangeGesture();
        // The fields are mix lock, source lock, preset index, level range in dB and user preset.
        // All five differ from what expectDefaults checks for: false, false, 0, 12 and none.
        processor.setUiState ({ true, true, -1, 30.0f, std::make_shared<const UserPreset> (UserPreset { "Old", {} }) });
        ASSERT_TRUE (processor.canUndoEdit());
    }

    void expectDefaults()
    {
        // Qualified with juce::AudioProcessor because the processor's own getParameters returns
        // the parameter state, as the round-trip test uses it. Values are compared on the
        // normalised 0 to 1 scale, within 1e-6.
        for (auto* p : processor.juce::AudioProcessor::getParameters())
            EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f) << p->getName (64);
        const auto ui = processor.uiState();
        EXPECT_FALSE (ui.mixLock);
        EXPECT_FALSE (ui.sourceLock);
        EXPECT_EQ (ui.presetIndex, 0);
        EXPECT_EQ (ui.levelRangeDb, 12.0f);
        EXPECT_EQ (ui.preset, nullptr);
        // An empty undo history is part of a reset: a load never leaves an edit to undo.
        EXPECT_FALSE (processor.canUndoEdit());
    }

    void expectValidState()
    {
        // Normalised values must be finite and lie within 0 to 1; the next loop checks the real
        // values through the fixture's value helper.
        for (auto* p : processor.juce::AudioProcessor::getParameters())
        {
            const float v = p->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << p->getName (64) << " " << v;
        }
        for (const auto& id : parameterIds())
            ASSERT_TRUE (std::isfinite (value (id))) << id;
        const auto ui = processor.uiState();
        // -1 is the index that goes with a user preset and 0 to 11 are factory indices, so 11 is
        // the cap later tests expect for stored values of 20 or more.
        ASSERT_TRUE (ui.presetIndex >= -1 && ui.presetIndex <= 11);
        ASSERT_TRUE (std::isfinite (ui.levelRangeDb) && ui.levelRangeDb > 0.0f);
        ASSERT_TRUE (ui.preset == nullptr || ui.presetIndex == -1);
    }

    // Counts the value tree's direct children whose id property equals id. Each comparison adds 1
    // or 0, so duplicates show as counts above one.
    int childrenWithId (const juce::String& id)
    {
        int n = 0;
        for (const auto& c : state.state)
            n += c.getProperty ("id").toString() == id;
        return n;
    }
};

TEST_F (StateChunk, RoundTripsEveryValueTheLocksAndTheUserPreset)
{
    const auto& params = processor.juce::AudioProcessor::getParameters();
    ASSERT_EQ (params.size(), kNumParameters);
    // Steps of 0.131 wrapped into 0 to 1 give each parameter its own value. Index 0 gets 0.37,
    // index 1 gets 0.501, and index 5 gets 0.37 + 0.655 = 1.025, which wraps to 0.025.
    for (int i = 0; i < params.size(); ++i) // a different legal value for each parameter
        params[i]->setValueNotifyingHost (std::fmod (0.37f + 0.131f * static_cast<float> (i), 1.0f));
    UserPreset mine { "My Room", {} }; // a preset holds every parameter but bypass
    // The preset stores real values, not normalised ones, at each parameter's default. mix_pct is
    // then set to 40, so the preset is not merely the defaults.
    for (auto* p : params)
        if (auto* r = static_cast<juce::RangedAudioParameter*> (p); r->getParameterID() != "bypass")
            mine.values[r->getParameterID()] = r->convertFrom0to1 (r->getDefaultValue());
    mine.values["mix_pct"] = 40.0f;
    processor.setUiState ({ true, true, -1, 36.5f, std::make_shared<const UserPreset> (mine) });
    const auto bytes = save();
    // The chunk's first four bytes, read little-endian, must equal the format's magic number.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes.getData()), 0x21324356u);

    // A second processor with an undo step of its own shows that a load replaces earlier edits
    // rather than merging with them.
    RoomProcessor other;
    auto* edit = other.getParameters().getParameter ("mix_pct");
    edit->beginChangeGesture();
    edit->setValueNotifyingHost (0.9f);
    edit->endChangeGesture();
    other.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    const auto& restored = other.juce::AudioProcessor::getParameters();
    // Real values are compared exactly through each parameter's own range, so a save that rounded
    // or snapped differently fails here.
    const auto real = [] (juce::AudioProcessorParameter* p)
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (p);
        return ranged->convertFrom0to1 (ranged->getValue());
    };
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (real (restored[i]), real (params[i])) << params[i]->getName (64);
    const auto ui = other.uiState();
    EXPECT_TRUE (ui.mixLock);
    EXPECT_TRUE (ui.sourceLock);
    EXPECT_EQ (ui.presetIndex, -1);
    EXPECT_EQ (ui.levelRangeDb, 36.5f);
    ASSERT_NE (ui.preset, nullptr);
    EXPECT_EQ (ui.preset->name, "My Room");
    EXPECT_EQ (ui.preset->values, mine.values);
    EXPECT_EQ (other.currentPresetName(), "My Room");
    EXPECT_FALSE (other.canUndoEdit()); // undo never crosses a state load

    // A factory index saves no preset.
    processor.setUiState ({ false, false, 7, 12.0f, nullptr });
    other.setStateInformation (save().getData(), static_cast<int> (save().getSize()));
    // Index 7 comes back with no preset attached.
    EXPECT_EQ (other.uiState().presetIndex, 7);
    EXPECT_EQ (other.uiState().preset, nullptr);
}

// A host may leave a switch at a raw value in between (0.886 counts as on, 0.2 as off); after a
// restore every parameter reports exactly what the session holds, also a switch whose state the
// restore does not change.
TEST_F (StateChunk, EveryParameterReportsTheStoredValueAfterARestore)
{
    // A chunk from the untouched processor; loading it must return every parameter to its default,
    // whatever raw value the parameter held.
    const auto defaults = save();
    struct Raw
    {
        juce::String id;
        float value;
    };
    // Each switch appears once with a raw value read as on and once as off, so it is tried both
    // against and along its default.
    const Raw raws[] = { { postEqBandId (1, "on"), 0.886f },     { postEqBandId (1, "on"), 0.2f },
                         { postEqBandId (4, "bypass"), 0.886f }, { postEqBandId (4, "bypass"), 0.2f },
                         { "predelay_sync", 0.886f },            { "predelay_sync", 0.2f } };
    int unchanged = 0;
    for (const auto& raw : raws)
    {
        SCOPED_TRACE (raw.id + " " + juce::String (raw.value));
        auto* p = state.getParameter (raw.id);
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (raw.value);
        // The raw value is held as set, not snapped, so the load has an in-between value to
        // replace.
        ASSERT_EQ (p->getValue(), raw.value);
        // Adds 1 when the raw value is on the same side of 0.5 as the default. 0.886 and 0.2 lie
        // on opposite sides, so exactly one of each pair counts: three in all, whatever the
        // defaults are.
        unchanged += (raw.value >= 0.5f) == (p->getDefaultValue() >= 0.5f);
        // Even where the switch's on or off state would not change, the load must store the exact
        // default.
        load (defaults);
        for (auto* q : processor.juce::AudioProcessor::getParameters())
            EXPECT_NEAR (q->getValue(), q->getDefaultValue(), 1e-6f) << q->getName (64);
    }
    EXPECT_EQ (unchanged, 3); // each switch once where the restore leaves its state as it was
}

TEST_F (StateChunk, VersionTwoPositionsBecomeMetres)
{
    // In version 2, positions are fractions of the room. The expected metres keep a 0.3 m margin
    // from each wall. x is centred: 0.5 of 6 m gives 0, and 1 gives 6 / 2 − 0.3 = 2.7. y runs from
    // the far wall: 0 gives 10 − 0.3 = 9.7, and 1 gives 0.3. Height uses 3 m: 1 gives 2.7, and 0
    // gives 0.3.
    load (chunk (2, { { "room_width_m", "6" }, { "room_depth_m", "10" }, { "source_x", "0.5" }, { "source_y", "0" },
                      { "source_z", "1" }, { "listener_x", "1" }, { "listener_y", "1" }, { "listener_z", "0" } }));
    EXPECT_NEAR (value ("source_x_m"), 0.0f, 1e-6f);
    EXPECT_NEAR (value ("source_y_m"), 10.0f - 0.3f, 1e-5f);
    EXPECT_NEAR (value ("source_height_m"), 2.7f, 1e-5f); // height missing: 3 m
    EXPECT_NEAR (value ("listener_x_m"), 2.7f, 1e-5f);
    EXPECT_NEAR (value ("listener_y_m"), 0.3f, 1e-5f);
    EXPECT_NEAR (value ("listener_height_m"), 0.3f, 1e-5f);
    EXPECT_EQ (childrenWithId ("source_x_m"), 1); // the old child took the new ID
    EXPECT_EQ (childrenWithId ("source_x"), 0);

    // From version 3 on, positions are metres already.
    load (chunk (3, { { "source_x_m", "0.5" } }));
    EXPECT_NEAR (value ("source_x_m"), 0.5f, 1e-6f);
}

TEST_F (StateChunk, VersionFourPredelayNotesGainTheNewFirstChoice)
{
    // Whole stored notes move up one and are limited to 0 to 6: 2 → 3, 0 → 1, −1 → 0, −7 → 0, 5 →
    // 6, 9 → 6. The halves 2.5 and 3.5 land on 3 and 5.
    for (auto [stored, loaded] : { std::pair { "2", 3.0f }, { "0", 1.0f }, { "-1", 0.0f }, { "-7", 0.0f }, { "5", 6.0f },
                                   { "9", 6.0f }, { "2.5", 3.0f }, { "3.5", 5.0f } })
    {
        load (chunk (4, { { "predelay_note", stored } }));
        EXPECT_EQ (value ("predelay_note"), loaded) << stored;
    }
    // Version 5 already holds the new order, so 2 stays 2.
    load (chunk (5, { { "predelay_note", "2" } }));
    EXPECT_EQ (value ("predelay_note"), 2.0f);
    load (chunk (7, { { "predelay_note", "2" } })); // newer versions load as they are
    EXPECT_EQ (value ("predelay_note"), 2.0f);
}

// Builds chunks whose bands 1 to 3 carry the room-tone values from kRoomToneBands, to check how
// older states have those bands migrated.
class RoomToneMigration : public StateChunk
{
protected:
    // Bands 1 to 3 holding exactly the room tone, optionally with one value changed.
    juce::MemoryBlock roomToneChunk (int version, const char* changedId = nullptr, const char* changedValue = nullptr)
    {
        std::string text = "<QuorvaneRoom version=\"" + std::to_string (version) + "\"><PARAMETERS>";
        for (int b = 1; b <= 3; ++b)
        {
            // kRoomToneBands is indexed from 0, while bands count from 1.
            const auto& row = kRoomToneBands[static_cast<size_t> (b - 1)];
            // On, slope 12 and bypass 0 are fixed for every band; type, frequency, gain and Q come
            // from the table row.
            const std::pair<const char*, double> fields[] = { { "on", 1 },        { "type", row.type }, { "freq_hz", row.freqHz },
                                                              { "gain_db", row.gainDb }, { "q", row.q },       { "slope_db", 12 },
                                                              { "bypass", 0 } };
            for (const auto& [field, v] : fields)
            {
                const auto id = postEqBandId (b, field);
                // Only the field whose full ID matches changedId takes the replacement text. The
                // others are written through juce::String's conversion of the double.
                const auto text_v = changedId != nullptr && id == changedId ? juce::String (changedValue) : juce::String (v);
                text += "<PARAM id=\"" + id.toStdString() + "\" value=\"" + text_v.toStdString() + "\"/>";
            }
        }
        return wrapChunk (text + "</PARAMETERS></QuorvaneRoom>");
    }

    // Type, on, slope and bypass must match exactly. Frequency and Q may differ by 1e-5 and 1e-4
    // of their value, gain by 1e-4 dB.
    void expectBand (int b, float on, float type, float freq, float gain, float q)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ (value (postEqBandId (b, "on")), on);
        EXPECT_EQ (value (postEqBandId (b, "type")), type);
        EXPECT_NEAR (value (postEqBandId (b, "freq_hz")), freq, freq * 1e-5f);
        EXPECT_NEAR (value (postEqBandId (b, "gain_db")), gain, 1e-4f);
        EXPECT_NEAR (value (postEqBandId (b, "q")), q, q * 1e-4f);
        EXPECT_EQ (value (postEqBandId (b, "slope_db")), 12.0f);
        EXPECT_EQ (value (postEqBandId (b, "bypass")), 0.0f);
    }

    // The exact line an edited older state writes to the log; it is matched verbatim, so a change
    // to the logged wording must be made here too.
    const juce::String note = "VE Dezi: an older session's EQ bands 1-3 were edited, so they load unchanged; "
                              "the room's tone now also sounds ahead of the EQ (D84).";
};

TEST_F (RoomToneMigration, UntouchedRoomToneBandsBecomeNeutral)
{
    LogCapture log;
    // Version 4 with the room tone exactly as the table holds it: bands 1 to 3 become the neutral
    // band (off, type 0, 1000 Hz, 0 dB, Q 0.7071), and nothing is logged.
    load (roomToneChunk (4));
    for (int b = 1; b <= 3; ++b)
        expectBand (b, 0.0f, 0.0f, 1000.0f, 0.0f, 0.7071f);
    EXPECT_TRUE (log.lines.isEmpty());

    // Within the tolerances they still count as untouched.
    load (roomToneChunk (4, "post1_freq_hz", "139.11"));
    expectBand (1, 0.0f, 0.0f, 1000.0f, 0.0f, 0.7071f);
}

TEST_F (RoomToneMigration, EditedBandsLoadUnchangedWithOneLogLine)
{
    LogCapture log;
    // One changed field, band 2's gain, keeps all three bands as stored, not only the edited one,
    // and logs the note once.
    load (roomToneChunk (4, "post2_gain_db", "-2.0"));
    expectBand (1, 1.0f, 3.0f, 139.1f, 0.0f, 0.685f);
    expectBand (2, 1.0f, 0.0f, 327.1f, -2.0f, 1.087f);
    expectBand (3, 1.0f, 2.0f, 7575.3f, -3.14f, 0.71f);
    ASSERT_EQ (log.lines.size(), 1);
    EXPECT_EQ (log.lines[0], note);
}

TEST_F (RoomToneMigration, OnlyOlderStatesWithBandsAreTouched)
{
    LogCapture log;
    // With no band values in the chunk there is no room tone to detect, so the bands keep their
    // defaults and no note is written.
    load (chunk (4, { { "mix_pct", "40" } })); // no band 1 to 3 values: defaults, no note
    expectBand (1, 0.0f, 0.0f, 1000.0f, 0.0f, 0.7071f);
    // The same room-tone values stay as loaded when the version is 5.
    load (roomToneChunk (5)); // current states keep them
    expectBand (1, 1.0f, 3.0f, 139.1f, 0.0f, 0.685f);
    EXPECT_TRUE (log.lines.isEmpty());
}

TEST_F (StateChunk, AnythingElseResetsToTheDefaults)
{
    // Clearing byte 1 spoils the leading magic number while the XML after it stays intact, so only
    // the wrapping is wrong.
    auto wrongMagic = chunk (5, { { "mix_pct", "40" } });
    static_cast<char*> (wrongMagic.getData())[1] = 0;
    // Each row is a chunk that must not load: broken wrapping, a wrong root, a bad or missing
    // version, no PARAMETERS element, malformed XML, a stated length past the data, the parameter
    // tree without its root, or nesting 100000 deep.
    const std::pair<const char*, juce::MemoryBlock> rows[] = {
        { "empty", {} },
        { "random bytes", juce::MemoryBlock ("\x13\x99\x00\x7f garbage that is no chunk at all", 40) },
        { "wrong magic", wrongMagic },
        { "another root", wrapChunk ("<Other version=\"5\"><PARAMETERS/></Other>") },
        { "no version", wrapChunk ("<QuorvaneRoom><PARAMETERS/></QuorvaneRoom>") },
        { "version 0", wrapChunk ("<QuorvaneRoom version=\"0\"><PARAMETERS/></QuorvaneRoom>") },
        { "version -3", wrapChunk ("<QuorvaneRoom version=\"-3\"><PARAMETERS/></QuorvaneRoom>") },
        { "version not a number", wrapChunk ("<QuorvaneRoom version=\"five\"><PARAMETERS/></QuorvaneRoom>") },
        { "no parameters", wrapChunk ("<QuorvaneRoom version=\"5\"><UI/></QuorvaneRoom>") },
        { "a processing instruction the parser hangs on", wrapChunk ("<QuorvaneRoom version=\"5\"><?p?>x</QuorvaneRoom>") },
        { "truncated UTF-8", wrapChunk ("<QuorvaneRoom version=\"5\"><PARAMETERS/>\xE2\x82") },
        { "unfinished reference", wrapChunk ("<QuorvaneRoom version=\"5\"><PARAMETERS/><UI a=\"&#x") },
        { "length beyond the data", wrapChunk ("<QuorvaneRoom version=\"5\"><PARAMETERS/></QuorvaneRoom>", 1000) },
        { "the bare parameter tree", wrapChunk ("<PARAMETERS><PARAM id=\"mix_pct\" value=\"40\"/></PARAMETERS>") },
        { "elements nested deep enough to overflow the stack", wrapChunk (nested (100000)) },
    };
    for (const auto& [why, bytes] : rows)
    {
        SCOPED_TRACE (why);
        // Dirtying before each row shows that the reset comes from this load, not from the
        // previous row.
        dirty();
        load (bytes);
        expectDefaults();
    }
    dirty();
    // A null pointer with size 0 resets like any other unusable chunk.
    processor.setStateInformation (nullptr, 0);
    expectDefaults();
}

TEST_F (StateChunk, MissingAndBrokenValuesTakeDefaultsOrTheirRange)
{
    // Decay at 3 s and bypass on must not survive the load, because missing parameters take their
    // defaults.
    set ("decay_s", 3.0f);
    set ("bypass", 1.0f);
    // Non-numbers take the default: stereo gets 100, while its range ends at 150, as the next test
    // shows. Infinities and 1e300 take the nearest range end: width 20, depth 2, output 12.
    // surfaces 99 takes its top of 3, and unknown_id is ignored.
    load (chunk (5, { { "mix_pct", "40" }, { "stereo_pct", "nan" }, { "room_width_m", "1e999" },
                      { "room_depth_m", "-inf" }, { "output_db", "1e300" }, { "direct_db", "abc" },
                      { "unknown_id", "3" }, { "surfaces", "99" } }));
    EXPECT_NEAR (value ("mix_pct"), 40.0f, 1e-5f);
    EXPECT_NEAR (value ("decay_s"), 0.8f, 1e-6f); // missing: default, not the value before
    EXPECT_EQ (value ("bypass"), 0.0f);
    EXPECT_EQ (value ("stereo_pct"), 100.0f);
    EXPECT_EQ (value ("room_width_m"), 20.0f);
    EXPECT_EQ (value ("room_depth_m"), 2.0f);
    EXPECT_EQ (value ("output_db"), 12.0f);
    EXPECT_EQ (value ("direct_db"), -60.0f); // not a number: the default
    EXPECT_EQ (value ("surfaces"), 3.0f);
    expectValidState();

    // The UI element: missing attributes take defaults, stored ones are limited.
    load (chunk (5, {}, "<UI preset_index=\"20\" level_range_db=\"0\"/>"));
    EXPECT_EQ (processor.uiState().presetIndex, 11);
    EXPECT_EQ (processor.uiState().levelRangeDb, 12.0f);
    EXPECT_FALSE (processor.uiState().mixLock);
    // A preset index too large for an int still ends at 11, and an infinite level range takes the
    // default 12.
    load (chunk (5, {}, "<UI mix_lock=\"1\" preset_index=\"99999999999999999999\" level_range_db=\"inf\"/>"));
    EXPECT_TRUE (processor.uiState().mixLock);
    EXPECT_EQ (processor.uiState().presetIndex, 11);
    EXPECT_EQ (processor.uiState().levelRangeDb, 12.0f);
    // A preset element holding only version and name yields no preset, so the index stays -1 with
    // none attached and the name reads Custom.
    load (chunk (5, {}, "<UI preset_index=\"-1\"><QuorvaneRoomPreset version=\"1\" name=\"x\"/></UI>"));
    EXPECT_EQ (processor.uiState().presetIndex, -1);
    EXPECT_EQ (processor.uiState().preset, nullptr); // does not decode
    EXPECT_EQ (processor.currentPresetName(), "Custom");
    // Without a UI element, the preset index is the default 0.
    load (chunk (5, {}));
    EXPECT_EQ (processor.uiState().presetIndex, 0);
}

// Chunks that the framework's value tree would misread. Each must load as a damaged chunk
// does (the defaults) or with every value checked, and what loads must save and load again
// unchanged.
TEST_F (StateChunk, HostileChunksLoadCheckedOrAsDefaults)
{
    // Nothing reads these lines; the capture only takes in whatever the loads log.
    LogCapture quiet;
    // The saved block without its first 8 bytes and its last byte, so a search sees only the text
    // after the header.
    const auto saved = [&] { const auto b = save(); return std::string (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9); };

    // A child that is not a PARAM but carries a parameter's ID: the framework would bind it
    // unchecked and the mix would turn NaN.
    load (wrapChunk ("<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\"40\"/>"
                     "<X id=\"mix_pct\" value=\"nan\"/><X id=\"decay_s\" value=\"1e999\"/></PARAMETERS></QuorvaneRoom>"));
    EXPECT_NEAR (value ("mix_pct"), 40.0f, 1e-5f);
    EXPECT_NEAR (value ("decay_s"), 0.8f, 1e-6f);
    // The stray X elements are dropped rather than carried into the next save.
    EXPECT_EQ (saved().find ("<X"), std::string::npos);
    expectValidState();

    // Huge exponents: the framework's reader gives 1 and 0, the range end is meant.
    load (chunk (5, { { "mix_pct", "1e4294967296" }, { "stereo_pct", "1e2147483648" }, { "output_db", "-1e2147483648" } },
                 "<UI level_range_db=\"1e4294967296\"/>"));
    // Mix lands on its top of 100, stereo on 150 and output on its start of −24, while the level
    // range takes its default 12.
    EXPECT_EQ (value ("mix_pct"), 100.0f);
    EXPECT_EQ (value ("stereo_pct"), 150.0f);
    EXPECT_EQ (value ("output_db"), -24.0f) << "the output level's range start";
    EXPECT_EQ (processor.uiState().levelRangeDb, 12.0f);

    // Damaged: a repeated attribute (the value tree reads the first, the writer keeps the
    // last), base64 attributes (decoded into a block of any claimed size), characters XML
    // cannot hold raw (written back as references the reader refuses).
    const std::pair<const char*, std::string> damaged[] = {
        { "repeated value", "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\"40\" value=\"90\"/></PARAMETERS></QuorvaneRoom>" },
        { "base64 claiming 2^64-1 bytes", "<QuorvaneRoom version=\"5\"><PARAMETERS/><UI base64:x=\"18446744073709551615.A\"/></QuorvaneRoom>" },
        { "base64 claiming 300 MB", "<QuorvaneRoom version=\"5\"><PARAMETERS base64:blob=\"300000000.\"/></QuorvaneRoom>" },
        { "base64 parameter value", "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" base64:value=\"8.AAAAAAAAREA\"/></PARAMETERS></QuorvaneRoom>" },
        { "raw control character", "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"x\" value=\"\x01\"/></PARAMETERS></QuorvaneRoom>" },
        { "raw U+FFFE in the user preset's name",
          "<QuorvaneRoom version=\"5\"><PARAMETERS/><UI preset_index=\"-1\"><QuorvaneRoomPreset version=\"1\" stateVersion=\"5\" name=\"A\xEF\xBF\xBE\"/></UI></QuorvaneRoom>" },
    };
    for (const auto& [why, text] : damaged)
    {
        SCOPED_TRACE (why);
        dirty();
        load (wrapChunk (text));
        expectDefaults();
        // The next save must stay under 20000 bytes, so a claimed base64 size never grows the
        // saved state.
        EXPECT_LT (save().getSize(), 20000u);
    }
}

// Whatever a chunk loads as, saving and loading it again changes nothing.
TEST_F (StateChunk, WhatLoadsSavesAndLoadsTheSame)
{
    LogCapture quiet;
    // These cover padded and signed numbers, a fractional choice, control and non-character bytes
    // in an unknown row, a fractional negative preset index, an underflowing level range, and
    // version 2 values at infinity.
    const std::string texts[] = {
        "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\" +4e1 \"/><PARAM id=\"surfaces\" value=\"2.6\"/>"
        "<PARAM id=\"later\" value=\"\xC2\x85\x7F\xEF\xBF\xBD\" note=\"&#9;&#x10FFFF;\"/></PARAMETERS>"
        "<UI mix_lock=\"true\" preset_index=\"-1.9\" level_range_db=\"1e-400\"/></QuorvaneRoom>",
        "<QuorvaneRoom version=\"2\"><PARAMETERS><PARAM id=\"source_x\" value=\"1e400\"/><PARAM id=\"room_width_m\" value=\"-inf\"/>"
        "<PARAM id=\"predelay_note\" value=\"-1e2147483648\"/></PARAMETERS></QuorvaneRoom>",
        // Damaged, so the defaults: the framework would read 40, write 90 and write the raw
        // control character as a reference that no load accepts.
        "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\"40\" value=\"90\"/></PARAMETERS></QuorvaneRoom>",
        "<QuorvaneRoom version=\"5\"><PARAMETERS><PARAM id=\"mix_pct\" value=\"40\" note=\"\x01\"/></PARAMETERS></QuorvaneRoom>",
    };
    for (const auto& text : texts)
    {
        // The first load may change the text. After it, save and load must be a fixed point,
        // judged by captured parameter values, the UI state and the saved bytes.
        load (wrapChunk (text));
        expectValidState();
        const auto first = save();
        const auto before = processor.captureEdit();
        const auto ui = processor.uiState();
        load (first);
        const auto after = processor.captureEdit();
        EXPECT_EQ (before.values, after.values);
        EXPECT_EQ (processor.uiState().mixLock, ui.mixLock);
        EXPECT_EQ (processor.uiState().presetIndex, ui.presetIndex);
        EXPECT_EQ (processor.uiState().levelRangeDb, ui.levelRangeDb);
        EXPECT_EQ (save(), first);
    }
}

// The control snapshot is the last guard before the engine: a value that is not finite,
// however it got there, reads as the parameter's default.
TEST_F (StateChunk, NonFiniteRawValuesReachTheEngineAsDefaults)
{
    const auto atDefaults = processor.currentControls();
    const auto bandsAtDefaults = processor.postEqBands();
    // Stores NaN straight into each parameter's raw atomic, without going through the parameter
    // objects.
    for (const auto* p : processor.juce::AudioProcessor::getParameters())
        state.getRawParameterValue (static_cast<const juce::RangedAudioParameter*> (p)->getParameterID())
            ->store (std::numeric_limits<float>::quiet_NaN());
    const auto c = processor.currentControls();
    // The design controls are compared as a whole, the output controls field by field.
    EXPECT_TRUE (c.design == atDefaults.design);
    const auto& o = c.output;
    const auto& d = atDefaults.output;
    EXPECT_EQ (o.earlyLateDb, d.earlyLateDb);
    EXPECT_EQ (o.stereoPct, d.stereoPct);
    EXPECT_EQ (o.directDb, d.directDb);
    EXPECT_EQ (o.mixPct, d.mixPct);
    EXPECT_EQ (o.outputDb, d.outputDb);
    EXPECT_EQ (o.directOff, d.directOff);
    EXPECT_EQ (o.bypass, d.bypass);
    EXPECT_EQ (o.postEqOn, d.postEqOn);
    // The predelay heard comes out as 0 ms, not NaN.
    EXPECT_EQ (processor.predelayHeardMs(), 0.0);
    const auto bands = processor.postEqBands();
    for (size_t b = 0; b < bands.size(); ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ (bands[b].on, bandsAtDefaults[b].on);
        EXPECT_EQ (bands[b].type, bandsAtDefaults[b].type);
        EXPECT_EQ (bands[b].freqHz, bandsAtDefaults[b].freqHz);
        EXPECT_EQ (bands[b].gainDb, bandsAtDefaults[b].gainDb);
        EXPECT_EQ (bands[b].q, bandsAtDefaults[b].q);
        EXPECT_EQ (bands[b].slopeDb, bandsAtDefaults[b].slopeDb);
    }

    // And the audio stays finite.
    prepare (2, 2, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 4; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 256; ++n)
                buffer.setSample (ch, n, std::sin (0.05f * static_cast<float> (n + ch)));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 256; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n)));
    }
}

// Thousands of damaged variants of a real chunk: each load ends in a valid state.
TEST_F (StateChunk, DamagedChunksAlwaysLeaveAValidState)
{
    LogCapture quiet; // older versions log their band note
    // A state with a user preset, one lock and a non-default width, so the chunk to be damaged has
    // a UI element with a nested preset as well as parameters.
    processor.setUiState ({ true, false, -1, 20.0f, std::make_shared<const UserPreset> (UserPreset { "P", { { "mix_pct", 30.0f } } }) });
    set ("room_width_m", 9.0f);
    const auto good = save();
    // The XML text of that chunk, without its 8-byte header and final byte; each mutated copy is
    // wrapped again by wrapChunk.
    const std::string text (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
    const char* const replacements[] = { "nan", "inf", "-inf", "1e999", "-1e308", "99999999999", "", "x", "0x10", "-0" };

    std::mt19937 rng (424242); // fixed seed: failures reproduce
    // A uniform index from 0 to n − 1; every caller passes an n of at least 1.
    const auto pick = [&] (size_t n) { return std::uniform_int_distribution<size_t> (0, n - 1) (rng); };
    for (int i = 0; i < 3000; ++i)
    {
        auto t = text;
        int64_t stated = -1;
        // Seven cases, with 4 and 5 sharing one branch, so value replacement is drawn twice as
        // often as each other kind of damage.
        switch (pick (7))
        {
            // Truncates to any length from 0 to the full text.
            case 0: t.resize (pick (t.size() + 1)); break;
            case 1:
                if (! t.empty())
                    t[pick (t.size())] ^= static_cast<char> (1u << pick (8));
                break;
            case 2: t.insert (pick (t.size() + 1), 1, static_cast<char> (pick (256))); break;
            case 3:
            {
                const auto at = t.find ("version=\"5\"");
                // Offset 9 is the digit after the nine characters of version=". It becomes one of
                // −2 to 6, so negative, zero, older and newer versions are all tried.
                if (at != std::string::npos)
                    t.replace (at + 9, 1, std::to_string (static_cast<int> (pick (9)) - 2));
                break;
            }
            case 4:
            case 5:
            {
                // Some value becomes huge, non-finite or not a number at all.
                size_t at = 0;
                // Finds the (skip + 1)-th value attribute, with skip drawn from 0 to 79. With
                // fewer attributes the search ends at npos and the text is left as it is.
                for (size_t k = 0, skip = pick (80); k <= skip && at != std::string::npos; ++k)
                    at = t.find ("value=\"", at + 1);
                if (at != std::string::npos)
                {
                    // 7 is the length of value="; the replacement runs up to the closing quote.
                    const auto start = at + 7;
                    t.replace (start, t.find ('"', start) - start, replacements[pick (std::size (replacements))]);
                }
                break;
            }
            // Keeps the text but has wrapChunk state a length from 0 to the text's size plus 7,
            // which may be shorter or longer than the data.
            default: stated = static_cast<int64_t> (pick (t.size() + 8)); break;
        }
        load (wrapChunk (t, stated));
        // Validity is required here, not defaults: a damaged chunk may still load, but never into
        // a state outside the ranges.
        expectValidState();
    }
}
} // namespace
