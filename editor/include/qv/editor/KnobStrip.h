#pragma once
// The row of the five main knobs below the room view (Decay, Predelay, Early / Late, Stereo,
// Mix), each with its value readout, plus the mix-lock chip, the predelay tempo-sync chip,
// the IN/OUT meters and the More chip. The Decay knob marks the room's natural decay; with
// predelay sync on, the Predelay knob edits the note value and its readout adds the delay
// heard. The root panel drives it from its 30 Hz timer. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class RoomBridge;
class RoomKnob;
class ValueReadout;
class PillButton;
namespace detail
{
class MeterPair;
}

class KnobStrip final : public juce::Component
{
public:
    // Milliseconds of an arbitrary epoch; the meters' ballistics run on it.
    using Clock = std::function<double()>;

    explicit KnobStrip (RoomBridge& bridge, Clock clock = {});
    ~KnobStrip() override;

    // The More chip asks for this open state; the owner opens or closes the More panel and
    // calls setMoreOpen back.
    std::function<void (bool open)> onMoreToggle;

    // naturalDecaySeconds: not finite or not positive means unknown.
    void refresh (double naturalDecaySeconds);
    // Linear peaks since the previous call.
    void setMeters (float inputPeak, float outputPeak, bool reducedMotion);
    void setMoreOpen (bool open);

    // The parts, in the knob table's order (Decay, Predelay, Early / Late, Stereo, Mix): for
    // the panel's tour, tests and review tools.
    static constexpr int kNumKnobs = 5;
    RoomKnob& knob (int index);
    ValueReadout& readout (int index);
    PillButton& mixLockChip();
    PillButton& moreChip();
    PillButton& predelaySyncChip();
    detail::MeterPair& meterPair();

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobStrip)
};
} // namespace qv::room::ui
