#pragma once

#include "qv/editor/Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace qv::room::ui
{
// The small upper-case caption above a group of controls, in the palette's soft text.
void drawCaption (juce::Graphics& g, const Palette& palette, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification);
} // namespace qv::room::ui
