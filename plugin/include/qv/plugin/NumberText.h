#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qv::room
{
// A number from a state chunk or preset file, read in the classic "C" form whatever the
// locale and without the framework's reader, whose exponent overflows an int. Surrounding
// whitespace and one leading "+" are allowed. Nothing when the text is not one whole
// number (NaN included); an infinity of the number's sign when it lies beyond a double's
// range ("inf" and "infinity" read the same way), zero of its sign when it is too small.
std::optional<double> readNumber (const juce::String& text);
} // namespace qv::room
