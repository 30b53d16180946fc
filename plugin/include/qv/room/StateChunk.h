#pragma once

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
std::unique_ptr<juce::XmlElement> parse (const void* data, int size);
} // namespace qv::room::state_chunk
