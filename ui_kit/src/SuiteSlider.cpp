/*
 * Keeps a slider's text-entry label editable by double-click only. The rule is reapplied after
 * construction and after every children, look-and-feel or enablement change, since these can
 * recreate or reconfigure the text box.
 */
#include "qv/ui_kit/SuiteSlider.h"

namespace qv::ui
{
SuiteSlider::SuiteSlider() { editOnDoubleClickOnly(); }

SuiteSlider::SuiteSlider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox)
    : juce::Slider (style, textBox)
{
    editOnDoubleClickOnly();
}

void SuiteSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    editOnDoubleClickOnly();
}

void SuiteSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    editOnDoubleClickOnly();
}

void SuiteSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    editOnDoubleClickOnly();
}

void SuiteSlider::editOnDoubleClickOnly()
{
    // Only labels that were already editable are switched, so a read-only value box stays
    // read-only.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
                label->setEditable (false, true, false); // a focus loss commits the typed text
}
} // namespace qv::ui
