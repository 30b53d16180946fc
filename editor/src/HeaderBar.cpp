#include "qv/room/ui/HeaderBar.h"

namespace qv::room::ui
{
HeaderBar::HeaderBar (RoomBridge&, juce::File)
{
    setSize (1100, 48);
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::refresh() {}
void HeaderBar::setTooltipsOn (bool) {}
void HeaderBar::setSettingsOpen (bool) {}
void HeaderBar::focusSettings() {}
void HeaderBar::cancelPresetInteraction() {}
} // namespace qv::room::ui
