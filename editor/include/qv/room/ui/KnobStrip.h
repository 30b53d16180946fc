#pragma once
// The row of the five main knobs with the mix lock, predelay sync, meters and the More chip.
// For now only the surface the root panel drives; the controls come later.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class RoomBridge;

class KnobStrip final : public juce::Component
{
public:
    explicit KnobStrip (RoomBridge& bridge);
    ~KnobStrip() override;

    // The More chip asks for this open state; the owner opens or closes the More panel and
    // calls setMoreOpen back.
    std::function<void (bool open)> onMoreToggle;

    // naturalDecaySeconds: not finite or not positive means unknown.
    void refresh (double naturalDecaySeconds);
    // Linear peaks since the previous call.
    void setMeters (float inputPeak, float outputPeak, bool reducedMotion);
    void setMoreOpen (bool open);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobStrip)
};
} // namespace qv::room::ui
