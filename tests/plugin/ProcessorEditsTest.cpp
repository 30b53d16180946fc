/*
 * Checks how the room processor turns parameter changes, factory and user presets, A/B slots and
 * resets into undo history and UI state. The fixture registers itself as a listener on every
 * parameter and records each changed parameter's index in `changed`, so tests can assert exactly
 * which parameters an operation wrote. `edit` brackets a change in a begin/end gesture so it can
 * become one undo step, and `steps` counts undo descriptions. The save and load helpers run on a
 * fresh thread to check that work off the message thread is refused. Each test gets a new fixture,
 * so it starts at preset index 0 with no steps.
 */
#include "../plugin_core/TempFolder.h"
#include "ProcessorFixture.h"
#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/RoomPresets.h"

#include <limits>
#include <thread>

namespace
{
using namespace qv::room;

class ProcessorEdits : public ProcessorFixture, private juce::AudioProcessorParameter::Listener
{
protected:
    // Listeners are added here and removed in the destructor below, while the base fixture's
    // processor still exists, so no parameter is left calling a destroyed listener.
    ProcessorEdits()
    {
        for (auto* p : params())
            p->addListener (this);
    }
    ~ProcessorEdits() override
    {
        for (auto* p : params())
            p->removeListener (this);
    }

    // The call is qualified because the processor's own `getParameters` returns the value tree
    // state and hides the base overload that lists the parameters by index.
    const juce::Array<juce::AudioProcessorParameter*>& params() { return processor.juce::AudioProcessor::getParameters(); }

    // Unlike the fixture's `set`, this wraps the change in a gesture. The id must exist because
    // the pointer is not checked.
    void edit (const char* id, float v)
    {
        auto* p = state.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    // One undo description counts as one recorded step, so a grouped change such as a preset load
    // counts once.
    int steps() { return processor.getHistory().getUndoManager().getUndoDescriptions().size(); }

    juce::Result saveFromAnotherThread (const juce::File& folder)
    {
        auto result = juce::Result::ok();
        // The lambda captures by reference. `join` finishes before `result` is read, and before
        // `result` or the processor go out of scope.
        std::thread t ([&] { result = processor.saveUserPresetTo (folder, "Mine", false, nullptr); });
        t.join();
        return result;
    }

    juce::Result loadFromAnotherThread (const juce::File& file)
    {
        auto result = juce::Result::ok();
        std::thread t ([&] { result = processor.loadUserPresetFrom (file); });
        t.join();
        return result;
    }

    std::vector<int> changed;
    TempFolder folder;

private:
    // `index` is the parameter's position in `params()`, the same numbering as `values` in a
    // captured edit.
    void parameterValueChanged (int index, float) override { changed.push_back (index); }
    void parameterGestureChanged (int, bool) override {}
};

TEST_F (ProcessorEdits, PresetNameFollowsTheIndexAndTheUserPreset)
{
    EXPECT_EQ (processor.currentPresetName(), "Wood Room");
    processor.setUiState ({ false, false, 20, 12.0f, nullptr });
    // UI state fields are, in order: mix lock, source lock, preset index, level range in dB and
    // user preset. An index of -1 with no user preset reads "Custom", and a user preset's name is
    // used once the index is -1.
    EXPECT_EQ (processor.currentPresetName(), "Small Hall [Send]");
    processor.setUiState ({ false, false, -1, 12.0f, nullptr });
    EXPECT_EQ (processor.currentPresetName(), "Custom");
    processor.setUiState ({ false, false, -1, 12.0f, std::make_shared<const UserPreset> (UserPreset { "Mine", {} }) });
    EXPECT_EQ (processor.currentPresetName(), "Mine");
}

TEST_F (ProcessorEdits, ApplyEditTouchesOnlyWhatDiffers)
{
    const auto reference = processor.captureEdit();
    auto target = reference;
    target.values[20] = 60.0f; // mix_pct
    // Only parameters whose target value differs from the reference value are written. Here that
    // is index 20 alone.
    processor.applyEdit (target, reference);
    EXPECT_EQ (changed, std::vector<int> { 20 });
    EXPECT_NEAR (value ("mix_pct"), 60.0f, 1e-4f);
    EXPECT_EQ (processor.uiState().presetIndex, 0); // same index and preset: untouched

    changed.clear();
    auto nanReference = processor.captureEdit();
    nanReference.values[3] = std::numeric_limits<float>::quiet_NaN(); // a NaN always differs
    const auto now = processor.captureEdit();
    auto withPreset = now;
    withPreset.presetIndex = -1;
    withPreset.preset = std::make_shared<const UserPreset> (UserPreset { "P", {} });
    // NaN compares unequal to every value, so parameter 3 is written with its current value and
    // the listener still fires for it.
    processor.applyEdit (withPreset, nanReference);
    EXPECT_EQ (changed, std::vector<int> { 3 });
    EXPECT_EQ (processor.uiState().presetIndex, -1);
    EXPECT_EQ (processor.currentPresetName(), "P");

    // An unclamped index comes back from history as it was recorded.
    auto odd = withPreset;
    odd.presetIndex = 5;
    odd.preset = nullptr;
    // Index 5 with a null preset is restored exactly as given, with no clamping and no lookup of a
    // user preset.
    processor.applyEdit (odd, withPreset);
    EXPECT_EQ (processor.uiState().presetIndex, 5);
    EXPECT_EQ (processor.uiState().preset, nullptr);
}

TEST_F (ProcessorEdits, UndoRedoAndABRefuseWhileAnEditIsOpen)
{
    edit ("stereo_pct", 40.0f);
    auto* mix = state.getParameter ("mix_pct");
    mix->beginChangeGesture(); // the user holds the knob
    mix->setValueNotifyingHost (mix->convertTo0to1 (50.0f));
    // While any gesture is open, undo, redo and both A/B operations return false and leave the
    // held value of 50.
    EXPECT_FALSE (processor.undoEdit());
    EXPECT_FALSE (processor.redoEdit());
    EXPECT_FALSE (processor.abToggle());
    EXPECT_FALSE (processor.abCopy());
    EXPECT_NEAR (value ("mix_pct"), 50.0f, 1e-4f);
    mix->endChangeGesture();

    processor.getHistory().beginGroup();
    // An open history group blocks undo in the same way as a held knob.
    EXPECT_FALSE (processor.undoEdit());
    processor.getHistory().endGroup();

    EXPECT_TRUE (processor.canUndoEdit());
    // Ending the gesture recorded mix 25→50 as its own step, so undo returns mix to 25 and keeps
    // stereo's earlier 40.
    EXPECT_TRUE (processor.undoEdit());
    EXPECT_NEAR (value ("mix_pct"), 25.0f, 1e-4f);
    EXPECT_NEAR (value ("stereo_pct"), 40.0f, 1e-4f);
    EXPECT_TRUE (processor.canRedoEdit());
    EXPECT_TRUE (processor.redoEdit());
    EXPECT_NEAR (value ("mix_pct"), 50.0f, 1e-4f);

    EXPECT_TRUE (processor.getAbState().aIsActive());
    EXPECT_TRUE (processor.abToggle()); // B starts empty: the values stay
    EXPECT_FALSE (processor.getAbState().aIsActive());
    edit ("mix_pct", 70.0f);
    // Flipping back to A restores A's mix of 50, while B keeps its own 70.
    EXPECT_TRUE (processor.abToggle());
    EXPECT_NEAR (value ("mix_pct"), 50.0f, 1e-4f);
    EXPECT_TRUE (processor.abCopy());
    EXPECT_TRUE (processor.undoEdit()); // the copy
    // Undoing the copy and then the flip returns to B with mix 70.
    EXPECT_TRUE (processor.undoEdit()); // the flip back to A
    EXPECT_NEAR (value ("mix_pct"), 70.0f, 1e-4f);
    EXPECT_FALSE (processor.getAbState().aIsActive());
}

TEST_F (ProcessorEdits, FactoryPresetsAreOneStepAndClampTheIndex)
{
    processor.setUiState ({ false, false, -1, 12.0f, std::make_shared<const UserPreset> (UserPreset { "Mine", {} }) });
    processor.loadFactoryPreset (20);
    // Out-of-range indices clamp to the table: 20 becomes 11 and -3 becomes 0. Each load also
    // clears the user preset and adds exactly one step.
    EXPECT_EQ (processor.uiState().presetIndex, 11);
    EXPECT_EQ (processor.uiState().preset, nullptr);
    EXPECT_NEAR (value ("room_width_m"), kFactoryPresets[11].room_width_m, 1e-4f);
    EXPECT_EQ (steps(), 1);
    processor.loadFactoryPreset (-3);
    EXPECT_EQ (processor.uiState().presetIndex, 0);
    EXPECT_EQ (steps(), 2);
    ASSERT_TRUE (processor.undoEdit());
    EXPECT_EQ (processor.uiState().presetIndex, 11);
    ASSERT_TRUE (processor.undoEdit());
    EXPECT_EQ (processor.uiState().presetIndex, -1);
    EXPECT_EQ (processor.currentPresetName(), "Mine");

    // The mix lock keeps the mix.
    processor.setUiState ({ true, false, 0, 12.0f, nullptr });
    edit ("mix_pct", 61.0f);
    processor.loadFactoryPreset (9);
    EXPECT_NEAR (value ("mix_pct"), 61.0f, 1e-4f);
}

TEST_F (ProcessorEdits, SavingRefusesWithItsSentencesAndChangesNothing)
{
    const auto dir = folder.get();
    // Each refusal in this block writes no file, keeps preset index 0 and records no step.
    EXPECT_EQ (saveFromAnotherThread (dir).getErrorMessage(), "Preset saving requires the message thread.");
    processor.getHistory().beginGroup(); // e.g. a drag in the room view
    EXPECT_EQ (processor.saveUserPresetTo (dir, "Mine", false, nullptr).getErrorMessage(),
               "Finish the current control edit before saving.");
    processor.getHistory().endGroup();
    EXPECT_TRUE (userPresetFiles (dir).isEmpty());
    EXPECT_EQ (processor.uiState().presetIndex, 0);
    EXPECT_EQ (steps(), 0);

    set ("bypass", 1.0f);
    edit ("decay_s", 2.5f);
    ASSERT_TRUE (processor.saveUserPresetTo (dir, "Mine", false, nullptr).wasOk());
    EXPECT_EQ (processor.currentPresetName(), "Mine");
    EXPECT_EQ (processor.uiState().presetIndex, -1);
    ASSERT_NE (processor.uiState().preset, nullptr);
    // `bypass` is left out of the saved values while `decay_s` is kept. Steps reach 2: the decay
    // edit plus the save.
    EXPECT_EQ (processor.uiState().preset->values.count ("bypass"), 0u);
    EXPECT_NEAR (processor.uiState().preset->values.at ("decay_s"), 2.5f, 1e-4f);
    EXPECT_EQ (steps(), 2);
    ASSERT_EQ (userPresetFiles (dir).size(), 1);

    EXPECT_EQ (processor.saveUserPresetTo (dir, "Mine", false, nullptr).getErrorMessage(),
               "A preset with this name already exists.");
    // Replacing needs the bytes the user last saw. Without them the save is refused, and bytes
    // that differ from the file on disk count as stale.
    EXPECT_EQ (processor.saveUserPresetTo (dir, "Mine", true, nullptr).getErrorMessage(), "Replacement was not confirmed.");
    const juce::MemoryBlock stale ("old bytes", 9);
    EXPECT_EQ (processor.saveUserPresetTo (dir, "Mine", true, &stale).getErrorMessage(),
               "This preset changed while the confirmation was open. Save again to review the latest file.");
    EXPECT_EQ (processor.saveUserPresetTo (dir, "bad/name", false, nullptr).getErrorMessage(), preset_text::invalidName);
    EXPECT_EQ (steps(), 2);

    juce::MemoryBlock seen;
    ASSERT_TRUE (readUserPresetBytes (dir.getChildFile ("Mine.qvroompreset"), seen).wasOk());
    edit ("decay_s", 3.0f);
    // Passing the bytes just read from the file confirms the replacement.
    EXPECT_TRUE (processor.saveUserPresetTo (dir, "Mine", true, &seen).wasOk());

    ASSERT_TRUE (processor.undoEdit()); // the second save
    ASSERT_TRUE (processor.undoEdit()); // the decay edit
    ASSERT_TRUE (processor.undoEdit()); // the first save: no preset again
    EXPECT_EQ (processor.uiState().presetIndex, 0);
    // Undoing the first save brings back index 0 and clears the user preset.
    EXPECT_EQ (processor.uiState().preset, nullptr);
}

TEST_F (ProcessorEdits, LoadingAppliesOneStepAndKeepsBypassAndALockedMix)
{
    const auto dir = folder.get();
    edit ("mix_pct", 80.0f);
    edit ("room_width_m", 12.0f);
    ASSERT_TRUE (processor.saveUserPresetTo (dir, "Wide", false, nullptr).wasOk());
    const auto file = dir.getChildFile ("Wide.qvroompreset");

    processor.loadFactoryPreset (1);
    set ("bypass", 1.0f);
    processor.setUiState ({ true, false, 1, 12.0f, nullptr }); // mix lock on
    const float mixBefore = value ("mix_pct");
    const int before = steps();

    // The off-thread load, the load during an open gesture and the load of a missing file all fail
    // without a step and leave index 1.
    EXPECT_EQ (loadFromAnotherThread (file).getErrorMessage(), "Preset loading requires the message thread.");
    auto* knob = state.getParameter ("decay_s");
    knob->beginChangeGesture();
    EXPECT_EQ (processor.loadUserPresetFrom (file).getErrorMessage(), "Finish the current control edit before loading.");
    knob->endChangeGesture();
    EXPECT_EQ (processor.loadUserPresetFrom (dir.getChildFile ("None.qvroompreset")).getErrorMessage(),
               preset_text::notRegular);
    EXPECT_EQ (steps(), before);
    EXPECT_EQ (processor.uiState().presetIndex, 1);

    ASSERT_TRUE (processor.loadUserPresetFrom (file).wasOk());
    EXPECT_NEAR (value ("room_width_m"), 12.0f, 1e-4f);
    // Bypass and the locked mix stay as they were, so only the width of 12 comes from the file.
    EXPECT_EQ (value ("mix_pct"), mixBefore);
    EXPECT_EQ (value ("bypass"), 1.0f);
    EXPECT_EQ (processor.currentPresetName(), "Wide");
    EXPECT_EQ (steps(), before + 1);

    // Loading it again changes no parameter but still records the preset as one step.
    processor.setUiState ({ true, false, 3, 12.0f, nullptr });
    changed.clear();
    ASSERT_TRUE (processor.loadUserPresetFrom (file).wasOk());
    // No parameter differs, yet the index moves from 3 to -1, and that change is recorded and
    // undoable.
    EXPECT_TRUE (changed.empty());
    EXPECT_EQ (processor.uiState().presetIndex, -1);
    EXPECT_EQ (steps(), before + 2);
    ASSERT_TRUE (processor.undoEdit());
    EXPECT_EQ (processor.uiState().presetIndex, 3);
}

TEST_F (ProcessorEdits, ResetReturnsEverythingToTheStart)
{
    edit ("decay_s", 4.0f);
    set ("bypass", 1.0f);
    processor.setUiState ({ true, true, -1, 30.0f, std::make_shared<const UserPreset> (UserPreset { "P", {} }) });
    // Resetting restores parameter defaults, the default UI state with index 0 and a 12 dB range,
    // and empties the undo history.
    processor.resetToDefaults();
    for (auto* p : params())
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1e-6f) << p->getName (64);
    const auto ui = processor.uiState();
    EXPECT_FALSE (ui.mixLock || ui.sourceLock);
    EXPECT_EQ (ui.presetIndex, 0);
    EXPECT_EQ (ui.levelRangeDb, 12.0f);
    EXPECT_EQ (ui.preset, nullptr);
    EXPECT_FALSE (processor.canUndoEdit());
}
} // namespace
