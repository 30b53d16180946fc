#pragma once
// A labelled row with an on/off switch at its right end (the settings popover's options).
// A click, Space or Return, or the accessibility toggle flips it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class ToggleRow : public juce::Component, public juce::SettableTooltipClient
{
public:
    // captionStyle draws the label as a small upper-case caption.
    ToggleRow (juce::String label, bool captionStyle);

    std::function<void (bool)> onChange; // after every flip, with the new state
    juce::String label;
    bool captionStyle;
    bool on = false;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void flip();
};
} // namespace qv::room::ui
