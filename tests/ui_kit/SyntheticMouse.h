#pragma once
// Synthetic mouse events for calling a component's handlers directly in headless tests.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::test
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                 juce::Point<float> downAt = { -1.0f, -1.0f }, juce::int64 timeMs = 1000)
{
    const auto down = downAt.x < 0.0f ? at : downAt;
    const juce::Time time (timeMs);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, time, down, time,
             clicks, at != down };
}

// Press at the centre, then drag up by dy points (a vertical drag raises the value).
inline void pressAndDragUp (juce::Component& c, float dy)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseAt (c, centre));
    c.mouseDrag (mouseAt (c, centre.translated (0.0f, -dy), juce::ModifierKeys::leftButtonModifier, 1, centre));
}
} // namespace qv::test
