#include "qv/room/ui/SettingsPopover.h"

namespace qv::room::ui
{
SettingsPopover::SettingsPopover() = default;
SettingsPopover::~SettingsPopover() = default;

void SettingsPopover::refresh() {}
} // namespace qv::room::ui
