#include "qv/room_view/model/Panels.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui::model {
namespace {

constexpr double kFirstPanelAt = 0.4;   // m of wall before the first panel counts
constexpr double kPerPanel = 1.4;       // m of wall per further panel
constexpr double kSlack = 1e-9;         // lets 3.2 m (0.4 + 2 x 1.4) count two panels despite rounding
constexpr double kMaxWidth = 1.0;       // m, widest panel
constexpr double kMinGap = 0.1;         // m, the gap the panel width leaves on each side at least
constexpr double kNarrowest = 0.05;     // m, panels this narrow or narrower are not drawn
constexpr int kMaxPanels = 1 << 16;     // far beyond any room; keeps absurd lengths from overflowing

} // namespace

int panelCount(double wallLength) {
    const double n = std::floor((wallLength - kFirstPanelAt) / kPerPanel + kSlack);
    if (!(n > 0.0)) return 0;
    return static_cast<int>(std::min(n, static_cast<double>(kMaxPanels)));
}

std::vector<std::pair<double, double>> panelSpans(double wallLength, int count) {
    const int n = count < 0 ? panelCount(wallLength) : count;
    if (n == 0) return {};
    const double dn = static_cast<double>(n);
    const double width = std::min((wallLength - kMinGap * (dn + 1.0)) / dn, kMaxWidth);
    if (!(width > kNarrowest)) return {};
    const double gap = (wallLength - dn * width) / (dn + 1.0);
    std::vector<std::pair<double, double>> spans;
    spans.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double begin = gap + static_cast<double>(i) * (width + gap);
        spans.emplace_back(begin, begin + width);
    }
    return spans;
}

} // namespace qv::room::ui::model
