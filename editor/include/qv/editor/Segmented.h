#pragma once
// A row of adjacent segments of fixed widths, one selected (the Room/EQ switch, the listener
// mic, the distance law), optionally bound to a choice parameter. Owners size it to the sum
// of the widths. Assistive technology sees a group whose value is the selected segment's text,
// holding one radio button per segment that says whether it is selected and picks it when
// pressed. Message thread only.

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

    // Shows segment i as selected without picking it (no gesture, no onChange), and tells
    // assistive technology when that changes the selection.
    void setSelected (int i);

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
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    class Option;

    int segmentCount() const;
    void pick (int index);

    std::vector<std::unique_ptr<Option>> options; // one per segment, over its span

    juce::RangedAudioParameter* parameter = nullptr;
    // Last member: released first, before the callbacks it calls.
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace qv::room::ui
