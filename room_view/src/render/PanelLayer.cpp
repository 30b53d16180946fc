/*
 * Lays out wall panels and shades around them. Back-wall spans are reshaped so the middle becomes
 * one wide panel and the rest 0.7 m wide, while side spans pass through unchanged. panelHeight
 * fixes the vertical band from the room height, and panelShadow turns distances to a panel into a
 * brightness factor.
 */
#include "qv/room_view/render/PanelLayer.h"

#include "qv/room_view/model/Panels.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui::render {

std::vector<std::pair<double, double>> backWallPanels(std::vector<std::pair<double, double>> spans, double width)
{
    const std::size_t n = spans.size();
    if (n == 0)
        return spans;
    if (n == 1) {
        // A lone panel grows to 1.5 m, keeping 0.4 m clear at each end.
        const double m = std::min(width - 0.8, 1.5);
        if (m > spans[0].second - spans[0].first)
            spans[0] = { width / 2 - m / 2, width / 2 + m / 2 };
        return spans;
    }
    // With an odd count the lone middle panel widens by 0.45 of the gap between the first two
    // spans on each side; with an even count the two middle spans merge into one, so n = 4 yields
    // three panels.
    const double e = n % 2 == 1 ? 0.45 * (spans[1].first - spans[0].second) : 0.0;
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < n;) {
        // (n - 1) / 2 and n / 2 are the same index when n is odd and the two middle ones when it
        // is even.
        if (i == (n - 1) / 2) {
            out.emplace_back(spans[i].first - e, spans[n / 2].second + e);
            i = n / 2 + 1;
        } else {
            const double c = 0.5 * (spans[i].first + spans[i].second);
            out.emplace_back(c - 0.35, c + 0.35);
            ++i;
        }
    }
    return out;
}

PanelRow backPanelRow(double width, int count)
{
    PanelRow row;
    row.spans = backWallPanels(model::panelSpans(width, count), width);
    row.count = static_cast<int>(row.spans.size());
    return row;
}

PanelRow sidePanelRow(double depth, int count)
{
    PanelRow row;
    row.spans = model::panelSpans(depth, count);
    row.count = static_cast<int>(row.spans.size());
    return row;
}

PanelHeight panelHeight(double roomHeight)
{
    const double top = std::min(roomHeight - 0.3, 2.25);
    // The top is 0.3 m under the ceiling, at most 2.25; the bottom is 0.9 m below the top, clamped
    // to [0.3, 0.45]. A 2.7 m room gives 0.45 to 2.25.
    return { std::clamp(top - 0.9, 0.3, 0.45), top };
}

namespace {
// Zero inside [lo, hi], otherwise the distance to the nearer end.
double intervalDist(double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); }
}

// Multiplies a soft shadow of up to 45% within 0.09 m of a band set slightly below the panel by a
// contact darkening of up to 22% within 0.1 m; at zero distance both apply, giving 0.55 * 0.78 =
// 0.429.
double panelShadow(double shadowDist, double contactDist, double y, const PanelHeight& ph)
{
    double s = 1.0;
    const double vs = intervalDist(y, ph.bottom - 0.06, ph.top - 0.025);
    const double vp = intervalDist(y, ph.bottom, ph.top);
    if (shadowDist < 0.09 && vs < 0.09) {
        const double d = std::sqrt(shadowDist * shadowDist + vs * vs) / 0.09;
        if (d < 1.0)
            s = 1.0 - 0.45 * (1.0 - d * d * (3.0 - 2.0 * d));
    }
    if (contactDist < 0.1 && vp < 0.1) {
        const double g = 1.0 - std::sqrt(contactDist * contactDist + vp * vp) / 0.1;
        if (g > 0.0)
            s *= 1.0 - 0.22 * g * g * g;
    }
    return s;
}

} // namespace qv::room::ui::render
