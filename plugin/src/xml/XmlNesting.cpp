/*
 * Checks with a single character scan, without parsing, that element nesting in text never goes
 * deeper than maxDepth. Each '<' not followed by '/', '?' or '!' opens a level, and each closing
 * tag or '/>' ends one. Quoted attribute values are skipped, so a '>' inside them does not end the
 * tag.
 */
#include "qv/plugin/XmlNesting.h"

#include <algorithm>

namespace qv::room
{
bool xmlNestingWithin (std::string_view text, int maxDepth)
{
    int depth = 0;
    enum { content, openTag, closeTag, quoted } where = content;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        switch (where)
        {
            case content:
                if (c != '<' || i + 1 >= text.size())
                    break;
                if (text[i + 1] == '/')
                    where = closeTag;
                else if (text[i + 1] != '?' && text[i + 1] != '!')
                {
                    where = openTag;
                    // Depth is checked when the tag opens, so a self-closing tag one level past
                    // maxDepth already fails.
                    if (++depth > maxDepth)
                        return false;
                }
                break;
            case openTag:
                if (c == '"' || c == '\'')
                {
                    quote = c;
                    where = quoted;
                }
                else if (c == '>')
                {
                    depth -= text[i - 1] == '/' ? 1 : 0;
                    where = content;
                }
                break;
            case closeTag:
                if (c == '>')
                {
                    depth = std::max (0, depth - 1);
                    where = content;
                }
                break;
            case quoted:
                if (c == quote)
                    where = openTag;
                break;
        }
    }
    return true;
}
} // namespace qv::room
