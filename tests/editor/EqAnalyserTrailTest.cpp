// The part of the plot a spectrum tick repaints: the columns where a trace moved, reaching
// past both its old and new heights, or the whole band when the two states cannot be compared.

#include "EqAnalyserTrail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using qv::room::ui::eq::SpectrumTrail;

const juce::Rectangle<float> kPlot { 16.0f, 50.0f, 1014.0f, 372.0f };
const juce::Rectangle<int> kBand { 16, 47, 1015, 378 };

// One trace drawn flat at y = 300, its points spread evenly across the plot.
SpectrumTrail flat()
{
    SpectrumTrail s;
    s.known = true;
    s.drawn[1] = true;
    for (size_t j = 0; j < s.points[1].size(); ++j)
        s.points[1][j] = { kPlot.getX() + kPlot.getWidth() * static_cast<float> (j) / 511.0f, 300.0f };
    return s;
}

TEST (EqAnalyserTrail, RepaintsAroundTheMovedPointOrTheWholeBandWhenStatesDiffer)
{
    const auto before = flat();
    EXPECT_TRUE (SpectrumTrail::changed (before, before, kPlot, kBand).isEmpty());

    auto after = flat();
    after.points[1][256].y = 200.0f; // a peak in the middle
    const auto moved = SpectrumTrail::changed (before, after, kPlot, kBand);
    ASSERT_LE (moved.getNumRectangles(), 2); // the columns either side of the point
    const auto r = moved.getBounds();
    const auto peak = after.points[1][256];
    EXPECT_LE (r.getY(), 200 - 5);       // above the new peak by the stroke's reach
    EXPECT_GE (r.getBottom(), 300 + 5);  // below the old line too
    EXPECT_LE (r.getX(), peak.x - 6.0f); // both neighbouring segments
    EXPECT_GE (static_cast<float> (r.getRight()), peak.x + 6.0f);
    EXPECT_LE (r.getWidth(), 2 * static_cast<int> (SpectrumTrail::kColumn));
    EXPECT_TRUE (kBand.contains (r));

    struct Case
    {
        const char* what;
        std::function<void (SpectrumTrail&, SpectrumTrail&)> change;
    };
    const Case cases[] {
        { "nothing known before", [] (SpectrumTrail& b, SpectrumTrail&) { b.forget(); } },
        { "another trace drawn", [] (SpectrumTrail&, SpectrumTrail& a) { a.drawn[0] = true; a.points[0] = a.points[1]; } },
        { "x moved (resize, rate)", [] (SpectrumTrail&, SpectrumTrail& a) { a.points[1][10].x += 0.5f; } },
        { "a height not finite", [] (SpectrumTrail&, SpectrumTrail& a) { a.points[1][10].y = std::numeric_limits<float>::quiet_NaN(); } },
        { "x not ascending", [] (SpectrumTrail& b, SpectrumTrail& a) { std::swap (b.points[1][10].x, b.points[1][11].x); a.points[1] = b.points[1]; a.points[1][300].y = 250.0f; } },
    };
    for (const auto& c : cases)
    {
        auto b = flat(), a = flat();
        a.points[1][256].y = 200.0f;
        c.change (b, a);
        const auto area = SpectrumTrail::changed (b, a, kPlot, kBand);
        EXPECT_EQ (area.getNumRectangles(), 1) << c.what;
        EXPECT_EQ (area.getBounds(), kBand) << c.what;
    }
}

TEST (EqAnalyserTrail, MovesAllOverJoinIntoAFewRectanglesCoveringEveryColumn)
{
    const auto before = flat();
    auto after = flat();
    for (size_t j = 0; j < after.points[1].size(); ++j)
        after.points[1][j].y = 300.0f - 40.0f * std::abs (std::sin (static_cast<float> (j) * 0.05f));
    const auto area = SpectrumTrail::changed (before, after, kPlot, kBand);
    EXPECT_LE (area.getNumRectangles(), static_cast<int> (SpectrumTrail::kMostRectangles));
    for (size_t j = 0; j < after.points[1].size(); ++j)
    {
        const auto p = after.points[1][j].toInt();
        EXPECT_TRUE (area.containsPoint (p) || p.x >= kBand.getRight()) << j;
        EXPECT_TRUE (area.containsPoint (juce::Point<int> (p.x, 300)) || p.x >= kBand.getRight()) << j;
    }
}
} // namespace
