#pragma once
// An accessibility value that screen readers can read but not set, taken fresh on each read.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class ReadOnlyValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyValue (std::function<juce::String()> text) : read (std::move (text)) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return read ? read() : juce::String(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> read;
};
} // namespace qv::room::ui
