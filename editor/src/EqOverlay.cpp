#include "qv/room/ui/EqOverlay.h"

namespace qv::room::ui
{
EqOverlay::EqOverlay (RoomBridge&) {}
EqOverlay::~EqOverlay() = default;

void EqOverlay::refresh() {}
void EqOverlay::setBypassed (bool) {}
void EqOverlay::setReducedMotion (bool) {}
} // namespace qv::room::ui
