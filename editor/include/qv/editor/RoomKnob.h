#pragma once
// One rotary knob of the knob strip: vertical drag over 270 degrees, with an optional dot on
// the arc (the room's natural decay on the Decay knob) and a focus ring for keyboard users.

#include "qv/editor/RoomSlider.h"

namespace qv::room::ui
{
class RoomKnob : public RoomSlider
{
public:
    RoomKnob();

    // Normalised position of the dot on the arc; negative for none.
    float naturalDot = -1.0f;

    void paint (juce::Graphics&) override;
};
} // namespace qv::room::ui
