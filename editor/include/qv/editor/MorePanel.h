#pragma once
// The secondary room controls below the main area, shown while the More panel is open: five
// line sliders with value chips, the listener mic and distance law choices and the source
// lock. The owner polls refresh() from its timer. Message thread only.

#include "qv/plugin/Locale.h"
#include "qv/editor/RoomSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::room::ui
{
class RoomBridge;

// A horizontal line slider of the More panel.
class RoomLineSlider : public RoomSlider
{
public:
    RoomLineSlider();
};

// Draws the line sliders: a thin track, the value part in the accent and a narrow thumb.
class RoomSliderLook : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override { return 8; }
};

class MorePanel final : public juce::Component
{
public:
    static constexpr int kNumSliders = 5;

    explicit MorePanel (RoomBridge& bridge);
    ~MorePanel() override;

    // Re-reads the values and the source lock.
    void refresh();
    // Formats and parses the source width in these units; shows it at once.
    void setUnits (qv::room::locale::Units units);

    // For tests and the owner's tour.
    RoomLineSlider& slider (int i);
    class ValueReadout& readout (int i);
    class Segmented& micSwitch();
    class Segmented& lawSwitch();
    class ToggleRow& lockSwitch();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorePanel)
};
} // namespace qv::room::ui
