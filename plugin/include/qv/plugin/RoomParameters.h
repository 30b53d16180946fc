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

// The IDs of the parameters other than the equaliser bands' own: in host index order the
// first 24 come before the bands and the last two ("predelay_sync", "predelay_note") after.
inline constexpr std::array<const char*, 26> kScalarParameterIds {
    "room_width_m", "room_depth_m",   "room_height_m", "decay_s",      "low_decay_x",  "surfaces",
    "diffusion_pct", "predelay_ms",   "source_x_m",    "source_y_m",   "source_height_m",
    "source_width_m", "listener_x_m", "listener_y_m",  "listener_height_m", "listener_mic",
    "distance_law",  "early_late_db", "stereo_pct",    "direct_db",    "mix_pct",      "output_db",
    "bypass",        "post_eq_on",    "predelay_sync", "predelay_note"
};
constexpr int kParametersBeforeBands = 24;

// Every parameter ID in host index order.
const juce::StringArray& parameterIds();

// The layout, built once per processor. The choice names of "surfaces" follow the
// user's region at the time of the call.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace qv::room
