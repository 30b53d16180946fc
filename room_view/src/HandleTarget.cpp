/*
 * Gives each keyboard target an accessibility slider and a focus ring. The slider's value
 * interface reads and writes through the target's optional Scalar functions, and it is read-only
 * when a target has none. Its spoken text is always the target's valueText. The ring is drawn only
 * when it is armed and the target holds focus. Every change of arming repaints and calls
 * onRingChange, so the view can mirror the ring elsewhere.
 */
#include "HandleTarget.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
// The number behind a target as a slider value; read-only for the position targets.
class TargetValue final : public juce::AccessibilityValueInterface
{
public:
    explicit TargetValue (HandleTarget& t) : target (t) {}

    bool isReadOnly() const override { return ! target.scalar.has_value(); }
    double getCurrentValue() const override { return target.scalar ? target.scalar->get() : 0.0; }
    juce::String getCurrentValueAsString() const override { return target.valueText; }

    void setValue (double v) override
    {
        if (target.scalar)
            target.scalar->set (v);
    }

    void setValueAsString (const juce::String& text) override
    {
        if (! target.scalar)
            return;
        if (const auto v = target.scalar->parse (text))
            target.scalar->set (*v);
    }

    AccessibleValueRange getRange() const override
    {
        if (! target.scalar)
            return {};
        const auto [lo, hi] = target.scalar->range();
        if (! (lo < hi)) // a degenerate room offers no range rather than an invalid one
            return {};
        return { { lo, hi }, target.scalar->step() };
    }

private:
    HandleTarget& target;
};
} // namespace

HandleTarget::HandleTarget (Kind k, const juce::String& title, int focusOrder) : kind (k)
{
    setTitle (title);
    setWantsKeyboardFocus (true);
    // Mouse clicks pass through to the view beneath, so a target lying over its handle does not
    // stop pointer editing.
    setInterceptsMouseClicks (false, false);
    setExplicitFocusOrder (focusOrder);
}

void HandleTarget::setValueText (const juce::String& text)
{
    if (text == valueText)
        return;
    valueText = text;
    // Only a real change of text is announced, so repeated repaints do not flood assistive
    // technology with value events.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void HandleTarget::setRingArmed (bool armed)
{
    if (armed == ringArmed)
        return;
    ringArmed = armed;
    repaintRing();
}

void HandleTarget::repaintRing()
{
    repaint();
    if (onRingChange)
        onRingChange();
}

void HandleTarget::paint (juce::Graphics& g)
{
    if (! showsRing())
        return;
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    // The ellipse is inset by 1.5 points and its size kept non-negative, so the 2-point stroke
    // stays inside the bounds even on a tiny target.
    g.drawEllipse (b.getX() + 1.5f, b.getY() + 1.5f, std::max (b.getWidth() - 3.0f, 0.0f),
                   std::max (b.getHeight() - 3.0f, 0.0f), 2.0f);
}

bool HandleTarget::keyPressed (const juce::KeyPress& key)
{
    // Keys that onKey does not use, or any key when no onKey is set, return false and pass on to
    // the parent.
    if (! onKey || ! onKey (key))
        return false;
    setRingArmed (true);
    return true;
}

void HandleTarget::focusGained (FocusChangeType cause)
{
    // A focus gained by mouse or by code clears the arming, and repaintRing runs even when nothing
    // changed.
    ringArmed = cause == focusChangedByTabKey;
    repaintRing();
}

void HandleTarget::focusLost (FocusChangeType)
{
    ringArmed = false;
    repaintRing();
}

std::unique_ptr<juce::AccessibilityHandler> HandleTarget::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<TargetValue> (*this) });
}
} // namespace qv::room::ui
