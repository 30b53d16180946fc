#pragma once
// What the post equaliser runs for a user band's parameter values: shared by the audio path
// and the editor's drawn curves, so that the curve shown is the filter heard.

#include "qv/engine/BandState.h"

namespace qv::room
{
// Cut slopes in 6 dB steps, 12..48 dB per octave.
double snappedCutSlope (double slopeDb);

// The bell's Q widens as its gain shrinks; cuts take the snapped slope, every other type
// 12 dB per octave. The type is rounded to the nearest choice (ties to even), 0..5.
BandState userBandState (bool on, bool bypass, double type, double freqHz, double gainDb, double q, double slopeDb);
} // namespace qv::room
