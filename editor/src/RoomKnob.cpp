/*
 * A rotary RoomSlider that draws over the base slider an optional dot at naturalDot's position
 * along the 270-degree arc, and a white ring while keyboard focus is on it.
 */
#include "qv/editor/RoomKnob.h"

#include "qv/editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
// 225 to 495 degrees clockwise from twelve o'clock: 270 degrees of travel, open at the bottom.
constexpr float kStartAngle = 3.926991f, kEndAngle = 8.6393805f;
constexpr float kDotDiameter = 5.2f;
} // namespace

RoomKnob::RoomKnob() : RoomSlider (juce::Slider::RotaryVerticalDrag)
{
    setBufferedToImage (true);
    setMouseDragSensitivity (200);
    // The true argument makes the knob stop at both ends of its arc instead of wrapping round.
    setRotaryParameters (kStartAngle, kEndAngle, true);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setRepaintsOnMouseActivity (true); // the dial brightens under the pointer
}

void RoomKnob::paint (juce::Graphics& g)
{
    RoomSlider::paint (g);

    const auto& p = paletteFor (*this);
    const auto bounds = getLocalBounds().toFloat();
    const float side = std::min (bounds.getWidth(), bounds.getHeight());
    const auto c = bounds.getCentre();
    // A negative naturalDot hides the dot. Otherwise the value is clamped to [0, 1] and mapped
    // onto the arc; for example, 0.5 gives 3.927 + 0.5 × 4.712 = 6.283 rad, which is twelve
    // o'clock.
    if (naturalDot >= 0.0f)
    {
        const float a = kStartAngle + (kEndAngle - kStartAngle) * std::clamp (naturalDot, 0.0f, 1.0f);
        const float r = 0.42f * side;
        const auto dot = juce::Rectangle<float> (kDotDiameter, kDotDiameter)
                             .withCentre ({ c.x + r * std::sin (a), c.y - r * std::cos (a) });
        g.setColour (p.text);
        g.fillEllipse (dot);
        g.setColour (p.background);
        g.drawEllipse (dot, 1.0f);
    }

    if (focusFromKeyboard && hasKeyboardFocus (false))
    {
        // The ring is the largest circle that fits, less 2 px, centred in the bounds; it shrinks
        // to zero when the knob is tiny.
        const float m = std::max (side - 2.0f, 0.0f);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawEllipse ((bounds.getWidth() - m) / 2.0f, (bounds.getHeight() - m) / 2.0f, m, m, 2.0f);
    }
}
} // namespace qv::room::ui
