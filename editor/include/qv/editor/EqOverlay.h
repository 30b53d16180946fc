#pragma once
// The editor of the eight-band wet equaliser, shown over the dimmed room view in the EQ mode:
// a logarithmic plot with the live spectrum, each band's curve and their sum, one node per
// band, a heads-up panel beside the node in focus, and the power and range chips. Edits go
// through the bridge as complete gestures. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class RoomBridge;

class EqOverlay final : public juce::Component, public juce::SettableTooltipClient
{
public:
    // Milliseconds of an arbitrary epoch: fades, guards and easing read it.
    using Clock = std::function<double()>;

    explicit EqOverlay (RoomBridge& bridge, Clock clock = {});
    ~EqOverlay() override;

    // The root panel: its 30 Hz refresh while shown, the plug-in's bypass, reduced motion.
    void refresh();
    void setBypassed (bool bypassed);
    void setReducedMotion (bool reduced);

    int selectedBand() const;
    juce::String selectedBandText() const;
    void selectBand (int band);

    // One step of the 60 Hz spectrum timer: takes a new analyser frame, animates the trace and
    // repaints the part of the plot where it moved. Returns the area repainted (empty: none).
    juce::RectangleList<int> tickSpectrum();

    // Read-outs for tests and the review tool.
    juce::Rectangle<float> plotArea() const;
    juce::Point<float> nodePosition (int band) const;
    int hudBand() const;
    float hudAlpha() const;
    float shownRangeDb() const;
    juce::String hintText() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    juce::String getTooltip() override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqOverlay)
};
} // namespace qv::room::ui
