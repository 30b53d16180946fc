#pragma once
// The base of the editor's parameter knobs and line sliders: one plug-in parameter on a
// framework slider, with the editor's vocabulary. Drag; Ctrl-click (the Command modifier)
// resets to the default; double-click or Return asks the owner to open a typed editor;
// arrows, Page Up/Down, Home and End step. Every key or wheel step is one complete parameter
// gesture, bracketed by onNudge and afterNudge so the owner can gather a run of steps into
// one undo step. Message thread only.

#include "qv/ui_kit/ParameterSliderAttachment.h"
#include "qv/ui_kit/SuiteSlider.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv::room::ui
{
class RoomSlider : public qv::ui::SuiteSlider
{
public:
    explicit RoomSlider (juce::Slider::SliderStyle style);
    ~RoomSlider() override;

    // Binds p (a no-op when p is already bound). An old binding is dropped first, which ends
    // a drag still open on it.
    void bind (juce::RangedAudioParameter& p);
    juce::RangedAudioParameter* boundParameter() const noexcept { return parameter; }
    // True while the slider's own mouse drag holds the parameter's gesture open.
    bool isDragging() const noexcept { return attachment != nullptr && attachment->isDragging(); }

    // One keyboard-style step to the normalised value n: a complete gesture of its own.
    void nudgeTo (float n);

    std::optional<double> resetValue; // the parameter's default in real units
    std::function<void()> onOpen;     // double-click and Return
    std::function<void()> onNudge;    // before each key or wheel step
    std::function<void()> afterNudge; // after each key or wheel step

    // Focus arrived by other means than a mouse click; the subclasses draw a ring only then.
    bool focusFromKeyboard = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    juce::RangedAudioParameter* parameter = nullptr;
    // Last: destroyed first, so a drag open when the editor closes still ends its gesture
    // while the callbacks and the slider exist.
    std::unique_ptr<qv::ui::ParameterSliderAttachment> attachment;
    bool swallowMouse = false; // this press reset or opened; its drag is ignored
};
} // namespace qv::room::ui
