#pragma once

#include <string_view>

namespace qv::room
{
// The framework's XML parser, the value tree and the element's destructor each recurse once
// per nesting level, so a few hundred kilobytes of "<a>" would overflow the stack of whichever
// thread reads them. Our own files are a few levels deep; anything deeper than this is refused
// before parsing.
inline constexpr int kMaxXmlNesting = 32;

// True when no element in the text lies deeper than maxDepth. Follows tags and quoted
// attribute values just far enough to count open elements.
bool xmlNestingWithin (std::string_view text, int maxDepth = kMaxXmlNesting);
} // namespace qv::room
