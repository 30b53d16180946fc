#pragma once
// The value of one plug-in parameter as text, under a knob or beside a line slider, with a
// typed-value editor. The owner polls it (refresh) from its own timer, so automation, undo
// and preset loads show without listeners. A typed value is committed as one complete
// parameter gesture. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qv::room::ui
{
// The readout text of a parameter: its own value text, with the Early/Late balance read
// without its unit and the low-decay multiplier ending in a multiplication sign.
juce::String displayValue (const juce::RangedAudioParameter& p);

class ValueReadout : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Style
    {
        knob = 0, // centred, large number with a small unit, under a knob
        chip = 1  // small text in a right-aligned chip, beside a line slider
    };

    explicit ValueReadout (Style style);
    ~ValueReadout() override;

    // (Re-)binds to p and shows its value.
    void bind (juce::RangedAudioParameter& p);
    juce::RangedAudioParameter* boundParameter() const noexcept { return parameter; }
    // Re-reads the value; repaints only when the text changed.
    void refresh();
    void setSecondary (const juce::String& text);

    // Opens the typed editor; false when unbound or already open.
    bool open();
    // Hides the editor now and deletes it on a later message (never inside its own callback).
    void closeLater();
    // Parses and commits typed text as one gesture; false when nothing was committed.
    bool commitText (const juce::String& text);
    bool isEditorOpen() const noexcept { return isOpen; }
    juce::TextEditor* typedEditor() const noexcept { return editor.get(); }

    // (number, unit) when the text ends in a blank and a known unit, else (text, "").
    static std::pair<juce::String, juce::String> splitUnit (const juce::String& text);

    std::function<juce::String (float)> formatter;                       // replaces the value text
    std::function<std::optional<float> (const juce::String&)> parser;   // replaces the text parsing
    bool active = false; // the owner's control is being dragged
    const Style style;
    juce::String shownText; // cleared by an owner to force the next refresh to repaint
    juce::String secondary;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void updateDescription();
    void paintChip (juce::Graphics&);
    void paintKnob (juce::Graphics&);

    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment; // commits typed values only
    std::unique_ptr<juce::TextEditor> editor;
    bool isOpen = false;
};
} // namespace qv::room::ui
