/*
 * Checks the factory preset table and applyFactoryPreset against a real RoomProcessor. The fixture
 * listens to every parameter, so each test can count gesture begins and ends and any value change
 * made while no gesture is open. set() changes values outside any gesture and is counted too, so a
 * test resets that counter before the call it examines.
 */
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace qv::room;

class FactoryPresets : public testing::Test, private juce::AudioProcessorParameter::Listener
{
protected:
    FactoryPresets()
    {
        for (auto* p : processor.juce::AudioProcessor::getParameters())
            p->addListener (this);
    }
    // Runs before the processor member is destroyed, so every parameter is still alive when the
    // listener is removed.
    ~FactoryPresets() override
    {
        for (auto* p : processor.juce::AudioProcessor::getParameters())
            p->removeListener (this);
    }

    float value (const char* id) { return state.getRawParameterValue (id)->load(); }
    void set (const char* id, float v)
    {
        auto* p = state.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    RoomProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameters();
    int gestureBegins = 0;
    int gestureEnds = 0;
    int changesOutsideGestures = 0;

private:
    // Depth of open gestures; a value change counts as outside only while this is zero.
    int open = 0;
    void parameterValueChanged (int, float) override { changesOutsideGestures += open == 0; }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? gestureBegins : gestureEnds) += 1;
        open += starting ? 1 : -1;
    }
};

TEST_F (FactoryPresets, Table)
{
    EXPECT_STREQ (kFactoryPresets[0].name, "Wood Room");
    EXPECT_STREQ (kFactoryPresets[11].name, "Small Hall [Send]");
    for (int i = 6; i < 12; ++i)
    {
        // Rows 6 to 11 must equal rows 0 to 5 except for name and mix, so the copy of the earlier
        // row takes those two fields and memcmp compares all the rest.
        auto copy = kFactoryPresets[static_cast<size_t> (i - 6)];
        copy.name = kFactoryPresets[static_cast<size_t> (i)].name;
        copy.mix_pct = kFactoryPresets[static_cast<size_t> (i)].mix_pct;
        EXPECT_EQ (std::memcmp (&copy, &kFactoryPresets[static_cast<size_t> (i)], sizeof copy), 0) << i;
    }
    EXPECT_EQ (kFactoryPresets[1].listener_y_m, 0.7014119f);
}

TEST_F (FactoryPresets, RowZeroIsTheDefaultsSoApplyingItToAFreshInstanceChangesNothing)
{
    applyFactoryPreset (state, 0, false);
    // No gesture at all shows that parameters already at the row's value are skipped.
    EXPECT_EQ (gestureBegins, 0);
}

TEST_F (FactoryPresets, SendPresetResetsEverythingElseAndKeepsBypassAndLockedMix)
{
    set ("post3_on", 1.0f);
    set ("stereo_pct", 40.0f);
    set ("bypass", 1.0f);
    set ("mix_pct", 33.0f);
    changesOutsideGestures = 0;

    // With true the current mix of 33 is kept, bypass also survives, and every other parameter
    // takes row 10's value.
    applyFactoryPreset (state, 10, true); // "Chamber [Send]"

    EXPECT_EQ (value ("post3_on"), 0.0f);
    EXPECT_EQ (value ("stereo_pct"), 100.0f);
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_NEAR (value ("mix_pct"), 33.0f, 1e-4f);
    EXPECT_NEAR (value ("room_depth_m"), 7.5f, 1e-4f);
    EXPECT_NEAR (value ("predelay_ms"), 12.0f, 1e-3f);
    EXPECT_EQ (value ("surfaces"), 1.0f);
    EXPECT_NEAR (value ("listener_height_m"), 2.72f, 1e-4f);
    // Every change is a complete gesture, so the host and the history see each one.
    EXPECT_GT (gestureBegins, 10);
    EXPECT_EQ (gestureBegins, gestureEnds);
    EXPECT_EQ (changesOutsideGestures, 0);

    applyFactoryPreset (state, 10, false);
    // With false the mix takes the row's own 100.
    EXPECT_EQ (value ("mix_pct"), 100.0f);
}

TEST_F (FactoryPresets, IndexIsClamped)
{
    // Out-of-range indices land on an end row: 13 gives mix 100 and width 14, and -4 gives row
    // zero's mix 25 and width 6.
    applyFactoryPreset (state, 13, false);
    EXPECT_EQ (value ("mix_pct"), 100.0f);
    EXPECT_NEAR (value ("room_width_m"), 14.0f, 1e-4f);
    applyFactoryPreset (state, -4, false);
    EXPECT_EQ (value ("mix_pct"), 25.0f);
    EXPECT_NEAR (value ("room_width_m"), 6.0f, 1e-4f);
}
} // namespace
