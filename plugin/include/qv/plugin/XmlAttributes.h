#pragma once

#include <juce_core/juce_core.h>

namespace qv::room
{
// Our elements carry a handful of attributes; the framework reaches each one by walking a
// list, so checking many would take quadratic time.
inline constexpr int kMaxXmlAttributes = 64;

// True when no element of the tree has an attribute whose name starts with "base64:" (the
// value tree would decode it into a block of whatever size its text claims) or two
// attributes of the same name (the value tree reads the first, its writer keeps the last,
// so a value would change on save and reload), nor more than kMaxXmlAttributes
// attributes. Files of ours hold none of these.
bool plainXmlAttributes (const juce::XmlElement& root);
} // namespace qv::room
