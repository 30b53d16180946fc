#pragma once
// The six-step quick tour over the whole editor and the one-time invitation to take it. The
// owner decides when the invitation shows, outlines the area each step talks about and closes
// the tour. Message thread only.

#include "qv/editor/PillButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class QuickTourOffer final : public juce::Component
{
public:
    QuickTourOffer();
    ~QuickTourOffer() override;

    std::function<void()> onShow;
    std::function<void()> onDismiss;

    PillButton showMe { "Show me", Icon::none };
    PillButton skip { "Skip", Icon::none };
    PillButton close { "x", Icon::none };

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickTourOffer)
};

class QuickTour final : public juce::Component
{
public:
    static constexpr int kNumSteps = 6;

    QuickTour();
    ~QuickTour() override;

    std::function<void (int step)> onStepChanged; // steps 0..5
    std::function<void()> onClose;

    PillButton back { "Back", Icon::none };
    PillButton next { "Next", Icon::none };
    PillButton skip { "Skip", Icon::none };

    // The area the current step talks about, outlined; written by the owner.
    juce::Rectangle<int> spotlight;

    // Shows the first step on top of the owner.
    void start();
    // Shows step i, clamped to the steps there are.
    void selectStep (int i);
    int step() const noexcept { return current; }
    static juce::String stepTitle (int i);
    // The step card, which the owner leaves out of its bypass veil.
    juce::Rectangle<int> cardBounds() const;

    // While the tour shows, every key is its own: Escape closes it, Tab cycles its buttons.
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int current = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickTour)
};
} // namespace qv::room::ui
