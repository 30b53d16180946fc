/*
 * Connects the processor's parameters and preset selection to its edit history and to preset
 * files. captureEdit and applyEdit convert the parameters plus the atomics presetIndex and
 * userPreset into snapshots and back, and the history is built with them as its capture and apply
 * hooks. Preset loads and saves run on the message thread, refuse while a history group is open,
 * and wrap their changes in one group. The public wrappers turn any exception into a logged
 * message and a failed Result. presetIndex -1 together with a userPreset pointer means a user
 * preset is selected; any other index names a factory preset.
 */
#include "qv/plugin/QuietLog.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

namespace qv::room
{
namespace
{
    bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    // Returns null when the entry at i is not a ranged parameter, and callers then skip that
    // index.
    juce::RangedAudioParameter* rangedAt (const juce::Array<juce::AudioProcessorParameter*>& params, int i)
    {
        return dynamic_cast<juce::RangedAudioParameter*> (params[i]);
    }

    // Closing a group records its undo step, which takes memory; running out of it there
    // loses that step but not the edit, and throws nothing.
    void endGroupQuietly (EditHistory& history) noexcept
    {
        try
        {
            history.endGroup();
        }
        catch (...)
        {
            logQuietly ("VE Dezi: out of memory while recording an undo step; the edit stays without it.");
        }
    }

    // Opens one history group for the lifetime of the object.
    struct Group
    {
        // The group begins when the object is made and ends when it goes out of scope, so every
        // return path closes it, and closing never throws.
        explicit Group (EditHistory& h) : history (h) { history.beginGroup(); }
        ~Group() { endGroupQuietly (history); }
        EditHistory& history;
    };
} // namespace

// Each atomic is loaded on its own, so a store from another thread between two loads can mix old
// and new fields.
UiState RoomProcessor::uiState() const
{
    UiState s;
    s.mixLock = mixLock.load();
    s.sourceLock = sourceLock.load();
    s.presetIndex = presetIndex.load();
    s.levelRangeDb = levelRangeDb.load();
    s.preset = userPreset.load();
    return s;
}

void RoomProcessor::setUiState (const UiState& s)
{
    mixLock.store (s.mixLock);
    sourceLock.store (s.sourceLock);
    // Every negative index becomes -1 and large ones are capped at 11: for example 14 stores 11
    // and -5 stores -1.
    presetIndex.store (s.presetIndex < 0 ? -1 : std::min (s.presetIndex, 11));
    // The incoming preset pointer is kept only when the raw index is exactly -1, so a factory
    // selection clears any user preset.
    userPreset.store (s.presetIndex == -1 ? s.preset : nullptr);
    // A range that is NaN, infinite, zero or negative falls back to 12.
    levelRangeDb.store (std::isfinite (s.levelRangeDb) && s.levelRangeDb > 0.0f ? s.levelRangeDb : 12.0f);
}

EditSnapshot RoomProcessor::captureEdit() const
{
    EditSnapshot s;
    const auto& params = juce::AudioProcessor::getParameters();
    // At most kNumParameters entries are captured, fewer if the processor lists fewer, and values
    // are kept in plain units rather than 0..1.
    for (int i = 0; i < std::min (kNumParameters, params.size()); ++i)
        if (auto* p = rangedAt (params, i))
            s.values[static_cast<size_t> (i)] = p->convertFrom0to1 (p->getValue());
    s.presetIndex = presetIndex.load();
    s.preset = userPreset.load();
    return s;
}

// Only the entries where the two snapshots differ are written. If the reference and target differ
// only in width (6 m against 8 m), width alone is set, so other controls keep their current
// values.
void RoomProcessor::applyEdit (const EditSnapshot& target, const EditSnapshot& reference)
{
    const auto& params = juce::AudioProcessor::getParameters();
    for (int i = 0; i < std::min (kNumParameters, params.size()); ++i)
    {
        const auto k = static_cast<size_t> (i);
        if (target.values[k] == reference.values[k]) // a NaN on either side differs
            continue;
        if (auto* p = rangedAt (params, i))
            p->setValueNotifyingHost (p->convertTo0to1 (target.values[k]));
    }
    // The index and the pointer are stored together whenever either one differs, so they never
    // come from different snapshots.
    if (target.presetIndex != reference.presetIndex || target.preset != reference.preset)
    {
        presetIndex.store (target.presetIndex);
        userPreset.store (target.preset);
    }
}

// These forward to the history; the A/B calls also pass abState and the value tree.
bool RoomProcessor::undoEdit() { return history->undo(); }
bool RoomProcessor::redoEdit() { return history->redo(); }
bool RoomProcessor::canUndoEdit() { return history->canUndo(); }
bool RoomProcessor::canRedoEdit() { return history->canRedo(); }
bool RoomProcessor::abToggle() { return history->toggleAb (abState, parameters); }
bool RoomProcessor::abCopy() { return history->copyAb (abState, parameters); }

juce::String RoomProcessor::currentPresetName() const
{
    const auto s = uiState();
    if (s.presetIndex != -1)
        return kFactoryPresets[static_cast<size_t> (std::clamp (s.presetIndex, 0, kNumFactoryPresets - 1))].name;
    if (s.preset != nullptr)
        return s.preset->name;
    return "Custom";
}

void RoomProcessor::loadFactoryPreset (int index)
{
    // The history takes groups on the message thread only.
    bool grouped = false;
    try
    {
        // Off the message thread the preset is still applied, only without an undo group.
        if (onMessageThread())
        {
            history->beginGroup();
            grouped = true;
        }
        applyFactoryPreset (parameters, index, mixLock.load());
        presetIndex.store (std::clamp (index, 0, kNumFactoryPresets - 1));
        userPreset.store (nullptr);
    }
    catch (...)
    {
        logQuietly ("VE Dezi: out of memory while loading a factory preset.");
    }
    // This runs outside the try, so a throw in the middle of a load still closes the group that
    // was opened.
    if (grouped)
        endGroupQuietly (*history);
}

// Any exception from saveUserPreset is reported as the write-failure text.
juce::Result RoomProcessor::saveUserPresetTo (const juce::File& folder, const juce::String& name, bool replaceConfirmed,
                                              const juce::MemoryBlock* confirmedBytes)
{
    try
    {
        return saveUserPreset (folder, name, replaceConfirmed, confirmedBytes);
    }
    catch (...)
    {
        logQuietly ("VE Dezi: out of memory while saving a preset.");
        return juce::Result::fail (preset_text::writeFailed);
    }
}

juce::Result RoomProcessor::loadUserPresetFrom (const juce::File& file)
{
    try
    {
        return loadUserPreset (file);
    }
    catch (...)
    {
        logQuietly ("VE Dezi: out of memory while loading a preset.");
        return juce::Result::fail (preset_text::unreadable);
    }
}

juce::Result RoomProcessor::saveUserPreset (const juce::File& folder, const juce::String& name, bool replaceConfirmed,
                                            const juce::MemoryBlock* confirmedBytes)
{
    if (! onMessageThread())
        return juce::Result::fail ("Preset saving requires the message thread.");
    history->servicePendingClear();
    // While a group is open the save is refused instead of nesting inside it.
    if (history->isOpen())
        return juce::Result::fail ("Finish the current control edit before saving.");

    UserPreset current;
    current.name = name;
    // Bypass is left out, and every other ranged value is stored in plain units under its
    // parameter ID.
    for (auto* p : juce::AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() != "bypass")
            current.values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    // Encoding and decoding again validates and normalises what gets written.
    UserPreset checked;
    if (auto r = decodeUserPreset (encodeUserPreset (current), parameters, checked); r.failed())
        return r;
    // The file is written only after the round trip succeeds, and the selection changes only after
    // the write succeeds.
    if (auto r = writeUserPreset (folder, checked, replaceConfirmed, confirmedBytes); r.failed())
        return r;

    const Group group (*history);
    userPreset.store (std::make_shared<const UserPreset> (std::move (checked)));
    presetIndex.store (-1);
    return juce::Result::ok();
}

juce::Result RoomProcessor::loadUserPreset (const juce::File& file)
{
    if (! onMessageThread())
        return juce::Result::fail ("Preset loading requires the message thread.");
    history->servicePendingClear();
    if (history->isOpen())
        return juce::Result::fail ("Finish the current control edit before loading.");

    UserPreset preset;
    if (auto r = readUserPreset (file, parameters, preset); r.failed())
        return r;

    const Group group (*history);
    // With the mix lock on, the loaded preset's mix_pct is skipped; bypass is never loaded.
    const bool keepMix = mixLock.load();
    for (const auto& [id, value] : preset.values)
    {
        if (id == "bypass" || (keepMix && id == "mix_pct"))
            continue;
        auto* p = parameters.getParameter (id);
        if (p == nullptr)
            continue;
        const float normalised = p->convertTo0to1 (value);
        if (normalised == p->getValue()) // a NaN differs
            continue;
        // Each changed parameter gets its own begin/set/end gesture.
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
    userPreset.store (std::make_shared<const UserPreset> (std::move (preset)));
    presetIndex.store (-1);
    return juce::Result::ok();
}

void RoomProcessor::resetToDefaults()
{
    for (auto* p : juce::AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    // A default UiState passes through the same checks as any other, so the level range ends
    // finite and positive.
    setUiState ({});
    history->clear();
}
} // namespace qv::room
