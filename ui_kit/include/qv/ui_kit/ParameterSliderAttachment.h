#pragma once
// Binds a slider to a plug-in parameter through JUCE's SliderParameterAttachment, and can end
// a drag that is still open (its owner going away or re-binding mid-drag), so that no
// parameter gesture is ever left open. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::ui
{
class ParameterSliderAttachment : private juce::Slider::Listener
{
public:
    // No undo manager: the plug-in's edit history records the gestures itself.
    ParameterSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    // Ends an open drag first.
    ~ParameterSliderAttachment() override;

    // Ends a drag in progress through the slider's own mouse-up, so the slider and the
    // attachment both see it end; if that did not end it, ends the gesture directly.
    void interruptGesture();

    bool isDragging() const noexcept { return dragging; }
    juce::RangedAudioParameter& boundParameter() const noexcept { return parameter; }

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { dragging = true; }
    void sliderDragEnded (juce::Slider*) override { dragging = false; }

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    juce::SliderParameterAttachment attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterSliderAttachment)
};
} // namespace qv::ui
