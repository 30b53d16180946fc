#pragma once
// The equaliser overlay drawn over the room view in the EQ mode. For now only the surface the
// root panel drives; the plot, the spectrum and the band editing come later.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::room::ui
{
class RoomBridge;

class EqOverlay final : public juce::Component
{
public:
    explicit EqOverlay (RoomBridge& bridge);
    ~EqOverlay() override;

    void refresh();
    void setBypassed (bool bypassed);
    void setReducedMotion (bool reduced);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqOverlay)
};
} // namespace qv::room::ui
