#include "qv/plugin/XmlAttributes.h"

#include <algorithm>
#include <vector>

namespace qv::room
{
bool plainXmlAttributes (const juce::XmlElement& root)
{
    std::vector<juce::String> names;
    // Iterative, so that no nesting depth can exhaust the stack; std::vector, as it reports
    // running out of memory by throwing.
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();
        const int count = e->getNumAttributes();
        if (count > kMaxXmlAttributes)
            return false;
        names.clear();
        for (int i = 0; i < count; ++i)
        {
            const auto& name = e->getAttributeName (i);
            if (name.startsWith ("base64:"))
                return false;
            names.push_back (name);
        }
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return false;
        for (const auto* child : e->getChildIterator())
            pending.push_back (child);
    }
    return true;
}
} // namespace qv::room
