#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The plug-in's 82 host parameters. The host and the edit history address them by index
// (the order of the layout), everything else by ID.
namespace qv::room
{
constexpr int kNumParameters = 82;
constexpr int kNumPostEqBands = 8;

// The choice texts of each band's "type" parameter, in type order.
inline constexpr std::array<const char*, 6> kEqTypeNames { "Bell", "Low shelf", "High shelf", "Low cut", "High cut", "Notch" };

// "post" + band + "_" + field, e.g. post3_freq_hz. The band number is not checked.
juce::String postEqBandId (int band, const char* field);

struct EqBandDefault
{
    bool on;
    int type; // index into the band type choice
    float freqHz;
    float gainDb;
    float q;
    float slopeDbPerOct;
};

// Defaults of the eight user equaliser bands.
extern const std::array<EqBandDefault, kNumPostEqBands> kEqBandDefaults;

// Every parameter ID in host index order.
const juce::StringArray& parameterIds();

// The layout, built once per processor. The choice names of "surfaces" follow the
// user's region at the time of the call.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qv::room
