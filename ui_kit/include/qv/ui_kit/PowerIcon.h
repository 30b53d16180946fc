#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qv::ui
{
// A power symbol in a 16 by 16 box, as one path to fill with one colour (the outlines of its
// arc and its stroke); the caller transforms it into place.
juce::Path powerIconPath();
} // namespace qv::ui
