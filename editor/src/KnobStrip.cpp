#include "qv/room/ui/KnobStrip.h"

namespace qv::room::ui
{
KnobStrip::KnobStrip (RoomBridge&)
{
    setSize (1076, 100);
}

KnobStrip::~KnobStrip() = default;

void KnobStrip::refresh (double) {}
void KnobStrip::setMeters (float, float, bool) {}
void KnobStrip::setMoreOpen (bool) {}
} // namespace qv::room::ui
