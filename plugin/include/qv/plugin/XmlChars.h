#pragma once

#include <cstdint>

namespace qv::room
{
// A code point XML 1.0 allows in a document, raw or as a numeric reference.
constexpr bool isXmlChar (uint64_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace qv::room
