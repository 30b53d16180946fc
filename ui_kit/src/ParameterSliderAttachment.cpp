/*
 * Binds a slider to a ranged audio parameter through a JUCE slider attachment and also listens to
 * the slider. This lets a drag that is still open at destruction be closed by synthesizing a
 * mouse-up at the slider centre and then ending the parameter's change gesture.
 */
#include "qv/ui_kit/ParameterSliderAttachment.h"

namespace qv::ui
{
ParameterSliderAttachment::ParameterSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : parameter (p), slider (s), attachment (p, s, nullptr)
{
    slider.addListener (this);
}

ParameterSliderAttachment::~ParameterSliderAttachment()
{
    // The gesture is interrupted before the listener is removed, so callbacks from the synthesized
    // mouse-up still reach this object.
    interruptGesture();
    slider.removeListener (this);
}

void ParameterSliderAttachment::interruptGesture()
{
    if (! dragging)
        return;

    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time (juce::Time::currentTimeMillis());
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                               juce::MouseInputSource::defaultTiltY, &slider, &slider, now, centre, now, 1, false);
    // The slider's own mouse-up handling can notify listeners, so dragging is tested again
    // afterwards.
    slider.mouseUp (up);

    // A slider whose own drag state was already gone (never saw the press) ends nothing.
    if (dragging)
    {
        parameter.endChangeGesture();
        dragging = false;
    }
}
} // namespace qv::ui
