/*
 * Provides A/B comparison as undoable actions. slots[which] holds the settings of the side not
 * currently shown. A toggle applies that slot, stores the live settings in the other slot, and
 * then flips which. A copy writes the live settings into slots[which], so both sides become equal.
 * Snapshots wrap a copy of the parameter state, and applyTreeToParameters reads it back by
 * parameter id.
 */
#include "qv/plugin/AbState.h"

namespace qv::parameters
{
class AbState::ToggleAction final : public juce::UndoableAction
{
public:
    ToggleAction (juce::AudioProcessorValueTreeState& s, AbState& o, juce::ValueTree snap, juce::ValueTree tgt, uint8_t from)
        : state (s), owner (o), snapshot (std::move (snap)), target (std::move (tgt)), fromWhich (from)
    {
    }

    bool perform() override
    {
        owner.slots[static_cast<size_t> (fromWhich ^ 1)] = snapshot; // the side being left keeps its settings
        abdetail::applyTreeToParameters (state, target);
        owner.which = static_cast<uint8_t> (fromWhich ^ 1);
        return true;
    }

    // Undo reapplies the settings taken before the toggle and flips back. slots[fromWhich] was
    // never written, so it still holds the other side.
    bool undo() override
    {
        abdetail::applyTreeToParameters (state, snapshot);
        owner.which = fromWhich;
        return true;
    }

private:
    juce::AudioProcessorValueTreeState& state;
    AbState& owner;
    juce::ValueTree snapshot, target;
    uint8_t fromWhich;
};

class AbState::CopyAction final : public juce::UndoableAction
{
public:
    CopyAction (AbState& o, uint8_t s, juce::ValueTree snap) : owner (o), slot (s), snapshot (std::move (snap)) {}

    bool perform() override
    {
        // previous is captured each time perform runs, so a redo saves whatever the slot holds at
        // that moment.
        previous = owner.slots[slot];
        owner.slots[slot] = snapshot;
        return true;
    }

    bool undo() override
    {
        owner.slots[slot] = previous;
        return true;
    }

private:
    AbState& owner;
    uint8_t slot;
    juce::ValueTree snapshot, previous;
};

void AbState::toggle (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
{
    auto snap = abdetail::snapshot (state);
    const auto w = which;
    // This is a deep copy, so later writes to the slot cannot change what this action applies.
    auto target = slots[w].createCopy();
    // Each toggle gets its own transaction and so its own undo step. The UndoManager takes
    // ownership of the action.
    undoManager.beginNewTransaction ("Toggle A/B");
    undoManager.perform (new ToggleAction (state, *this, std::move (snap), std::move (target), w));
}

void AbState::copyToOther (juce::AudioProcessorValueTreeState& state, juce::UndoManager& undoManager)
{
    auto snap = abdetail::snapshot (state);
    undoManager.beginNewTransaction ("Copy A/B");
    undoManager.perform (new CopyAction (*this, which, std::move (snap)));
}

namespace abdetail
{
    juce::ValueTree snapshot (juce::AudioProcessorValueTreeState& state)
    {
        juce::ValueTree tree ("AbSnapshot");
        tree.appendChild (state.copyState(), nullptr);
        return tree;
    }

    void applyTreeToParameters (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return;
        // The snapshot's one child is the copy snapshot() took. The parameter state's own tree is
        // not asked for its name: a host's restore may replace that tree on its thread meanwhile.
        const auto params = tree.getChild (0);
        if (! params.isValid())
            return;
        for (const auto& child : params)
        {
            if (! child.hasProperty ("value"))
                continue;
            // Values are stored in real units and converted back to 0..1. Children without a value
            // and ids with no matching parameter are skipped, and parameters absent from the tree
            // keep their current value.
            if (auto* p = state.getParameter (child.getProperty ("id").toString()))
                p->setValueNotifyingHost (
                    p->convertTo0to1 (static_cast<float> (static_cast<double> (child.getProperty ("value")))));
        }
    }
} // namespace abdetail
} // namespace qv::parameters
