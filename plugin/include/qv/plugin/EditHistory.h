#pragma once

#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/UserPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>

namespace qv::parameters
{
class AbState;
}

namespace qv::room
{
// One undo state: every parameter's value in its own units (by parameter index), the
// preset index and the current user preset.
struct EditSnapshot
{
    std::array<float, kNumParameters> values {};
    int32_t presetIndex = -1;
    std::shared_ptr<const UserPreset> preset;

    // Values compare as floats (a NaN equals nothing), the preset by identity.
    bool operator== (const EditSnapshot& other) const;
    bool operator!= (const EditSnapshot& other) const { return ! (*this == other); }
};

// Turns complete parameter gestures and explicit groups into undo steps on one undo
// manager, which also carries the A/B actions. Repeated edits of one parameter less than
// 500 ms apart merge into one step; value changes without a gesture are not recorded.
// Everything runs on the message thread, except clear(), which may be asked from any.
class EditHistory final : private juce::AudioProcessorParameter::Listener
{
public:
    struct Hooks
    {
        std::function<EditSnapshot()> capture;
        // (target, reference): set every parameter that differs, without gestures.
        std::function<void (const EditSnapshot&, const EditSnapshot&)> apply;
        std::function<double()> clock; // milliseconds; empty: the high-resolution counter
    };

    static constexpr double kMergeWindowMs = 500.0;
    static constexpr int kStepUnits = 352;

    EditHistory (juce::AudioProcessor& processor, Hooks hooks);
    ~EditHistory() override;

    void beginGroup();
    void endGroup();

    // Drops every step. Off the message thread it is only flagged and carried out by the
    // next message-thread operation.
    void clear();
    void servicePendingClear();

    void openStep();
    void closeStep();

    bool isOpen() const noexcept { return openGestures.any() || groupDepth > 0; }
    bool ignoring() const;

    // The processor's entry points: each services a pending clear first and refuses while
    // a step is open; what they change is never recorded as a new edit.
    bool undo();
    bool redo();
    bool canUndo();
    bool canRedo();
    bool toggleAb (parameters::AbState& ab, juce::AudioProcessorValueTreeState& state);
    bool copyAb (parameters::AbState& ab, juce::AudioProcessorValueTreeState& state);

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    double now() const;
    template <typename Action>
    bool unrecorded (Action&& action);

    juce::AudioProcessor& processor;
    Hooks hooks;
    juce::UndoManager undoManager { 30000, 30 };
    std::bitset<kNumParameters> openGestures;
    int groupDepth = 0;
    int ignoreCount = 0;
    EditSnapshot before;
    std::atomic<bool> pendingClear { false };
    bool lastWasSingle = false;
    bool inGroup = false;
    int lastSingleIndex = -1;
    double lastStepTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
} // namespace qv::room
