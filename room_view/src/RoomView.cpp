#include "qv/room/ui/RoomView.h"

namespace qv::room::ui
{
RoomView::RoomView (RoomBridge&) {}

RoomView::~RoomView() = default;

void RoomView::refresh() {}
void RoomView::setDimmed (bool) {}
void RoomView::setShowReflections (bool) {}
void RoomView::setReducedMotion (bool) {}
void RoomView::setBypassed (bool) {}
void RoomView::setUnits (qv::room::locale::Units) {}
} // namespace qv::room::ui
