/*
 * Tests turning a user preset into a value tree and back, checked against the catalogue of the
 * processor's parameters. It covers a round trip, a table of single edits to a valid tree that
 * must each be accepted or rejected with one exact error sentence, and the default given to a
 * parameter newer than the file. A rejected decode must leave the output preset as it was.
 */
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace qv::room;

class PresetDecode : public testing::Test
{
protected:
    // Every parameter but bypass at its default: what saving a fresh instance writes.
    juce::ValueTree validTree()
    {
        // Built from the catalogue's defaults, leaving out bypass, which a stored preset must not
        // hold; the "bypass stored" case is rejected.
        UserPreset p;
        p.name = "Fresh";
        for (const auto& entry : presetCatalogue (state))
            if (entry.id != "bypass")
                p.values[entry.id] = entry.defaultValue;
        return encodeUserPreset (p);
    }

    // Finds the PARAM child whose "id" property matches.
    static juce::ValueTree param (juce::ValueTree& tree, const juce::String& id)
    {
        return tree.getChildWithProperty ("id", id);
    }

    // Checks against the fixture's parameter state; the last test calls decodeUserPreset with a
    // catalogue directly instead.
    juce::Result decode (const juce::ValueTree& tree, UserPreset& out) { return decodeUserPreset (tree, state, out); }

    RoomProcessor processor;
    // Declared after processor so that the reference binds to a processor already constructed;
    // members are initialised in declaration order.
    juce::AudioProcessorValueTreeState& state = processor.getParameters();
};

TEST_F (PresetDecode, EncodedPresetDecodesToTheSameValues)
{
    UserPreset p;
    p.name = "Vocal Take 2";
    // Values at the 0.37 position are snapped to legal values, so choices, toggles and stepped
    // slopes hold values that decode accepts and the round trip can compare exactly.
    for (const auto& entry : presetCatalogue (state))
        if (entry.id != "bypass")
            p.values[entry.id] = entry.range.snapToLegalValue (entry.range.convertFrom0to1 (0.37f));
    const auto tree = encodeUserPreset (p);
    // One child per parameter except bypass.
    EXPECT_EQ (tree.getNumChildren(), kNumParameters - 1);
    EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "decay_s"); // ascending IDs

    UserPreset out;
    ASSERT_TRUE (decode (tree, out).wasOk());
    EXPECT_EQ (out.name, p.name);
    EXPECT_EQ (out.values, p.values);
}

TEST_F (PresetDecode, Table)
{
    using Edit = std::function<void (juce::ValueTree&)>;
    const auto setProp = [] (const char* key, juce::var v) { return [=] (juce::ValueTree& t) { t.setProperty (key, v, nullptr); }; };
    const auto setValue = [] (const char* id, juce::var v)
    { return [=] (juce::ValueTree& t) { param (t, id).setProperty ("value", v, nullptr); }; };
    const auto addParam = [] (const char* id, const char* value)
    {
        return [=] (juce::ValueTree& t)
        {
            juce::ValueTree c ("PARAM");
            c.setProperty ("id", id, nullptr);
            c.setProperty ("value", value, nullptr);
            t.appendChild (c, nullptr);
        };
    };
    // One edit to the valid tree and the expected error sentence.
    struct Case
    {
        const char* what;
        Edit edit;
        const char* sentence; // nullptr: accepted
    };
    const char* bad = preset_text::badValues;
    // The stateVersion cases fix which spellings count as version 5. "0005" and " 5 " are
    // accepted; "04", "5.0" and "00005" are unsupported; 6 and 9999 report a newer file. The value
    // cases check range and step: mix_pct rejects −0.01 and 100.01, and post1_slope_db takes 18
    // and 18.00005 but not 15.
    const Case cases[] = {
        { "as written", [] (juce::ValueTree&) {}, nullptr },
        { "stateVersion 0005", setProp ("stateVersion", "0005"), nullptr },
        { "stateVersion with blanks", setProp ("stateVersion", " 5 "), nullptr },
        { "stateVersion 4", setProp ("stateVersion", "4"), preset_text::unsupported },
        { "stateVersion 04", setProp ("stateVersion", "04"), preset_text::unsupported },
        { "stateVersion 5.0", setProp ("stateVersion", "5.0"), preset_text::unsupported },
        { "stateVersion 00005", setProp ("stateVersion", "00005"), preset_text::unsupported },
        { "stateVersion 6", setProp ("stateVersion", "6"), preset_text::newer },
        { "stateVersion 9999", setProp ("stateVersion", "9999"), preset_text::newer },
        { "version 1.0", setProp ("version", "1.0"), preset_text::unsupported },
        { "no version", [] (juce::ValueTree& t) { t.removeProperty ("version", nullptr); }, preset_text::unsupported },
        { "name with a slash", setProp ("name", "a/b"), preset_text::invalidName },
        { "no name", [] (juce::ValueTree& t) { t.removeProperty ("name", nullptr); }, preset_text::invalidName },
        { "bypass stored", addParam ("bypass", "0"), bad },
        { "unknown ID", addParam ("reverb_size", "1"), bad },
        { "ID twice", addParam ("mix_pct", "30"), bad },
        { "child of another type", [] (juce::ValueTree& t) { t.appendChild (juce::ValueTree ("X"), nullptr); }, bad },
        { "no value", [] (juce::ValueTree& t) { param (t, "mix_pct").removeProperty ("value", nullptr); }, bad },
        { "empty value", setValue ("mix_pct", " "), bad },
        { "decimal comma", setValue ("mix_pct", "1,5"), bad },
        { "hexadecimal", setValue ("mix_pct", "0x10"), bad },
        { "two numbers", setValue ("mix_pct", "1 2"), bad },
        { "two signs", setValue ("mix_pct", "+-5"), bad },
        { "plus sign", setValue ("mix_pct", "+50"), nullptr },
        { "exponent", setValue ("mix_pct", "5e1"), nullptr },
        { "blanks around", setValue ("mix_pct", " 50 "), nullptr },
        { "infinite", setValue ("mix_pct", "1e999"), bad },
        { "below the range", setValue ("mix_pct", "-0.01"), bad },
        { "above the range", setValue ("mix_pct", "100.01"), bad },
        { "choice 1.5", setValue ("surfaces", "1.5"), bad },
        { "choice 3", setValue ("surfaces", "3"), nullptr },
        { "switch 0.5", setValue ("post_eq_on", "0.5"), bad },
        { "slope 15", setValue ("post1_slope_db", "15"), bad },
        { "slope 18", setValue ("post1_slope_db", "18"), nullptr },
        { "slope off the step by 0.00005", setValue ("post1_slope_db", "18.00005"), nullptr },
        { "no Q of band 3", [] (juce::ValueTree& t) { t.removeChild (param (t, "post3_q"), nullptr); }, bad },
        { "no predelay note", [] (juce::ValueTree& t) { t.removeChild (param (t, "predelay_note"), nullptr); }, bad },
        { "wrong root", [] (juce::ValueTree& t) { t = t.createCopy(); auto c = juce::ValueTree ("QuorvaneRoom"); c.copyPropertiesAndChildrenFrom (t, nullptr); t = c; },
          preset_text::unsupported },
    };
    for (const auto& c : cases)
    {
        // Each case starts from its own fresh tree, so edits never add up across cases.
        auto tree = validTree();
        c.edit (tree);
        UserPreset out;
        // A name that no decode would produce shows whether a rejected decode wrote into out.
        out.name = "untouched";
        const auto r = decode (tree, out);
        if (c.sentence == nullptr)
        {
            EXPECT_TRUE (r.wasOk()) << c.what << ": " << r.getErrorMessage();
            // An accepted decode fills every parameter but bypass, including after the "plus
            // sign", "exponent" and "blanks around" spellings.
            EXPECT_EQ (out.values.size(), static_cast<size_t> (kNumParameters - 1)) << c.what;
        }
        else
        {
            EXPECT_EQ (r.getErrorMessage(), c.sentence) << c.what;
            EXPECT_EQ (out.name, "untouched") << c.what;
            EXPECT_TRUE (out.values.empty()) << c.what;
        }
    }
}

// A parameter newer than the file's state version takes its default; with files of version
// 5 that never happens, so the rule is checked on a catalogue with a newer parameter.
TEST_F (PresetDecode, ParametersNewerThanTheFileTakeTheirDefaults)
{
    auto catalogue = presetCatalogue (state);
    // The added entry has range 0 to 10, default 7 and version 6, one above the file's state
    // version 5. Decode therefore gives it its default even though the tree holds no child for it.
    catalogue.push_back ({ "future_knob", juce::NormalisableRange<float> (0.0f, 10.0f), false, 7.0f, 6 });
    UserPreset out;
    ASSERT_TRUE (decodeUserPreset (validTree(), catalogue, out).wasOk());
    EXPECT_EQ (out.values.at ("future_knob"), 7.0f);
}
} // namespace
