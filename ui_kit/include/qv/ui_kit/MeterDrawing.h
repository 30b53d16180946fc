#pragma once
// Drawing of the knob strip's level meters: the caption above a meter and one meter bar with
// its fill, clip mark and peak line. Message thread.

#include "qv/ui_kit/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace qv::ui::meter
{
// The caption, upper-cased and centred in area (rounded to whole points), in dimText.
void paintHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Theme& theme);

// One bar filling area from the bottom up. level and peak are in the unit of minDb..maxDb.
// A level at or above maxDb adds the warning mark at the top; a peak above minDb draws its
// line, in the warning colour at or above maxDb.
void paintLevelFill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float level, float peak,
                     float minDb, float maxDb);
} // namespace qv::ui::meter
