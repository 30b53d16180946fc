#pragma once
// The secondary room controls below the main area, shown while the More panel is open.
// For now only the surface the root panel drives; the controls come later.

#include "qv/room/Locale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::room::ui
{
class RoomBridge;

class MorePanel final : public juce::Component
{
public:
    explicit MorePanel (RoomBridge& bridge);
    ~MorePanel() override;

    void refresh();
    void setUnits (qv::room::locale::Units units);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorePanel)
};
} // namespace qv::room::ui
