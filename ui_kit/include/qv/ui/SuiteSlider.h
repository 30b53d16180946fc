#pragma once
// The kit's slider base: its value text box, when editable at all, opens on double-click only,
// so a single click on the number never steals the gesture from a drag.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::ui
{
class SuiteSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    // The slider rebuilds its text box whenever its look-and-feel or text-box style changes;
    // the rule is applied to every new one.
    void childrenChanged() override;
};
} // namespace qv::ui
