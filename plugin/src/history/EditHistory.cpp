/*
 * Records parameter edits as undoable steps made of complete before/after snapshots. The first
 * gesture start opens a step, and the step closes when the last open gesture ends;
 * beginGroup/endGroup hold one step open across several gestures. Closing a step captures the
 * state, drops it if nothing changed, and merges repeated edits of one parameter within a time
 * window. Undo, redo and A/B run through unrecorded, so the parameter changes they cause are not
 * recorded again. A clear requested off the message thread waits until a message-thread call
 * services it.
 */
#include "qv/plugin/EditHistory.h"

#include "qv/plugin/AbState.h"

namespace qv::room
{
namespace
{
    bool differs (float a, float b) { return ! (a == b); } // a NaN always differs

    // One recorded step from one complete state to another. The first perform comes from
    // recording it, when the parameters already hold the new state.
    class SnapshotStep final : public juce::UndoableAction
    {
    public:
        using Apply = std::function<void (const EditSnapshot&, const EditSnapshot&)>;

        SnapshotStep (Apply applyFn, EditSnapshot from, EditSnapshot to, int single, bool skipFirst)
            : apply (std::move (applyFn)), before (std::move (from)), after (std::move (to)), singleIndex (single),
              skipFirstPerform (skipFirst)
        {
        }

        // UndoManager::perform runs this at once. On that first run the parameters already hold
        // after, so applying is skipped; later redos do apply it.
        bool perform() override
        {
            if (skipFirstPerform)
                skipFirstPerform = false;
            else
                apply (after, before);
            return true;
        }

        bool undo() override
        {
            apply (before, after);
            return true;
        }

        int getSizeInUnits() override { return EditHistory::kStepUnits; }

        // Joins two single-parameter steps on the same parameter when the second starts where the
        // first ended. For example, a→b then b→c becomes a→c, undone in one go. Grouped or
        // multi-parameter steps carry -1 and never join.
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* nextAction) override
        {
            auto* next = dynamic_cast<SnapshotStep*> (nextAction);
            if (next == nullptr || singleIndex < 0 || next->singleIndex != singleIndex || next->before != after)
                return nullptr;
            return new SnapshotStep (apply, before, next->after, singleIndex, false);
        }

    private:
        Apply apply;
        EditSnapshot before, after;
        int singleIndex;
        bool skipFirstPerform;
    };
} // namespace

bool EditSnapshot::operator== (const EditSnapshot& other) const
{
    // Values are compared through differs, so a NaN anywhere makes two snapshots unequal.
    for (size_t i = 0; i < values.size(); ++i)
        if (differs (values[i], other.values[i]))
            return false;
    return presetIndex == other.presetIndex && preset == other.preset;
}

EditHistory::EditHistory (juce::AudioProcessor& p, Hooks h) : processor (p), hooks (std::move (h))
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

bool EditHistory::ignoring() const
{
    // Gestures off the message thread are not recorded, nor are those caused by undo, redo or A/B.
    return ! juce::MessageManager::existsAndIsCurrentThread() || ignoreCount > 0;
}

double EditHistory::now() const
{
    return hooks.clock ? hooks.clock() : juce::Time::getMillisecondCounterHiRes();
}

void EditHistory::parameterGestureChanged (int index, bool starting)
{
    if (index < 0 || index >= kNumParameters || ignoring())
        return;
    servicePendingClear();
    const auto bit = static_cast<size_t> (index);
    if (starting)
    {
        // A repeated start for a parameter already in a gesture is ignored, so a single end closes
        // it.
        if (openGestures.test (bit))
            return;
        if (! isOpen())
            openStep();
        openGestures.set (bit);
        return;
    }
    if (! openGestures.test (bit))
        return;
    openGestures.reset (bit);
    if (! isOpen())
        closeStep();
}

void EditHistory::beginGroup()
{
    if (ignoreCount > 0)
        return;
    servicePendingClear();
    // If a gesture is already open, its before snapshot is kept and the group extends that step.
    if (! isOpen())
        before = hooks.capture();
    inGroup = true;
    ++groupDepth;
}

void EditHistory::endGroup()
{
    if (ignoreCount > 0 || groupDepth == 0)
        return;
    --groupDepth;
    // Only the outermost endGroup closes the step, and only when no gesture is still open;
    // otherwise the last gesture end closes it.
    if (groupDepth == 0 && openGestures.none())
        closeStep();
}

void EditHistory::clear()
{
    pendingClear.exchange (true);
    if (juce::MessageManager::existsAndIsCurrentThread())
        servicePendingClear();
}

void EditHistory::servicePendingClear()
{
    // exchange clears the flag as it reads it, so one request clears the history once. Clearing
    // also abandons any half-open gesture or group.
    if (! pendingClear.exchange (false))
        return;
    undoManager.clearUndoHistory();
    openGestures.reset();
    groupDepth = 0;
    lastWasSingle = false;
}

void EditHistory::openStep()
{
    before = hooks.capture();
    inGroup = false;
}

void EditHistory::closeStep()
{
    auto after = hooks.capture();
    // An edit that ends where it began records nothing.
    if (after == before)
        return;

    int changed = 0;
    int index = -1;
    for (size_t i = 0; i < after.values.size(); ++i)
        if (differs (before.values[i], after.values[i]))
        {
            ++changed;
            index = static_cast<int> (i);
        }
    // A step counts as single only when exactly one value changed, the preset is unchanged and no
    // group was involved.
    const bool single = changed == 1 && after.presetIndex == before.presetIndex && after.preset == before.preset && ! inGroup;
    const int singleIndex = single ? index : -1;

    const double t = now();
    // For example, two drags of parameter 4 within kMergeWindowMs share one transaction, so the
    // UndoManager can coalesce them. A different parameter, a group, or a pause longer than the
    // window starts a new transaction.
    const bool merges = single && lastWasSingle && singleIndex == lastSingleIndex && t - lastStepTime < kMergeWindowMs;
    if (! merges)
        undoManager.beginNewTransaction();
    undoManager.perform (new SnapshotStep (hooks.apply, before, std::move (after), singleIndex, true));

    lastSingleIndex = singleIndex;
    lastStepTime = t;
    lastWasSingle = singleIndex >= 0;
}

template <typename Action>
bool EditHistory::unrecorded (Action&& action)
{
    servicePendingClear();
    // This is refused while a step is open, so the history is not moved under a gesture in
    // progress.
    if (isOpen())
        return false;
    ++ignoreCount;
    // Setting lastWasSingle to false stops the next edit from merging into a step from before the
    // jump. The guard lowers the count even if the action throws.
    lastWasSingle = false;
    const juce::ScopeGuard lower { [this] { --ignoreCount; } };
    return action();
}

bool EditHistory::undo()
{
    return unrecorded ([this] { return undoManager.undo(); });
}

bool EditHistory::redo()
{
    return unrecorded ([this] { return undoManager.redo(); });
}

bool EditHistory::canUndo()
{
    servicePendingClear();
    return undoManager.canUndo();
}

bool EditHistory::canRedo()
{
    servicePendingClear();
    return undoManager.canRedo();
}

bool EditHistory::toggleAb (parameters::AbState& ab, juce::AudioProcessorValueTreeState& state)
{
    // A/B actions go into the same UndoManager, so they take turns with recorded edits in one
    // history.
    return unrecorded ([&] { ab.toggle (state, undoManager); return true; });
}

bool EditHistory::copyAb (parameters::AbState& ab, juce::AudioProcessorValueTreeState& state)
{
    return unrecorded ([&] { ab.copyToOther (state, undoManager); return true; });
}
} // namespace qv::room
