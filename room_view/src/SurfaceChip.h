#pragma once
// One of the four material buttons along the room view's bottom edge. A pick is reported
// through onPick; the selection shown follows the "surfaces" parameter at the view's refresh,
// not the pick itself.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class SurfaceChip final : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SurfaceChip (int index);

    const int index; // the "surfaces" value it picks, 0..3
    bool selected = false;
    std::function<void (int)> onPick;

    // The material name of a surfaces value in the user's region's words.
    static juce::String nameFor (int index);
    juce::String name() const { return nameFor (index); }
    // Repaints only when the selection changes.
    void setSelected (bool isSelected);
    void pick();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE (SurfaceChip)
};

// The swatch colour of a surfaces value (clamped to 0..3).
juce::Colour materialFor (int index);
} // namespace qv::room::ui
