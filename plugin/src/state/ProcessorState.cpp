#include "StateMigration.h"
#include "qv/room/RoomPresets.h"
#include "qv/room/RoomProcessor.h"
#include "qv/room/StateChunk.h"

#include <cmath>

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
    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kId { "id" };
    const juce::Identifier kValue { "value" };
    constexpr int kStateVersion = 5;

    // Attribute text as a whole number, truncated like the framework's reading but
    // without its overflow on long digit strings.
    int wholeNumber (const juce::var& v, int fallback)
    {
        const double d = static_cast<double> (v);
        if (! std::isfinite (d))
            return fallback;
        return static_cast<int> (std::clamp (d, -1.0e9, 1.0e9));
    }

    // Every parameter of the layout gets one usable value: a missing child or value takes
    // the default (replaceState alone would keep the current value), anything outside
    // the range or not a finite number is brought into it.
    void completeParameters (juce::ValueTree& params, const juce::Array<juce::AudioProcessorParameter*>& all)
    {
        for (auto* p : all)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;
            const auto id = ranged->getParameterID();
            const auto& range = ranged->getNormalisableRange();
            const double def = ranged->convertFrom0to1 (ranged->getDefaultValue());

            juce::ValueTree found;
            for (const auto& c : params)
                if (c.hasType (kParam) && c.getProperty (kId).toString() == id)
                    found = c; // the framework takes the last of duplicates
            if (! found.isValid())
            {
                found = juce::ValueTree (kParam);
                found.setProperty (kId, id, nullptr);
                params.appendChild (found, nullptr);
            }
            double v = found.hasProperty (kValue) ? static_cast<double> (found.getProperty (kValue)) : def;
            if (std::isnan (v))
                v = def;
            v = std::clamp (v, static_cast<double> (range.start), static_cast<double> (range.end));
            found.setProperty (kValue, v, nullptr);
        }
    }

    // replaceState skips a parameter whose snapped value equals the one restored, and a switch
    // keeps whatever raw value a host set (0.886 counts as on but reads back as 0.886): every
    // parameter is brought to exactly what the session holds.
    void settleOnStoredValues (const juce::ValueTree& params, juce::AudioProcessorValueTreeState& tree)
    {
        for (const auto& c : params)
        {
            auto* p = c.hasType (kParam) ? tree.getParameter (c.getProperty (kId).toString()) : nullptr;
            if (p == nullptr)
                continue;
            const float stored = p->convertTo0to1 (static_cast<float> (static_cast<double> (c.getProperty (kValue))));
            if (p->getValue() != stored)
                p->setValueNotifyingHost (stored);
        }
    }
} // namespace

void RoomProcessor::getStateInformation (juce::MemoryBlock& destData)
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

void RoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = state_chunk::parse (data, sizeInBytes);
    const auto root = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    const auto params = root.getChildWithName (parameters.state.getType());
    const int version = root.hasProperty (kVersion) ? wholeNumber (root.getProperty (kVersion), 0) : 0;
    if (! root.hasType (kRoot) || version <= 0 || ! params.isValid())
    {
        resetToDefaults();
        return;
    }

    auto upgraded = state_migration::upgrade (params, version);
    completeParameters (upgraded, juce::AudioProcessor::getParameters());
    parameters.replaceState (upgraded);
    settleOnStoredValues (upgraded, parameters);
    history->clear();

    const auto ui = root.getChildWithName (kUi);
    UiState s;
    s.mixLock = static_cast<bool> (ui.getProperty (kMixLock, false));
    s.sourceLock = static_cast<bool> (ui.getProperty (kSourceLock, false));
    s.presetIndex = wholeNumber (ui.getProperty (kPresetIndex, 0), 0);
    s.levelRangeDb = static_cast<float> (static_cast<double> (ui.getProperty (kLevelRange, 12.0)));
    if (s.presetIndex == -1)
    {
        UserPreset decoded;
        if (decodeUserPreset (ui.getChildWithName (kPresetRoot), parameters, decoded).wasOk())
            s.preset = std::make_shared<const UserPreset> (std::move (decoded));
    }
    setUiState (s);
}
} // namespace qv::room
