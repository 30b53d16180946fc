#pragma once
// The editor's rounded button: an icon or a label (or a label with a small trailing icon), an
// optional on state, drawn as a plain pill or as a chip, optionally bound to a two-state
// parameter. Clicks, Space or Return and the accessibility press all do the same. Message
// thread only; paints with the palette of its nearest provider.

#include "qv/editor/Icon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class PillButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PillButton (juce::String label, Icon icon);
    ~PillButton() override;

    // Follows p: `on` is p's value above 0.5, set at once and on every change (then
    // onStateChange). A click then sends the opposite value as one gesture instead of the
    // owner setting `on`. Replaces an earlier binding.
    void bindToggle (juce::RangedAudioParameter& p);

    // Draws one icon laid out on a 16-unit grid scaled to box's width, strokes 1.6 points.
    static void drawIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> box, juce::Colour colour);

    std::function<void()> onClick;       // every click, key press and accessibility press, unless unavailable
    std::function<void()> onStateChange; // after the bound parameter changed `on`
    juce::String label;                  // empty for an icon-only button
    Icon icon;                           // drawn centred
    Icon trailingIcon = Icon::none;      // small, at the right end beside the label
    bool on = false;
    bool unavailable = false; // stays focusable with its tooltip, ignores clicks and keys, drawn subdued
    bool extraBold = false;   // plain look: the label in the ExtraBold face
    bool dot = false;         // a small dot near the right end
    bool warningStyle = false; // the on state in the warning colour instead of the accent
    bool chip = false;         // the chip look instead of the plain pill
    float textHeight = 12.5f;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void click();
    void paintPlain (juce::Graphics&);
    void paintChip (juce::Graphics&);

    juce::RangedAudioParameter* parameter = nullptr;
    // Last member: released first, before the callbacks it calls.
    std::unique_ptr<juce::ParameterAttachment> attachment;
};
} // namespace qv::room::ui
