#pragma once
// The equaliser plot's mapping between frequencies and levels and its points, and the small
// pure helpers its drawing and texts use: grid ticks, level labels, gain text, slope steps.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <vector>

namespace qv::ui::model
{
// The plot's level ranges (± dB) the user steps through.
inline constexpr std::array<float, 4> kLevelRangePresetsDb { 3.0f, 6.0f, 12.0f, 30.0f };

// Logarithmic frequency from 10 Hz to topHz() across, linear level from bottomDb to topDb up.
struct CoordMap
{
    juce::Rectangle<float> plot;
    double sampleRate = 48000.0;
    float topDb = 30.0f, bottomDb = -30.0f;

    // The highest frequency drawn: 0.475 of the rate, at most 30 kHz.
    double topHz() const;
    float xOf (double hz) const;
    double hzAt (float x) const;
    // Clamped into the plot's height.
    float yOf (double dB) const;
    double dBAt (float y) const;
};

struct FreqTick
{
    double hz;
    juce::String label;
    bool major;
};

struct DbTick
{
    float db;
    juce::String label;
};

// "+3.0 dB", "-2.5 dB", "0.0 dB"; callers pass 0 for |dB| < 0.05.
juce::String formatGain (double db);
// Every candidate line from 10 Hz to 100 kHz with lo < f <= hi.
std::vector<FreqTick> freqTicks (double lo, double hi);
// The label step for a range: fixed for the presets, else a divisor giving at least 4 labels.
float curveDbLabelStep (float rangeDb);
// Labels at multiples of the range's step between bottom and top.
std::vector<DbTick> curveDbTicks (float topDb, float bottomDb, float rangeDb);
// The candidate slopes within lo..hi, each passed through snap, without repeats.
std::vector<double> slopeMenuSteps (double lo, double hi, const std::function<double (double)>& snap);
} // namespace qv::ui::model
