/*
 * Checks the room processor's parameter layout against a hand-written table. For each host index
 * it compares the ID, name, parameter class, default in real units, version hint and label, then
 * checks fixed index landmarks, sample range mappings, choice texts and a text-to-value-to-text
 * round trip. The table holds kHead's 24 head parameters, then six fields for each of eight
 * equaliser bands, then the eight band bypasses and the two predelay sync parameters: 82 entries
 * in all. The fixture selects metric units before each test, so label and text checks assume
 * metric unless a test switches units itself.
 */
#include "UnitsFixture.h"

#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"

#include <cmath>

namespace
{
using qv::room::locale::Units;

// Tells the three parameter classes apart: number means AudioParameterFloat, choice means
// AudioParameterChoice and toggle means AudioParameterBool, each checked by dynamic_cast.
enum class Kind
{
    number,
    choice,
    toggle
};

// One expected parameter. id and name are raw pointers, so the text they point at must outlive the
// table. label defaults to empty, which the choice and toggle rows rely on because their labels
// are compared too.
struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    float defaultValue; // real units; choice index; 0 or 1
    // Compared with the parameter's getVersionHint(); most rows carry 1, the band bypasses 2, and
    // predelay_sync and predelay_note 4 and 5.
    int version;
    const char* label = "";
};

const Expected kHead[] = {
    { "room_width_m", "Width", Kind::number, 6.0f, 1, "m" },
    { "room_depth_m", "Depth", Kind::number, 7.0f, 1, "m" },
    { "room_height_m", "Height", Kind::number, 3.0f, 1, "m" },
    { "decay_s", "Decay", Kind::number, 0.8f, 1, "s" },
    { "low_decay_x", "Low decay", Kind::number, 1.0f, 1, "x" },
    { "surfaces", "Surfaces", Kind::choice, 0.0f, 1 },
    { "diffusion_pct", "Diffusion", Kind::number, 40.0f, 1, "%" },
    { "predelay_ms", "Predelay", Kind::number, 0.0f, 1, "ms" },
    { "source_x_m", "Source X", Kind::number, -0.324f, 3, "m" },
    { "source_y_m", "Source Y", Kind::number, 5.676f, 3, "m" },
    { "source_height_m", "Source height", Kind::number, 1.5f, 3, "m" },
    { "source_width_m", "Source width", Kind::number, 1.0f, 1, "m" },
    { "listener_x_m", "Listener X", Kind::number, 0.54f, 3, "m" },
    { "listener_y_m", "Listener Y", Kind::number, 2.476f, 3, "m" },
    { "listener_height_m", "Listener height", Kind::number, 1.62f, 3, "m" },
    { "listener_mic", "Listener mic", Kind::choice, 0.0f, 1 },
    { "distance_law", "Distance law", Kind::choice, 1.0f, 1 },
    { "early_late_db", "Early/Late", Kind::number, 0.0f, 1, "dB" },
    { "stereo_pct", "Stereo", Kind::number, 100.0f, 1, "%" },
    { "direct_db", "Direct", Kind::number, -60.0f, 1, "dB" },
    { "mix_pct", "Mix", Kind::number, 25.0f, 1, "%" },
    { "output_db", "Output", Kind::number, 0.0f, 1, "dB" },
    { "bypass", "Bypass", Kind::toggle, 0.0f, 1 },
    { "post_eq_on", "EQ on", Kind::toggle, 1.0f, 1 },
};

// The whole expected table in host index order, bands built from their defaults.
std::vector<Expected> expectedParameters()
{
    // Expected holds only const char*, so the built juce::Strings are kept here for the life of
    // the test program. The vector is static and never cleared, so each call adds another 112
    // strings: 96 band fields and 16 band bypasses.
    static std::vector<juce::String> strings; // keeps the built IDs and names alive
    // Reserving room up front keeps emplace_back from reallocating the vector within the first 400
    // strings.
    strings.reserve (400);
    const auto keep = [] (const juce::String& s) { return strings.emplace_back (s).toRawUTF8(); };

    std::vector<Expected> all (std::begin (kHead), std::end (kHead));
    // Per-band defaults, indexed by band number minus one. Bands 1 to 3 start at 1000 Hz with Q
    // 0.7071; bands 4 to 8 start at 80 Hz, 600 Hz, 2 kHz, 5 kHz and 12 kHz with Q 0.71.
    const float freqs[] = { 1000, 1000, 1000, 80, 600, 2000, 5000, 12000 };
    const float qs[] = { 0.7071f, 0.7071f, 0.7071f, 0.71f, 0.71f, 0.71f, 0.71f, 0.71f };
    // Each band's six fields sit together, so band n starts at index 24 + 6 × (n − 1). Band 2's
    // "on" is therefore 30 and band 8's slope is 71, as IndexLandmarks checks.
    for (int n = 1; n <= 8; ++n)
    {
        const auto id = [&] (const char* f) { return keep (qv::room::postEqBandId (n, f)); };
        const auto name = [&] (const char* w) { return keep ("EQ " + juce::String (n) + " " + w); };
        all.push_back ({ id ("on"), name ("on"), Kind::toggle, 0.0f, 1 });
        all.push_back ({ id ("type"), name ("type"), Kind::choice, 0.0f, 1 });
        all.push_back ({ id ("freq_hz"), name ("frequency"), Kind::number, freqs[n - 1], 1, "Hz" });
        all.push_back ({ id ("gain_db"), name ("gain"), Kind::number, 0.0f, 1, "dB" });
        all.push_back ({ id ("q"), name ("Q"), Kind::number, qs[n - 1], 1, "" });
        all.push_back ({ id ("slope_db"), name ("slope"), Kind::number, 12.0f, 1, "dB/oct" });
    }
    // The band bypasses come after all eight bands as a separate block at indices 72 to 79, not
    // inside each band's group.
    for (int n = 1; n <= 8; ++n)
        all.push_back ({ keep (qv::room::postEqBandId (n, "bypass")), keep ("EQ " + juce::String (n) + " bypass"),
                         Kind::toggle, 0.0f, 2 });
    all.push_back ({ "predelay_sync", "Predelay sync", Kind::toggle, 0.0f, 4 });
    // Default choice index 3, which ChoiceNames lists as "1/16".
    all.push_back ({ "predelay_note", "Predelay (note)", Kind::choice, 3.0f, 5 });
    return all;
}

// Gives each test a fresh RoomProcessor with metric units selected. param() looks a parameter up
// by ID and reports the ID when it is missing.
class ParameterLayout : public UnitsFixture
{
protected:
    void SetUp() override { useUnits (Units::metric); }

    qv::room::RoomProcessor processor;

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.getParameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};

TEST_F (ParameterLayout, IdsNamesKindsDefaultsAndVersionsInHostOrder)
{
    const auto expected = expectedParameters();
    // The processor's own parameter array, in host index order, rather than lookup by ID.
    const auto& params = processor.getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), qv::room::kNumParameters);
    ASSERT_EQ (expected.size(), static_cast<size_t> (qv::room::kNumParameters));
    // Three counts must agree before the loop indexes by position: the processor's parameters, the
    // expected table and the ID list.
    ASSERT_EQ (qv::room::parameterIds().size(), qv::room::kNumParameters);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[static_cast<size_t> (i)];
        SCOPED_TRACE (juce::String (i) + " " + e.id);
        // The cast to the ranged base is needed for the ID, label and range calls. A parameter
        // that is not ranged fails here and ends the test.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (qv::room::parameterIds()[i], e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), e.version);
        EXPECT_EQ (p->getLabel(), e.label);
        // Converts the normalised default back to real units: a float's value, a choice's index or
        // a bool's 0 or 1, matching how defaultValue is written in the table.
        const float def = p->convertFrom0to1 (p->getDefaultValue());
        switch (e.kind)
        {
            case Kind::number: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
        }
        // Defaults pass through the normalised value, in single precision.
        EXPECT_NEAR (def, e.defaultValue, 1e-5f * std::max (1.0f, std::abs (e.defaultValue)));
        // The stored raw value must match as well. The tolerance scales with size: 1e-5 for the
        // 0.8 s decay, but 6e-4 for a direct level of −60 dB.
        EXPECT_NEAR (*processor.getParameters().getRawParameterValue (e.id), e.defaultValue,
                     1e-5f * std::max (1.0f, std::abs (e.defaultValue)));
    }
}

TEST_F (ParameterLayout, IndexLandmarks)
{
    // Spot checks at the edges of the head, band, band-bypass and predelay blocks, pinning the
    // host indices that follow from the table order.
    const auto& ids = qv::room::parameterIds();
    EXPECT_EQ (ids[22], "bypass");
    EXPECT_EQ (ids[23], "post_eq_on");
    EXPECT_EQ (ids[24], "post1_on");
    EXPECT_EQ (ids[29], "post1_slope_db");
    EXPECT_EQ (ids[30], "post2_on");
    EXPECT_EQ (ids[71], "post8_slope_db");
    EXPECT_EQ (ids[72], "post1_bypass");
    EXPECT_EQ (ids[79], "post8_bypass");
    EXPECT_EQ (ids[80], "predelay_sync");
    EXPECT_EQ (ids[81], "predelay_note");
    EXPECT_EQ (qv::room::postEqBandId (3, "freq_hz"), "post3_freq_hz");
    // The bypass parameter reported to the host is the same object as the one found by ID
    // "bypass".
    EXPECT_EQ (processor.getBypassParameter(), processor.getParameters().getParameter ("bypass"));
}

TEST_F (ParameterLayout, RangeReferences)
{
    // Sample points of the normalised-to-real mappings, several of them not linear. For example,
    // 0.5 gives 62.5 ms of predelay, and for an equaliser frequency it gives 10 + 29990 × 0.0625 =
    // 1884.375 Hz, where 0.0625 is 0.5 to the fourth power.
    EXPECT_FLOAT_EQ (param ("predelay_ms").convertFrom0to1 (0.5f), 62.5f);
    EXPECT_NEAR (param ("room_width_m").convertFrom0to1 (0.5f), std::sqrt (40.0f), 1e-5f);
    EXPECT_NEAR (param ("post1_q").convertFrom0to1 (0.5f), 0.7071f, 1e-4f);
    EXPECT_FLOAT_EQ (param ("decay_s").convertFrom0to1 (0.0f), 0.1f);
    EXPECT_NEAR (param ("decay_s").convertFrom0to1 (1.0f), 8.0f, 1e-5f);
    EXPECT_FLOAT_EQ (param ("post1_slope_db").convertFrom0to1 (0.3f), 24.0f); // snapped to the 6 dB step
    EXPECT_FLOAT_EQ (param ("post1_freq_hz").convertFrom0to1 (0.5f), 10.0f + 29990.0f * 0.0625f);
    // Values outside the range are clamped, including values typed far out of range.
    EXPECT_FLOAT_EQ (param ("mix_pct").convertFrom0to1 (param ("mix_pct").getValueForText ("250")), 100.0f);
}

TEST_F (ParameterLayout, ChoiceNames)
{
    // Choice texts in index order, so distance_law's default index 1 reads "Gentle" and
    // listener_mic's default index 0 reads "Near-spaced".
    EXPECT_EQ (param ("listener_mic").getAllValueStrings(), juce::StringArray ({ "Near-spaced", "Coincident" }));
    EXPECT_EQ (param ("distance_law").getAllValueStrings(), juce::StringArray ({ "Physical", "Gentle", "Constant" }));
    EXPECT_EQ (param ("post5_type").getAllValueStrings(),
               juce::StringArray ({ "Bell", "Low shelf", "High shelf", "Low cut", "High cut", "Notch" }));
    EXPECT_EQ (param ("predelay_note").getAllValueStrings(),
               juce::StringArray ({ "1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16D", "1/8" }));
    // Surface names are taken from the region when the processor is built, so this compares
    // against the region the fixture's processor saw.
    EXPECT_EQ (param ("surfaces").getAllValueStrings(), qv::room::locale::surfaceNames (qv::room::locale::regionIsUS()));
}

TEST_F (ParameterLayout, SurfaceNamesFollowTheRegionAtConstruction)
{
    // forceRegionUS must run before each constructor, because the names are fixed when the
    // processor is built.
    forceRegionUS (true);
    qv::room::RoomProcessor us;
    EXPECT_EQ (us.getParameters().getParameter ("surfaces")->getAllValueStrings(),
               juce::StringArray ({ "Wood", "Drywall", "Brick", "Treated" }));
    forceRegionUS (false);
    qv::room::RoomProcessor elsewhere;
    EXPECT_EQ (elsewhere.getParameters().getParameter ("surfaces")->getAllValueStrings(),
               juce::StringArray ({ "Timber", "Plaster", "Masonry", "Treated" }));
}

// Text a host shows, typed back, must land on a value that shows the same text, for every
// float parameter, across its range and in both units.
TEST_F (ParameterLayout, TextValueTextRoundTrip)
{
    // useUnits switches the units of the processor that already exists, so the same parameter
    // objects are checked in both unit systems.
    for (const auto units : { Units::metric, Units::imperial })
    {
        useUnits (units);
        for (auto* raw : processor.getParameters().processor.getParameters())
        {
            if (dynamic_cast<juce::AudioParameterFloat*> (raw) == nullptr)
                continue;
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (raw);
            // The positions include off-grid points such as 0.013 and 0.61 as well as both ends. A
            // text that rounds must still parse back to a value that shows the same text; texts
            // are compared, not normalised values.
            for (const float norm : { 0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.9f, 1.0f })
            {
                const auto text = p->getText (norm, 64);
                const auto back = p->getText (p->getValueForText (text), 64);
                EXPECT_EQ (back, text) << p->getParameterID() << " at " << norm << " units " << static_cast<int> (units);
            }
        }
    }
}
} // namespace
