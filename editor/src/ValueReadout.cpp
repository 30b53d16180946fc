/*
 * Shows a parameter's value as text, either as a right-aligned chip or as a centred knob readout
 * with a smaller unit and optional secondary text. bind attaches a parameter, and refresh
 * recomputes the text from a custom formatter or displayValue, repainting only when the text
 * changes. A double-click opens an inline editor; Return commits the text, while Escape, focus
 * loss or a press outside the editor close it through closeLater. closeLater hides the editor at
 * once and deletes it later on the message thread. commitText parses with a custom parser, clamped
 * to the range, or with the parameter's own text parsing, and writes the result as one complete
 * gesture.
 */
#include "qv/editor/ValueReadout.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
// Character limit for the parameter's name and its bottom text.
constexpr int kTextLimit = 64;
constexpr float kChipMinWidth = 58.0f;
// Suffixes that splitUnit separates from the number; any other last word stays part of the number.
const juce::StringArray kUnits { "s", "ms", "%", "dB", "Hz", "kHz", "x" };

// JUCE 8.0.6 has no font features, so the tabular figures the value font asks for are not
// set: the numbers may shift by a fraction of a point as they change.
juce::Font valueFont() { return qv::ui::type::semiBoldAt (16.0f); }
juce::Font unitFont() { return qv::ui::type::semiBoldAt (11.0f); }
juce::Font secondaryFont() { return qv::ui::type::semiBoldAt (10.5f); }
juce::Font chipFont() { return archivo (11.5f, false); }

float widthOf (const juce::Font& font, const juce::String& text)
{
    // Laid-out text width, used for the chip's size and the knob readout's centring.
    return juce::GlyphArrangement::getStringWidth (font, text);
}
} // namespace

// Two rewrites keyed by parameter ID: "Early 3.0 dB" becomes "Early 3.0", and "1.5 x" keeps its
// space but has the x replaced by the character 0x00d7; any other text passes unchanged.
juce::String displayValue (const juce::RangedAudioParameter& p)
{
    juce::String text = p.getCurrentValueAsText();
    const auto id = p.getParameterID();
    if (id == "early_late_db" && (text.startsWith ("Early") || text.startsWith ("Late")) && text.endsWith (" dB"))
        text = text.dropLastCharacters (3);
    else if (id == "low_decay_x" && text.endsWith (" x"))
        text = text.dropLastCharacters (1) + juce::String::charToString (0x00d7);
    return text;
}

ValueReadout::ValueReadout (Style s) : style (s)
{
    setTooltip ("Double-click to type a value.");
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

ValueReadout::~ValueReadout()
{
    if (isOpen)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    editor.reset();
    attachment.reset();
}

void ValueReadout::bind (juce::RangedAudioParameter& p)
{
    parameter = &p;
    // The value callback does nothing: the readout follows the parameter only through refresh
    // calls, and the attachment is used only to write typed values as gestures.
    attachment = std::make_unique<juce::ParameterAttachment> (p, [] (float) {}, nullptr);
    setTitle (p.getName (kTextLimit) + " value");
    refresh();
}

void ValueReadout::refresh()
{
    if (parameter == nullptr)
        return;
    // A formatter gets the real-world value, turned from the normalised one by the parameter's
    // range.
    const juce::String text = formatter ? formatter (parameter->convertFrom0to1 (parameter->getValue()))
                                        : displayValue (*parameter);
    // The frequent case of unchanged text costs no description update and no repaint.
    if (text == shownText)
        return;
    shownText = text;
    updateDescription();
    repaint();
}

void ValueReadout::setSecondary (const juce::String& text)
{
    if (text == secondary)
        return;
    secondary = text;
    updateDescription();
    repaint();
}

void ValueReadout::updateDescription()
{
    // For example "2.0 s" with secondary "40%" is read as "2.0 s, 40%".
    setDescription (secondary.isEmpty() ? shownText : shownText + ", " + secondary);
}

std::pair<juce::String, juce::String> ValueReadout::splitUnit (const juce::String& text)
{
    // "120 ms" has its last blank at 3 and "ms" is listed, giving {"120", "ms"}; "Early 3.0" keeps
    // its whole text, since "3.0" is not a unit. A blank at index 0 is not taken.
    const int blank = text.lastIndexOfChar (' ');
    if (blank > 0 && kUnits.contains (text.substring (blank + 1)))
        return { text.substring (0, blank), text.substring (blank + 1) };
    return { text, {} };
}

bool ValueReadout::open()
{
    // Returns false when unbound or already open, so a double-click while editing does nothing.
    if (parameter == nullptr || isOpen)
        return false;

    // A hidden editor still waiting for its deletion is replaced here; the pending deletion
    // then finds the readout open again and leaves the new one alone.
    editor = std::make_unique<juce::TextEditor>();
    auto& e = *editor;
    if (style == Style::knob)
    {
        e.setFont (valueFont());
        e.setJustification (juce::Justification::centred);
    }
    else
    {
        e.setFont (chipFont());
        e.setJustification (juce::Justification::centredRight);
    }

    colourTextEntry (e, paletteFor (*this));
    e.setTitle (getTitle());
    // Without a formatter the editor starts from the parameter's own text, not the rewritten
    // display text, so what the user edits is in the form getValueForText reads back.
    e.setText (formatter ? shownText : parameter->getCurrentValueAsText(), false);

    e.onReturnKey = [this]
    {
        // The text is read before closing; closeLater only hides the editor and defers its
        // deletion, so this lambda's own editor still exists while it runs.
        const juce::String typed = editor->getText();
        closeLater();
        commitText (typed);
    };
    e.onEscapeKey = [this] { closeLater(); };
    e.onFocusLost = [this] { closeLater(); };

    addAndMakeVisible (e);
    // The editor covers the whole readout, so a click on the readout lands on the editor.
    e.setBounds (getLocalBounds());
    e.selectAll();
    e.grabKeyboardFocus();
    isOpen = true;
    // Lets mouseDown see presses anywhere on the desktop; the destructor removes the listener if
    // the readout is still open.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    return true;
}

void ValueReadout::closeLater()
{
    if (! isOpen)
        return;
    // Cleared first, so a second call, such as one from the focus loss that hiding can cause,
    // returns at once.
    isOpen = false;
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    if (editor != nullptr)
        editor->setVisible (false);

    // The SafePointer skips the deletion if the readout is gone; the isOpen check keeps an editor
    // opened again in the meantime.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<ValueReadout> (this)]
                                     {
                                         if (weak != nullptr && ! weak->isOpen)
                                             weak->editor.reset();
                                     });
}

bool ValueReadout::commitText (const juce::String& typed)
{
    // Returns false, writing nothing, when unbound, on blank text, on a failed parse or on a word
    // that is not the bottom text.
    if (parameter == nullptr || attachment == nullptr)
        return false;
    const juce::String text = typed.trim();
    if (text.isEmpty())
        return false;

    if (parser)
    {
        const auto value = parser (text);
        if (! value.has_value())
            return false;
        const auto& range = parameter->getNormalisableRange();
        // Parser values are in real units and are clamped to the range: with a range of 0 to 100,
        // a typed 150 writes 100.
        attachment->setValueAsCompleteGesture (std::clamp (*value, range.start, range.end));
        refresh();
        return true;
    }

    // A word is taken only when it is the parameter's own word for its bottom ("Off"); other
    // letters would parse as 0 and silently write the bottom value.
    if (! text.containsAnyOf ("0123456789") && ! text.equalsIgnoreCase (parameter->getText (0.0f, kTextLimit)))
        return false;
    // getValueForText gives a normalised value; the attachment takes real ones, hence the
    // conversion.
    attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (parameter->getValueForText (text)));
    // The attachment's callback ignores changes, so the new value is shown only through this call.
    refresh();
    return true;
}

void ValueReadout::mouseDown (const juce::MouseEvent& e)
{
    // While open this sees presses anywhere on the desktop: one outside the editor discards.
    if (! isOpen || editor == nullptr)
        return;
    auto* target = e.eventComponent;
    // Presses on the editor or inside it keep it open; anything else discards the typed text.
    if (target != editor.get() && ! editor->isParentOf (target))
        closeLater();
}

void ValueReadout::mouseDoubleClick (const juce::MouseEvent&) { open(); }

void ValueReadout::paint (juce::Graphics& g)
{
    if (style == Style::chip)
        paintChip (g);
    else
        paintKnob (g);
}

void ValueReadout::paintChip (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    const juce::Font font = chipFont();
    // The chip is the text width plus 16, at least 58 and at most the component width: text 30
    // wide gives 58, and a component 50 wide caps it at 50.
    const float b = std::min (std::max (widthOf (font, shownText) + 16.0f, kChipMinWidth), w);
    // Right-aligned, 19 high and centred as if 20 high; the half-point offsets keep the one-point
    // outline crisp.
    const juce::Rectangle<float> chip (w - b + 0.5f, (h - 20.0f) / 2.0f + 0.5f, std::max (b - 1.0f, 0.0f), 19.0f);

    g.setColour (p.panelTint);
    g.fillRoundedRectangle (chip, 4.0f);
    g.setColour (p.edge);
    g.drawRoundedRectangle (chip, 4.0f, 1.0f);
    g.setColour (p.text);
    g.setFont (font);
    // The text box starts 7 points in from the chip's left and ends 7 points before its right
    // edge.
    g.drawText (shownText, juce::Rectangle<float> (chip.getX() + 7.0f, chip.getY(), std::max (b - 15.0f, 0.0f), 19.0f),
                juce::Justification::centredRight, true);
}

void ValueReadout::paintKnob (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const auto [number, unit] = splitUnit (shownText);
    const juce::Font value = valueFont(), small = unitFont(), second = secondaryFont();

    const float valueWidth = widthOf (value, number);
    const float unitWidth = unit.isEmpty() ? 0.0f : widthOf (small, unit) + 3.0f;
    const float secondaryWidth = secondary.isEmpty() ? 0.0f : widthOf (second, secondary) + 5.0f;
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Centres the whole group: width 120, number 40, unit 15 + 3 and no secondary give x0 =
    // round(60 - 29) = 31.
    const float x0 = std::round (w / 2.0f - (valueWidth + unitWidth + secondaryWidth) / 2.0f);
    // Half the ascent below the vertical middle, less one point, puts the number's capitals
    // roughly centred in the height.
    const float baseline = std::round (value.getAscent() / 2.0f + h / 2.0f - 1.0f);

    g.setFont (value);
    g.setColour (active ? p.accentMid : p.text);
    g.drawSingleLineText (number, juce::roundToInt (x0), juce::roundToInt (baseline));
    g.setColour (p.softText);
    if (unit.isNotEmpty())
    {
        g.setFont (small);
        // The 3- and 5-point gaps here match those added to unitWidth and secondaryWidth, so the
        // centring in x0 covers the drawn text exactly.
        g.drawSingleLineText (unit, juce::roundToInt (x0 + valueWidth + 3.0f), juce::roundToInt (baseline));
    }
    if (secondary.isNotEmpty())
    {
        g.setFont (second);
        g.drawSingleLineText (secondary, juce::roundToInt (x0 + valueWidth + unitWidth + 5.0f), juce::roundToInt (baseline));
    }
}
} // namespace qv::room::ui
