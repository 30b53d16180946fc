#include "qv/editor/RoomSlider.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
struct Steps
{
    float step, page;
};

// Choices and small integer ranges step one item at a time (a page is three); anything
// finer steps by a hundredth of the range, a thousandth with Shift.
Steps stepsFor (const juce::RangedAudioParameter& p, bool fine)
{
    const int n = p.getNumSteps();
    if (p.isDiscrete() && n >= 2 && n <= 64)
        return { 1.0f / static_cast<float> (n - 1), 3.0f / static_cast<float> (n - 1) };
    return { fine ? 0.001f : 0.01f, 0.1f };
}
} // namespace

RoomSlider::RoomSlider (juce::Slider::SliderStyle style) : SuiteSlider (style, juce::Slider::NoTextBox)
{
    setWantsKeyboardFocus (true);
    setVelocityModeParameters (0.7, 1, 0.09, true, juce::ModifierKeys::shiftModifier);
}

RoomSlider::~RoomSlider() = default;

void RoomSlider::bind (juce::RangedAudioParameter& p)
{
    if (parameter == &p)
        return;
    attachment.reset(); // ends an open drag on the old parameter
    parameter = &p;
    attachment = std::make_unique<qv::ui::ParameterSliderAttachment> (p, *this);
    // JUCE's attachment makes a double-click jump to the default; here it opens the editor.
    setDoubleClickReturnValue (false, 0.0);
    resetValue = static_cast<double> (p.convertFrom0to1 (p.getDefaultValue()));
}

void RoomSlider::nudgeTo (float n)
{
    if (parameter == nullptr)
        return;
    if (onNudge)
        onNudge();
    {
        const ScopedDragNotification gesture (*this);
        setValue (static_cast<double> (parameter->convertFrom0to1 (std::clamp (n, 0.0f, 1.0f))), juce::sendNotificationSync);
    }
    if (afterNudge)
        afterNudge();
}

void RoomSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto mask = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier
                      | juce::ModifierKeys::rightButtonModifier;
    if ((e.mods.getRawFlags() & mask) == juce::ModifierKeys::commandModifier)
    {
        swallowMouse = resetValue.has_value();
        if (swallowMouse)
        {
            const ScopedDragNotification gesture (*this);
            setValue (*resetValue, juce::sendNotificationSync);
            return;
        }
    }
    swallowMouse = false;
    SuiteSlider::mouseDown (e);
}

void RoomSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! swallowMouse)
        SuiteSlider::mouseDrag (e);
}

void RoomSlider::mouseUp (const juce::MouseEvent& e)
{
    swallowMouse = false;
    SuiteSlider::mouseUp (e);
}

void RoomSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! onOpen)
    {
        SuiteSlider::mouseDoubleClick (e);
        return;
    }
    swallowMouse = true;
    onOpen();
}

void RoomSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A step inside the drag's own gesture would end it early and lose the rest of the drag.
    if (isDragging())
        return;
    if (onNudge)
        onNudge();
    SuiteSlider::mouseWheelMove (e, wheel);
    if (afterNudge)
        afterNudge();
}

bool RoomSlider::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (parameter == nullptr || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    // As with the wheel: a step would split the drag's gesture. JUCE's own key stepping
    // (which sends no gesture) is never used either.
    if (isDragging())
        return false;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (! onOpen)
            return false;
        onOpen();
        return true;
    }

    const auto [step, page] = stepsFor (*parameter, mods.isShiftDown());
    const float v = parameter->getValue();
    // JUCE's key codes are not constants, so no switch.
    const int code = key.getKeyCode();
    float target = 0.0f;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = v + step;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = v - step;
    else if (code == juce::KeyPress::pageUpKey)
        target = v + page;
    else if (code == juce::KeyPress::pageDownKey)
        target = v - page;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0f;
    else if (code == juce::KeyPress::endKey)
        target = 1.0f;
    else
        return false;
    nudgeTo (std::clamp (target, 0.0f, 1.0f));
    return true;
}

void RoomSlider::focusGained (FocusChangeType cause)
{
    focusFromKeyboard = cause != focusChangedByMouseClick;
    repaint();
    SuiteSlider::focusGained (cause);
}

void RoomSlider::focusLost (FocusChangeType cause)
{
    focusFromKeyboard = false;
    repaint();
    SuiteSlider::focusLost (cause);
}
} // namespace qv::room::ui
