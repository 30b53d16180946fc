#pragma once
// The kit's slider base: its value text box, when editable at all, opens on double-click only,
// so a single click on the number never steals the gesture from a drag.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::ui
{
class SuiteSlider : public juce::Slider
{
public:
    SuiteSlider();
    SuiteSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox);

    // JUCE rebuilds the text box when the look-and-feel or the text-box style changes, and
    // makes it editable on single click after adding it (and again on re-enabling): the
    // rule is applied after each of these.
    void childrenChanged() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;

private:
    void editOnDoubleClickOnly();
};
} // namespace qv::ui
