#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Two stored sets of parameter values, A and B, one of them active. Flipping and copying
// are undoable actions on the undo manager they are given. The slots live in memory only.
// Message thread only.
namespace qv::parameters
{
class AbState
{
public:
    // Flips to the other side: the side being left keeps the current settings and the
    // other side's stored settings (if any) are applied. One transaction "Toggle A/B".
    void toggle (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);
    // Stores the current settings as the other side's. One transaction "Copy A/B".
    void copyToOther (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager);

    bool aIsActive() const noexcept { return which == 1; }

    // Slot 0 holds A, slot 1 holds B; both start empty.
    std::array<juce::ValueTree, 2> slots;
    // The inactive side's slot index.
    uint8_t which = 1;

private:
    class ToggleAction;
    class CopyAction;
};

namespace abdetail
{
    // "AbSnapshot" holding a copy of the parameter tree's state.
    juce::ValueTree snapshot (juce::AudioProcessorValueTreeState& state);
    // Sets every stored parameter (changed or not) without gestures.
    void applyTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);
} // namespace abdetail
} // namespace qv::parameters
