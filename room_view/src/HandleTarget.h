#pragma once
// An invisible, focusable stand-in for one editable part of the room view (the listener, the
// source, their heights, the width, the ceiling, the depth), so the room can be edited from the
// keyboard and by assistive technology. The view builds seven and binds their key and value
// functions to the part; the painter keeps each one on its drawn handle.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

namespace qv::room::ui
{
enum class Kind : int;

class HandleTarget final : public juce::Component
{
public:
    // The number a target edits, for assistive technology; the position targets have none.
    struct Scalar
    {
        std::function<double()> get;
        std::function<void (double)> set;
        std::function<std::pair<double, double>()> range;
        std::function<double()> step;
        std::function<std::optional<double> (const juce::String&)> parse;
    };

    HandleTarget (Kind kind, const juce::String& title, int focusOrder);

    const Kind kind;
    juce::String valueText; // the spoken value; kept current by the painter
    std::optional<Scalar> scalar;
    std::function<bool (const juce::KeyPress&)> onKey; // true when the key was used
    std::function<void()> onRingChange;                // after showsRing() may have changed
    // Shows the focus ring: armed by a Tab focus or a used key, so a click never shows it.
    bool ringArmed = false;

    bool showsRing() const { return ringArmed && hasKeyboardFocus (false); }
    // Replaces the spoken value and tells assistive technology when it changed.
    void setValueText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void setRingArmed (bool armed);
    void repaintRing();

    JUCE_DECLARE_NON_COPYABLE (HandleTarget)
};
} // namespace qv::room::ui
