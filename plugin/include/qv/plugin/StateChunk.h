#pragma once

#include "qv/plugin/UserPreset.h"

#include <juce_core/juce_core.h>

#include <memory>

// The host's state chunk in the framework's binary wrapping: "VC2!", the text's byte count
// (32-bit little-endian), the XML text and a zero byte.
namespace qv::room::state_chunk
{
inline constexpr uint32_t kMagic = 0x21324356;

// The chunk's XML, or nothing when the wrapping is broken, the text is one the
// framework's parser cannot be trusted with (the checks of the preset reader: the parser
// hangs or reads past its buffer on some such texts) or it nests elements deeper than any
// state does.
// The same goes for attributes the value tree would misread (see plainXmlAttributes).
std::unique_ptr<juce::XmlElement> parse (const void* data, int size);

// The chunk's parameter tree made safe to hand to the framework, which binds every child
// carrying a parameter's "id", whatever its type, and reads its value with its own number
// reader: only "PARAM" children stay, one per ID (the last, as the framework would bind
// it), and every parameter of the catalogue gets a finite value in its range. A value that
// is missing or not a number takes the parameter's default, one beyond the range its end.
// Children with other IDs keep their text. Always a new tree.
juce::ValueTree checkedParameters (const juce::ValueTree& params, const PresetCatalogue& catalogue);

// Attribute values read with readNumber, never the framework's number reader. Values set
// by code (not text) are taken as they are.
double numberOr (const juce::var& value, double fallback); // infinities stay
int wholeNumberOr (const juce::var& value, int fallback); // truncated, within +-1e9
bool switchOr (const juce::var& value, bool fallback); // a number (non-zero: on), "true" or "false"
} // namespace qv::room::state_chunk
