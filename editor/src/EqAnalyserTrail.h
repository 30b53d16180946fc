#pragma once
// The spectrum's points as last repainted, so that a tick repaints only the part of the plot
// where the trace moved instead of the whole band under it: between a column's old and new
// heights the picture changes, and below both it is the same fill over the same background.

#include "qv/editor/EqAnalyserView.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace qv::room::ui::eq
{
struct SpectrumTrail
{
    // The changed area is measured in columns this wide, then joined into at most
    // kMostRectangles rectangles.
    static constexpr float kColumn = 16.0f;
    static constexpr size_t kMostRectangles = 12;
    // How far a trace's drawing reaches from its points: a mitred joint of the 1.5-point
    // stroke ends at most 5.25 points out, plus a pixel of antialiasing.
    static constexpr float kReach = 8.0f;

    bool known = false;
    std::array<bool, EqSpectrum::kTraces> drawn {};
    std::array<std::array<juce::Point<float>, EqSpectrum::kPoints>, EqSpectrum::kTraces> points {};

    // Takes what the spectrum draws now.
    void capture (const EqSpectrum& spectrum, const qv::ui::model::CoordMap& map);
    void forget() { known = false; }

    // The part of `within` whose pixels can differ between `before` and `after`; all of
    // `within` when `before` is unknown or the two do not draw the same traces at the same x.
    static juce::RectangleList<int> changed (const SpectrumTrail& before, const SpectrumTrail& after, juce::Rectangle<float> plot,
                                             juce::Rectangle<int> within);
};
} // namespace qv::room::ui::eq
