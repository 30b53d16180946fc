#include "qv/room/ui/MorePanel.h"

namespace qv::room::ui
{
MorePanel::MorePanel (RoomBridge&)
{
    setSize (1100, 150);
}

MorePanel::~MorePanel() = default;

void MorePanel::refresh() {}
void MorePanel::setUnits (qv::room::locale::Units) {}
} // namespace qv::room::ui
