#pragma once
// The two chips in the equaliser overlay's corner: power (the whole wet equaliser on or off)
// and range (steps the plot's level range). The overlay sets what they show and what a click
// does. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui::eq
{
class ChipBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    ChipBase();
    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    void click();
    // The chip's outline rectangle: the bounds moved in by half a point.
    juce::Rectangle<float> outline() const;
    void paintFocusRing (juce::Graphics&) const;
};

class PowerChip final : public ChipBase
{
public:
    PowerChip();
    bool on = true;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

class RangeChip final : public ChipBase
{
public:
    RangeChip();
    int rangeDb = 12;
    juce::String text() const;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
} // namespace qv::room::ui::eq
