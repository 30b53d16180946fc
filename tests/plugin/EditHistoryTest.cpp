#include "qv/plugin/AbState.h"
#include "qv/plugin/EditHistory.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace qv::room;

// The processor's side of the history, as the processor supplies it: all values by index,
// the preset index and the user preset, applied without gestures; a clock the test moves.
class EditHistoryTest : public testing::Test
{
protected:
    EditHistoryTest()
        : history (processor, EditHistory::Hooks { [this] { return capture(); },
                                                   [this] (const EditSnapshot& t, const EditSnapshot& r) { apply (t, r); },
                                                   [this] { return clockMs; } })
    {
    }

    EditSnapshot capture()
    {
        EditSnapshot s;
        const auto& params = processor.juce::AudioProcessor::getParameters();
        for (int i = 0; i < kNumParameters; ++i)
        {
            auto* p = static_cast<juce::RangedAudioParameter*> (params[i]);
            s.values[static_cast<size_t> (i)] = p->convertFrom0to1 (p->getValue());
        }
        s.presetIndex = presetIndex;
        s.preset = preset;
        return s;
    }

    void apply (const EditSnapshot& target, const EditSnapshot& reference)
    {
        const auto& params = processor.juce::AudioProcessor::getParameters();
        for (size_t i = 0; i < target.values.size(); ++i)
            if (! (target.values[i] == reference.values[i]))
            {
                auto* p = static_cast<juce::RangedAudioParameter*> (params[static_cast<int> (i)]);
                p->setValueNotifyingHost (p->convertTo0to1 (target.values[i]));
            }
        if (target.presetIndex != reference.presetIndex || target.preset != reference.preset)
        {
            presetIndex = target.presetIndex;
            preset = target.preset;
        }
    }

    float value (const char* id) { return state.getRawParameterValue (id)->load(); }

    // One complete user edit of a parameter, as a knob click makes it.
    void edit (const char* id, float v)
    {
        auto* p = state.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    int undoSteps() { return history.getUndoManager().getUndoDescriptions().size(); }

    RoomProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameters();
    int presetIndex = 0;
    std::shared_ptr<const UserPreset> preset;
    double clockMs = 1000.0;
    EditHistory history;
    qv::parameters::AbState ab;
};

TEST_F (EditHistoryTest, RepeatedEditsOfOneParameterMergeWithinHalfASecond)
{
    edit ("mix_pct", 30.0f);
    clockMs += 200;
    edit ("mix_pct", 35.0f);
    clockMs += 499.9;
    edit ("mix_pct", 40.0f);
    EXPECT_EQ (undoSteps(), 1);
    clockMs += 500; // not less than the window: a new step
    edit ("mix_pct", 45.0f);
    EXPECT_EQ (undoSteps(), 2);
    clockMs += 10;
    edit ("stereo_pct", 50.0f); // another parameter
    EXPECT_EQ (undoSteps(), 3);
    clockMs += 10;
    edit ("mix_pct", 50.0f); // the last single step was another parameter
    EXPECT_EQ (undoSteps(), 4);

    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    EXPECT_NEAR (value ("mix_pct"), 40.0f, 1e-4f);
    ASSERT_TRUE (history.undo());
    EXPECT_NEAR (value ("mix_pct"), 25.0f, 1e-4f); // the merged step goes back to its start
    EXPECT_FALSE (history.undo());
    ASSERT_TRUE (history.redo());
    EXPECT_NEAR (value ("mix_pct"), 40.0f, 1e-4f);

    // After an undo or redo, even a quick edit of the same parameter starts a new step.
    edit ("mix_pct", 41.0f);
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (EditHistoryTest, GesturesAndGroupsMakeOneStepAndUnchangedEditsNone)
{
    auto* mix = state.getParameter ("mix_pct");
    mix->beginChangeGesture();
    for (float v = 26.0f; v < 60.0f; v += 1.0f)
    {
        mix->setValueNotifyingHost (mix->convertTo0to1 (v));
        clockMs += 100; // a long drag
    }
    mix->endChangeGesture();
    EXPECT_EQ (undoSteps(), 1);

    mix->beginChangeGesture(); // a click that changes nothing
    mix->endChangeGesture();
    state.getParameter ("stereo_pct")->setValueNotifyingHost (0.2f); // host automation
    EXPECT_EQ (undoSteps(), 1);

    // A preset load inside a group: every change and the preset index are one step.
    auto loaded = std::make_shared<const UserPreset>();
    const float stereoBefore = value ("stereo_pct"); // set by the automation
    history.beginGroup();
    history.beginGroup(); // groups nest
    applyFactoryPreset (state, 11, false);
    presetIndex = -1;
    preset = loaded;
    history.endGroup();
    EXPECT_EQ (undoSteps(), 1);
    history.endGroup();
    EXPECT_EQ (undoSteps(), 2);

    ASSERT_TRUE (history.undo());
    EXPECT_NEAR (value ("mix_pct"), 59.0f, 1e-4f);
    EXPECT_NEAR (value ("room_width_m"), 6.0f, 1e-4f);
    EXPECT_EQ (value ("stereo_pct"), stereoBefore);
    EXPECT_EQ (presetIndex, 0);
    EXPECT_EQ (preset, nullptr);
    ASSERT_TRUE (history.redo());
    EXPECT_EQ (presetIndex, -1);
    EXPECT_EQ (preset, loaded);
}

TEST_F (EditHistoryTest, AGroupMakesEvenASingleChangeAStepOfItsOwn)
{
    edit ("mix_pct", 30.0f);
    auto* mix = state.getParameter ("mix_pct");
    mix->beginChangeGesture();
    history.beginGroup(); // joins the open gesture's step
    mix->setValueNotifyingHost (mix->convertTo0to1 (31.0f));
    history.endGroup();
    mix->endChangeGesture();
    clockMs += 10;
    edit ("mix_pct", 32.0f);
    EXPECT_EQ (undoSteps(), 3);
}

TEST_F (EditHistoryTest, UndoRedoAndABAreRefusedWhileAControlIsHeldOrAGroupIsOpen)
{
    edit ("mix_pct", 30.0f);
    ASSERT_TRUE (history.undo());
    auto* mix = state.getParameter ("mix_pct");

    for (int held = 0; held < 2; ++held)
    {
        if (held == 0)
            mix->beginChangeGesture();
        else
            history.beginGroup();
        const float before = value ("mix_pct");
        EXPECT_FALSE (history.undo());
        EXPECT_FALSE (history.redo());
        EXPECT_FALSE (history.toggleAb (ab, state));
        EXPECT_FALSE (history.copyAb (ab, state));
        EXPECT_TRUE (ab.aIsActive());
        EXPECT_EQ (value ("mix_pct"), before);
        if (held == 0)
            mix->endChangeGesture();
        else
            history.endGroup();
    }
    EXPECT_TRUE (history.redo());
}

TEST_F (EditHistoryTest, ABFlipAndCopyAreUndoable)
{
    edit ("mix_pct", 30.0f);
    ASSERT_TRUE (history.toggleAb (ab, state)); // to B, which was never stored
    EXPECT_FALSE (ab.aIsActive());
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);

    clockMs += 1000;
    edit ("mix_pct", 70.0f); // B's own setting
    ASSERT_TRUE (history.toggleAb (ab, state)); // back to A
    EXPECT_TRUE (ab.aIsActive());
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);

    ASSERT_TRUE (history.undo()); // the flip back is undone: B's settings and side return
    EXPECT_FALSE (ab.aIsActive());
    EXPECT_NEAR (value ("mix_pct"), 70.0f, 1e-4f);
    ASSERT_TRUE (history.redo());
    EXPECT_TRUE (ab.aIsActive());
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);

    // Copy A onto B: no parameter changes; undo restores B's former contents.
    ASSERT_TRUE (history.copyAb (ab, state));
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);
    ASSERT_TRUE (history.toggleAb (ab, state));
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);
    ASSERT_TRUE (history.undo()); // the flip
    ASSERT_TRUE (history.undo()); // the copy
    ASSERT_TRUE (history.toggleAb (ab, state));
    EXPECT_NEAR (value ("mix_pct"), 70.0f, 1e-4f);
    EXPECT_EQ (history.getUndoManager().getUndoDescription(), "Toggle A/B");
}

TEST_F (EditHistoryTest, UndoKeepsAtLeastThirtyStepsWithinThirtyThousandUnits)
{
    for (int i = 0; i < 86; ++i)
    {
        clockMs += 1000;
        edit ("mix_pct", static_cast<float> (i % 50));
        EXPECT_EQ (undoSteps(), std::min (i + 1, 85));
    }
    EXPECT_EQ (history.getUndoManager().getNumberOfUnitsTakenUpByStoredCommands(), 85 * EditHistory::kStepUnits);
}

TEST_F (EditHistoryTest, ABActionsAloneAreDroppedOnlyPastThreeThousand)
{
    for (int i = 0; i < 3001; ++i)
        ASSERT_TRUE (history.copyAb (ab, state));
    EXPECT_EQ (undoSteps(), 3000);
}

TEST_F (EditHistoryTest, ClearFromAnotherThreadTakesEffectBeforeTheNextUndo)
{
    edit ("mix_pct", 30.0f);
    std::thread ([this] { history.clear(); }).join();
    EXPECT_EQ (undoSteps(), 1); // only flagged off the message thread
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.undo());
    EXPECT_NEAR (value ("mix_pct"), 30.0f, 1e-4f);

    // Gestures off the message thread are not recorded either.
    std::thread ([this] { edit ("mix_pct", 40.0f); }).join();
    EXPECT_EQ (undoSteps(), 0);
}
} // namespace
