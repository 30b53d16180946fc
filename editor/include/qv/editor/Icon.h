#pragma once

namespace qv::room::ui
{
// The line icons the editor's pills draw from code (PillButton::drawIcon).
enum class Icon : int
{
    none = 0,
    chevronLeft = 1,
    chevronRight = 2,
    chevronDown = 3,
    chevronUp = 4,
    undo = 5,
    redo = 6,
    sliders = 7,
    lockOpen = 8,
    lockClosed = 9,
    help = 10,
    swap = 11,
    power = 12,
    note = 13
};
} // namespace qv::room::ui
