#include "qv/room/ui/QuickTour.h"

namespace qv::room::ui
{
QuickTourOffer::QuickTourOffer() = default;
QuickTourOffer::~QuickTourOffer() = default;

QuickTour::QuickTour()
{
    setWantsKeyboardFocus (true);
}

QuickTour::~QuickTour() = default;

void QuickTour::start()
{
    if (onStepChanged)
        onStepChanged (0);
    setVisible (true);
    toFront (false);
}

juce::Rectangle<int> QuickTour::cardBounds() const
{
    return { getWidth() - 512, 116, 480, 264 };
}

bool QuickTour::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && onClose)
        onClose();
    return true;
}
} // namespace qv::room::ui
