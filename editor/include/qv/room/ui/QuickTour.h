#pragma once
// The six-step quick tour over the whole editor and the one-time invitation to take it.
// For now only the surface the root panel drives; the cards and their texts come later.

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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickTourOffer)
};

class QuickTour final : public juce::Component
{
public:
    QuickTour();
    ~QuickTour() override;

    std::function<void (int step)> onStepChanged; // steps 0..5
    std::function<void()> onClose;

    // The area the current step talks about, outlined; written by the owner.
    juce::Rectangle<int> spotlight;

    // Shows the first step on top of the owner.
    void start();
    // The step card, which the owner leaves out of its bypass veil.
    juce::Rectangle<int> cardBounds() const;

    // While the tour shows, every key is its own: Escape closes it.
    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuickTour)
};
} // namespace qv::room::ui
