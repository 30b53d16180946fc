#include "qv/ui/SuiteSlider.h"

namespace qv::ui
{
void SuiteSlider::childrenChanged()
{
    juce::Slider::childrenChanged();
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
                label->setEditable (false, true, false); // a focus loss commits the typed text
}
} // namespace qv::ui
