#include "EqAnalyserTrail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::room::ui::eq
{
void SpectrumTrail::capture (const EqSpectrum& spectrum, const qv::ui::model::CoordMap& map)
{
    known = true;
    for (int t = 0; t < EqSpectrum::kTraces; ++t)
    {
        const auto ti = static_cast<size_t> (t);
        drawn[ti] = spectrum.drawsTrace (t);
        if (drawn[ti])
            for (int j = 0; j < EqSpectrum::kPoints; ++j)
                points[ti][static_cast<size_t> (j)] = spectrum.pointAt (map, t, j);
    }
}

juce::RectangleList<int> SpectrumTrail::changed (const SpectrumTrail& before, const SpectrumTrail& after, juce::Rectangle<float> plot,
                                                 juce::Rectangle<int> within)
{
    constexpr auto n = static_cast<size_t> (EqSpectrum::kPoints);
    // Columns can be told apart only for the same traces at the same, ascending x, and
    // finite heights; anything else repaints the whole band.
    bool comparable = before.known && after.known && before.drawn == after.drawn;
    for (size_t t = 0; comparable && t < before.drawn.size(); ++t)
        if (before.drawn[t])
            for (size_t j = 0; comparable && j < n; ++j)
            {
                const auto a = before.points[t][j], b = after.points[t][j];
                comparable = a.x == b.x && std::isfinite (a.x) && std::isfinite (a.y) && std::isfinite (b.y)
                          && (j == 0 || before.points[t][j - 1].x <= a.x);
            }
    if (! comparable)
        return juce::RectangleList<int> (within);

    std::vector<juce::Rectangle<int>> columns;
    // The points' x are ascending and shared by both states; `first` trails the columns.
    std::array<size_t, EqSpectrum::kTraces> first {};
    for (float x0 = plot.getX(); x0 < plot.getRight(); x0 += kColumn)
    {
        const float x1 = std::min (x0 + kColumn, plot.getRight());
        const float right = x1 < plot.getRight() ? x1 : static_cast<float> (within.getRight());
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (size_t t = 0; t < before.drawn.size(); ++t)
        {
            if (! before.drawn[t])
                continue;
            const auto& a = before.points[t];
            const auto& b = after.points[t];
            // From the last point left of the reach to the first one right of it, so that a
            // segment crossing the column counts even when both its ends lie outside.
            auto& i0 = first[t];
            while (i0 + 1 < n && a[i0 + 1].x <= x0 - kReach)
                ++i0;
            size_t i1 = i0;
            while (i1 + 1 < n && a[i1].x < x1 + kReach)
                ++i1;
            bool moved = false;
            for (size_t j = i0; j <= i1 && ! moved; ++j)
                moved = a[j].y != b[j].y;
            if (! moved)
                continue;
            for (size_t j = i0; j <= i1; ++j)
            {
                lo = std::min ({ lo, a[j].y, b[j].y });
                hi = std::max ({ hi, a[j].y, b[j].y });
            }
        }
        if (lo > hi)
            continue;
        const auto column = juce::Rectangle<float>::leftTopRightBottom (x0, lo - kReach, right, hi + kReach).getSmallestIntegerContainer();
        const auto clipped = column.getIntersection (within);
        if (! clipped.isEmpty())
            columns.push_back (clipped);
    }

    // A window's repaint pays for each rectangle of its clip on every row of every fill, and
    // copies each one out separately: join neighbours, always the pair whose union adds the
    // fewest pixels, until a few remain.
    const auto size = [] (juce::Rectangle<int> r) { return static_cast<int64_t> (r.getWidth()) * r.getHeight(); };
    while (columns.size() > kMostRectangles)
    {
        size_t best = 0;
        int64_t bestCost = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i + 1 < columns.size(); ++i)
        {
            const int64_t cost = size (columns[i].getUnion (columns[i + 1])) - size (columns[i]) - size (columns[i + 1]);
            if (cost < bestCost)
            {
                bestCost = cost;
                best = i;
            }
        }
        columns[best] = columns[best].getUnion (columns[best + 1]);
        columns.erase (columns.begin() + static_cast<std::ptrdiff_t> (best) + 1);
    }
    juce::RectangleList<int> area;
    for (const auto& r : columns)
        area.addWithoutMerging (r);
    return area;
}
} // namespace qv::room::ui::eq
