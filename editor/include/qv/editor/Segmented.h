#pragma once
// A row of adjacent segments of fixed widths, one selected (the Room/EQ switch, the listener
// mic, the distance law), optionally bound to a choice parameter. Owners size it to the sum
// of the widths. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qv::room::ui
{
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    // One width in points per item; only as many segments as both lists cover are shown.
    Segmented (juce::StringArray items, std::vector<int> widths, float textHeight);
    ~Segmented() override;

    // Follows p: `selected` is p's value (a choice index) rounded, set at once and on every
    // change. A pick then sends the index as one gesture and `selected` comes back from p.
    // Replaces an earlier binding.
    void bind (juce::RangedAudioParameter& p);

    // The segment under x (from the left edge), or -1 between or beyond the segments.
    int segmentAt (float x) const;

    std::function<void (int)> onChange; // after every pick, the same segment again included
    juce::StringArray items;
    std::vector<int> widths;
    float textHeight;
    int selected = 0;
    int hover = -1;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    int segmentCount() const;
    void pick (int index);

    juce::RangedAudioParameter* parameter = nullptr;
    // Last member: released first, before the callbacks it calls.
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace qv::room::ui
