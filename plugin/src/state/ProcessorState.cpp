#include "StateMigration.h"
#include "qv/plugin/QuietLog.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/plugin/StateChunk.h"

#include <cmath>
#include <vector>

namespace qv::room
{
namespace
{
    const juce::Identifier kRoot { "QuorvaneRoom" };
    const juce::Identifier kVersion { "version" };
    const juce::Identifier kUi { "UI" };
    const juce::Identifier kMixLock { "mix_lock" };
    const juce::Identifier kSourceLock { "source_lock" };
    const juce::Identifier kPresetIndex { "preset_index" };
    const juce::Identifier kLevelRange { "level_range_db" };
    const juce::Identifier kPresetRoot { "QuorvaneRoomPreset" };
    constexpr int kStateVersion = 5;

    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kId { "id" };
    const juce::Identifier kValue { "value" };

    // One parameter and the value a session stores for it, normalised.
    struct StoredValue
    {
        juce::RangedAudioParameter* parameter;
        float normalised;
    };

    // Read before the tree is handed to replaceState: from then on it is the parameter state's
    // own tree, which the message thread writes (the framework flushes parameter values into it
    // on a timer) under a lock that only the framework's own calls take.
    std::vector<StoredValue> storedValues (const juce::ValueTree& params, juce::AudioProcessorValueTreeState& tree)
    {
        std::vector<StoredValue> out;
        out.reserve (static_cast<size_t> (params.getNumChildren()));
        for (const auto& c : params)
            if (auto* p = c.hasType (kParam) ? tree.getParameter (c.getProperty (kId).toString()) : nullptr)
                out.push_back ({ p, p->convertTo0to1 (static_cast<float> (static_cast<double> (c.getProperty (kValue)))) });
        return out;
    }

    // replaceState skips a parameter whose snapped value equals the one restored, and a switch
    // keeps whatever raw value a host set (0.886 counts as on but reads back as 0.886): every
    // parameter is brought to exactly what the session holds.
    void settleOn (const std::vector<StoredValue>& stored)
    {
        for (const auto& [p, value] : stored)
            if (p->getValue() != value)
                p->setValueNotifyingHost (value);
    }
} // namespace

void RoomProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    try
    {
        juce::ValueTree root (kRoot);
        root.setProperty (kVersion, kStateVersion, nullptr);
        root.appendChild (parameters.copyState(), nullptr);

        juce::ValueTree ui (kUi);
        ui.setProperty (kMixLock, mixLock.load(), nullptr);
        ui.setProperty (kSourceLock, sourceLock.load(), nullptr);
        ui.setProperty (kPresetIndex, presetIndex.load(), nullptr);
        ui.setProperty (kLevelRange, levelRangeDb.load(), nullptr);
        const auto preset = userPreset.load();
        if (presetIndex.load() == -1 && preset != nullptr)
            ui.appendChild (encodeUserPreset (*preset), nullptr);
        root.appendChild (ui, nullptr);

        if (const auto xml = root.createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (...)
    {
        // Out of memory: no exception may reach the host. The host gets no chunk rather
        // than part of one; the plug-in itself is unchanged.
        destData.reset();
        logQuietly ("VE Dezi: out of memory while saving the session; its state was not saved.");
    }
}

void RoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        readState (data, sizeInBytes);
    }
    catch (...)
    {
        // Out of memory part way: no exception may reach the host, and no mix of the old
        // and the new state may stay.
        logQuietly ("VE Dezi: out of memory while loading the session; the plug-in was reset to its defaults.");
        try
        {
            resetToDefaults();
        }
        catch (...)
        {
            logQuietly ("VE Dezi: out of memory while resetting to the defaults.");
        }
    }
}

void RoomProcessor::readState (const void* data, int sizeInBytes)
{
    const auto xml = state_chunk::parse (data, sizeInBytes);
    const auto root = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    const auto params = root.getChildWithName (parameters.state.getType());
    const int version = root.hasProperty (kVersion) ? state_chunk::wholeNumberOr (root.getProperty (kVersion), 0) : 0;
    const auto catalogue = presetCatalogue (parameters);
    if (! root.hasType (kRoot) || version <= 0 || ! params.isValid())
    {
        // The tree too, not only the values: nothing of the session before stays to be saved.
        parameters.replaceState (state_chunk::checkedParameters (juce::ValueTree (parameters.state.getType()), catalogue));
        resetToDefaults();
        return;
    }

    const auto checked = state_chunk::checkedParameters (state_migration::upgrade (params, version), catalogue);
    const auto stored = storedValues (checked, parameters);
    parameters.replaceState (checked);
    settleOn (stored);
    history->clear();

    const auto ui = root.getChildWithName (kUi);
    UiState s;
    s.mixLock = state_chunk::switchOr (ui.getProperty (kMixLock), false);
    s.sourceLock = state_chunk::switchOr (ui.getProperty (kSourceLock), false);
    s.presetIndex = state_chunk::wholeNumberOr (ui.getProperty (kPresetIndex), 0);
    s.levelRangeDb = static_cast<float> (state_chunk::numberOr (ui.getProperty (kLevelRange), 12.0));
    if (s.presetIndex == -1)
    {
        UserPreset decoded;
        if (decodeUserPreset (ui.getChildWithName (kPresetRoot), catalogue, decoded).wasOk())
            s.preset = std::make_shared<const UserPreset> (std::move (decoded));
    }
    setUiState (s);
}
} // namespace qv::room
