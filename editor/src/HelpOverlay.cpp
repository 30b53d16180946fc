#include "qv/room/ui/HelpOverlay.h"

namespace qv::room::ui
{
HelpOverlay::HelpOverlay() = default;
HelpOverlay::~HelpOverlay() = default;
} // namespace qv::room::ui
