#pragma once
// Draws the editor's rotary knobs: a machined dial in a dark well with a thin accent value arc
// inside a faint track, eleven scale marks and a pointer; knobs under 40 points get a simpler
// form (arc, body, rim and pointer on whole points) that stays crisp at small sizes. Also
// draws the labels of the sliders it is set on. Message thread only.

#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::ui
{
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The theme is the caller's: kept alive by it and read at every paint, so an update in
    // place shows at the next repaint.
    explicit KnobLookAndFeel (const Theme& theme);
    ~KnobLookAndFeel() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;

    // Below this diameter a knob is drawn in the simplified form.
    static constexpr float kFullFormDiameter = 40.0f;

private:
    void drawSimplified (juce::Graphics&, juce::Point<float> centre, float d, float startAngle, float endAngle,
                         float pointerAngle, float ring, juce::Colour arc, float arcAlpha, juce::Colour pointer);
    void drawFull (juce::Graphics&, juce::Point<float> centre, float d, float startAngle, float endAngle,
                   float pointerAngle, float ring, juce::Colour arc, float arcAlpha, juce::Colour pointer, bool hovered);

    const Theme* theme;
};
} // namespace qv::ui
