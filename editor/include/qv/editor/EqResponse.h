#pragma once
// The equaliser overlay's copy of the eight wet bands and their magnitude curves, computed
// with the audio path's own band design at the processor's rate, so the drawn curve is the
// filter heard. Message thread; fixed arrays, nothing allocated per update.

#include "qv/engine/BandState.h"

#include <juce_core/juce_core.h>

#include <array>

namespace qv::room::ui::eq
{
inline constexpr int kBands = 8;
inline constexpr int kGridPoints = 1024;

// Types as the "type" choice orders them.
enum Type : int { bell = 0, lowShelf = 1, highShelf = 2, lowCut = 3, highCut = 4, notch = 5 };

struct Band
{
    bool on = false;
    bool bypass = false;
    int type = bell;
    double freqHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071;
    double slopeDb = 12.0;

    bool operator== (const Band&) const = default;

    bool hasGain() const { return type == bell || type == lowShelf || type == highShelf; }
    bool isCut() const { return type == lowCut || type == highCut; }
    bool hasQ() const { return type == bell || isCut() || type == notch; }
};

using Bands = std::array<Band, kBands>;

// The band as the processor hands it to the audio path: a bell's Q widens with its gain,
// a cut's slope snaps to whole orders of 12..48 dB/oct.
qv::BandState bandStateFor (const Band& band);
// A cut's slope as it runs: a multiple of 6 within 12..48.
double snappedSlope (double slopeDb);

struct Response
{
    Bands bands {};
    bool eqOn = true;
    bool valid = false;
    double sampleRate = 48000.0;
    std::array<double, kGridPoints> freqs {};
    std::array<std::array<float, kGridPoints>, kBands> bandDb {};
    std::array<float, kGridPoints> sumDb {};

    // Recomputes when anything differs from what the curves were made from; true when it did.
    bool update (const Bands& newBands, bool newEqOn, double newSampleRate);
    // Largest |sum| of the active bells and shelves: what the plot's range must hold.
    float gainExtentDb() const;
};

// "950 Hz", "1.25 kHz", "2.0 kHz", "12 kHz".
juce::String formatFreq (double hz);
// The next of 12, 18, 24, 30, 36, 48 dB/oct after the given slope, wrapping to 12.
double nextSlope (double slopeDb);

// The range preset nearest to v (the smaller on a tie).
float snapToRangePreset (float v);
// The range that holds a curve of the given extent: grows at once to the first preset that
// holds it, shrinks only to a preset whose 90 % holds it, never below the chosen range.
float fitRange (float current, float chosen, float extentDb);
} // namespace qv::room::ui::eq
