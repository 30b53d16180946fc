#pragma once
// The A/B control of a header: a flip button that shows "A / B" with the active side
// highlighted, and a Copy button that copies the active side onto the other only when a
// second click confirms it. It knows nothing of a plug-in: the owner supplies which side is
// active and what flipping and copying do, and calls refresh() when the side may have
// changed elsewhere; a 10 Hz timer refreshes it too. Draws with the look-and-feel it
// inherits (the studio-glass look). Message thread only.

#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace qv::ui
{
class AbCompareStrip : public juce::Component, private juce::Timer
{
public:
    // A confirming click must come within this long of the first.
    static constexpr uint32_t kConfirmWindowMs = 3000;
    // A second click sooner than the double-click time (limited to this range) is a
    // double-click, not a confirmation.
    static constexpr int kMinConfirmFloorMs = 300;
    static constexpr int kMaxConfirmFloorMs = 1000;

    class FlipButton : public juce::TextButton
    {
    public:
        explicit FlipButton (const Theme& theme);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        bool showsA = true; // the side drawn as active
        const Theme* theme;
    };

    explicit AbCompareStrip (const Theme& theme);
    ~AbCompareStrip() override;

    std::function<void()> onFlip;
    std::function<void()> onCopy; // after a confirmed copy
    std::function<bool()> isA;    // while unset, A counts as active
    // Milliseconds; intervals are unsigned differences, so the counter may wrap.
    std::function<uint32_t()> clock = [] { return juce::Time::getMillisecondCounter(); };
    const Theme* theme;

    FlipButton flip;
    juce::TextButton copy { "Copy" };
    bool armed = false; // a first Copy click waits for its confirmation
    uint32_t armedAt = 0;

    // Follows isA: the flip button's shown side, its description, and disarms on a change.
    void refresh();

    void resized() override;
    void visibilityChanged() override;

    // The shortest interval between the two clicks of a confirmed copy.
    static int confirmFloorMs();

private:
    void timerCallback() override;
    void flipClicked();
    void copyClicked();
    void arm();
    void disarm();
    void tintCopy();
    uint32_t sinceArmed() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbCompareStrip)
};
} // namespace qv::ui
