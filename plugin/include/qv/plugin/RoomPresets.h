#pragma once

#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/UserPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Factory presets and the user preset operations bound to the processor's parameters.
namespace qv::room
{
// One factory row; every field is in its parameter's own units and named after its ID.
struct FactoryPreset
{
    const char* name;
    float room_width_m;
    float room_depth_m;
    float room_height_m;
    float decay_s;
    int32_t surfaces;
    float diffusion_pct;
    float predelay_ms;
    float source_x_m;
    float source_y_m;
    float source_height_m;
    float source_width_m;
    float listener_x_m;
    float listener_y_m;
    float listener_height_m;
    float mix_pct;
};

inline constexpr int kNumFactoryPresets = 12;
extern const std::array<FactoryPreset, kNumFactoryPresets> kFactoryPresets;

// Returns every parameter but bypass (and the mix when keepMix) to its default, then
// sets the row's fields, each inside its own change gesture and only when it changes.
// The index is clamped to 0..11. The caller groups the load into one undo step.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index, bool keepMix);

// What the decoder needs to know about the processor's parameters, in index order.
PresetCatalogue presetCatalogue (juce::AudioProcessorValueTreeState& state);

juce::Result decodeUserPreset (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state, UserPreset& out);
juce::Result readUserPreset (const juce::File& file, juce::AudioProcessorValueTreeState& state, UserPreset& out);
} // namespace qv::room
