#pragma once
// The product's own accessor of the brand face, used by the room view, the equaliser overlay
// and the editor's small widgets. Unlike qv::ui::type it keeps the height as given.

#include <juce_graphics/juce_graphics.h>

namespace qv::room::ui
{
juce::Font archivo (float height, bool extraBold);
} // namespace qv::room::ui
