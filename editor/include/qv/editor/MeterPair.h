#pragma once
// The knob strip's IN/OUT peak meters (internal to the strip; public only for its tests and
// the review gallery). Peaks arrive once per display tick; the level falls back at 20 dB per
// second and the held peak stays 1.5 s before falling as fast. Repaints only when the drawn
// picture would move visibly. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qv::room::ui::detail
{
class MeterPair : public juce::Component, public juce::SettableTooltipClient
{
public:
    MeterPair();

    // Peaks are linear; negative, infinite or NaN ones count as silence. nowMs is any
    // millisecond clock; a first call (or one with lastTickMs at 0) sees no elapsed time.
    // Returns whether it asked for a repaint.
    bool tick (float inputPeak, float outputPeak, bool reducedMotion, double nowMs);

    void paint (juce::Graphics&) override;

    static constexpr float kFloorDb = -60.0f, kTopDb = 0.0f;
    static constexpr float kSilentDb = -100.0f;

    // Written by tick, read by paint; input first.
    std::array<float, 2> level { 0.0f, 0.0f };
    std::array<float, 2> shownDb { kSilentDb, kSilentDb };
    std::array<float, 2> shownPeakDb { kSilentDb, kSilentDb };
    std::array<float, 2> holdDb { kSilentDb, kSilentDb };
    std::array<double, 2> holdAtMs { 0.0, 0.0 };
    double lastTickMs = 0.0;
    bool reducedMotion = false;
};
} // namespace qv::room::ui::detail
