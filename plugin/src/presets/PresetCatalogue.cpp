/*
 * Describes every ranged parameter for preset decoding: its id, range, default in real units,
 * version hint, and whether it takes only whole values. The two overloads that take the parameter
 * state rebuild this catalogue on each call and pass it to the catalogue-based overloads.
 */
#include "qv/plugin/RoomPresets.h"

namespace qv::room
{
PresetCatalogue presetCatalogue (juce::AudioProcessorValueTreeState& state)
{
    PresetCatalogue out;
    for (auto* p : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        PresetParameter entry;
        entry.id = ranged->getParameterID();
        entry.range = ranged->getNormalisableRange();
        // Bool, choice and int parameters count as whole; every other type is treated as not
        // whole.
        entry.whole = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                      || dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr
                      || dynamic_cast<juce::AudioParameterInt*> (ranged) != nullptr;
        // getDefaultValue is normalised, so it is converted back to real units.
        entry.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        entry.versionHint = ranged->getVersionHint();
        out.push_back (std::move (entry));
    }
    return out;
}

juce::Result decodeUserPreset (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state, UserPreset& out)
{
    return decodeUserPreset (tree, presetCatalogue (state), out);
}

juce::Result readUserPreset (const juce::File& file, juce::AudioProcessorValueTreeState& state, UserPreset& out)
{
    return readUserPreset (file, presetCatalogue (state), out);
}
} // namespace qv::room
