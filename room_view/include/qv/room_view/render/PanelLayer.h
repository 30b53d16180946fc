#pragma once
// The treated room's acoustic panels: the back wall's layout, and what a view ray meets on the
// panel layer of a wall (fabric front, side, top and bottom faces, or the wall with the panels'
// shadows and a skirting board at its foot).

#include "qv/design/a1/Params.h"

#include <array>
#include <utility>
#include <vector>

namespace qv::room::ui::render {

struct PanelRow {
    std::vector<std::pair<double, double>> spans;   // (begin, end) along the wall, sorted
    int count = 0;
    const PanelRow* previous = nullptr;             // the layout fading out, while a fade runs
};

// Reshapes evenly spaced slots into the back wall's layout: one centred panel of up to 1.5 m, or
// 0.7 m panels with the middle slot (odd) widened, or the two middle slots (even) joined.
std::vector<std::pair<double, double>> backWallPanels(std::vector<std::pair<double, double>> spans, double width);

// The settled layouts of a room: the back wall's (across its width) and the side walls' (along
// the depth), for `count` panels each, or as many as the wall takes when negative.
PanelRow backPanelRow(double width, int count = -1);
PanelRow sidePanelRow(double depth, int count = -1);

// Panel extent in height for a room of height H: (bottom, top), metres.
struct PanelHeight {
    double bottom = 0.0, top = 0.0;
};
PanelHeight panelHeight(double roomHeight);

inline constexpr double kPanelThickness = 0.07;

// The wall's shadow factor at a point shadowDist/contactDist along the wall from the nearest
// panel's shadow and body, at height y.
double panelShadow(double shadowDist, double contactDist, double y, const PanelHeight& ph);

} // namespace qv::room::ui::render
