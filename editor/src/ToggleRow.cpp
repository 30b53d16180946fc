/*
 * A labelled on/off switch row: a click released inside it, plain Space or Return, and the
 * accessibility toggle action all call flip. flip inverts the state, repaints and passes the new
 * state to onChange. Paint gives the right-hand part, at most one track wide, to the switch and
 * the rest to the label; the colours and the knob position follow the state.
 */
#include "qv/editor/ToggleRow.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Caption.h"
#include "qv/editor/Palette.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
// Knob and track sizes fit together: the 12-point knob sits 2 points from the top of the 16-point
// track, and 2 points from its left (off) or at 16 (on), leaving 2 points on the right of the
// 30-point track.
constexpr float kTrackWidth = 30.0f, kTrackHeight = 16.0f, kKnobSize = 12.0f;

// Reports the row's state as a checkable one, so assistive tools read "on" or "off".
class ToggleRowAccessibility : public juce::AccessibilityHandler
{
public:
    ToggleRowAccessibility (ToggleRow& row, std::function<void()> toggle)
        : AccessibilityHandler (row, juce::AccessibilityRole::toggleButton,
                                juce::AccessibilityActions().addAction (juce::AccessibilityActionType::toggle,
                                                                        std::move (toggle))),
          owner (row)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Built on every query from the owner's live flag, so a flip needs no notification for
        // assistive tools to see the new state.
        const auto state = AccessibilityHandler::getCurrentState().withCheckable();
        return owner.on ? state.withChecked() : state;
    }

private:
    ToggleRow& owner;
};
} // namespace

ToggleRow::ToggleRow (juce::String text, bool caption) : label (std::move (text)), captionStyle (caption)
{
    // The plain label's colour depends on hover, so mouse movement must cause repaints.
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle (label);
}

void ToggleRow::flip()
{
    on = ! on;
    repaint();
    if (onChange)
        onChange (on);
}

void ToggleRow::mouseUp (const juce::MouseEvent& e)
{
    // A press released outside the row does nothing, so dragging off the row cancels the click.
    if (getLocalBounds().contains (e.getPosition()))
        flip();
}

bool ToggleRow::keyPressed (const juce::KeyPress& key)
{
    // KeyPress equality also compares modifiers, so only unmodified Space or Return toggle; any
    // other key returns false and is left for the parent.
    if (key != juce::KeyPress (juce::KeyPress::spaceKey) && key != juce::KeyPress (juce::KeyPress::returnKey))
        return false;
    noteKeyUsed (*this);
    flip();
    return true;
}

void ToggleRow::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }

void ToggleRow::focusLost (FocusChangeType) { noteFocusLost (*this); }

std::unique_ptr<juce::AccessibilityHandler> ToggleRow::createAccessibilityHandler()
{
    // The accessibility toggle goes through flip, so it repaints and fires onChange just as a
    // click does.
    return std::make_unique<ToggleRowAccessibility> (*this, [this] { flip(); });
}

void ToggleRow::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto b = getLocalBounds().toFloat();
    // On a row 200 wide the label gets 170 and the switch 30; on a row narrower than 30 the label
    // area is empty.
    const float switchWidth = std::min (b.getWidth(), kTrackWidth);
    const juce::Rectangle<float> labelArea (b.getX(), b.getY(), b.getWidth() - switchWidth, b.getHeight());

    if (captionStyle)
        drawCaption (g, p, label, labelArea, juce::Justification::centredLeft);
    else
    {
        g.setColour (isEnabled() && isMouseOver() ? p.text : p.text.withAlpha (0.92f));
        g.setFont (archivo (12.0f, false));
        g.drawText (label, labelArea, juce::Justification::centredLeft, true);
    }

    // The track stays 30 wide; on a row 20 wide its x is 0 + 20 - 20 + (20 - 30) / 2 = -5, so it
    // is centred and overflows both edges.
    const juce::Rectangle<float> track (b.getX() + b.getWidth() - switchWidth + (switchWidth - kTrackWidth) / 2.0f,
                                        b.getY() + (b.getHeight() - kTrackHeight) / 2.0f, kTrackWidth, kTrackHeight);
    g.setColour (on ? p.accent.withAlpha (0.32f) : p.panelTint);
    g.fillRoundedRectangle (track, 8.0f);
    g.setColour (on ? p.accent.withAlpha (0.6f) : p.edge);
    g.drawRoundedRectangle (track.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (on ? p.accentMid : p.softText);
    g.fillEllipse (track.getX() + (on ? 16.0f : 2.0f), track.getY() + 2.0f, kKnobSize, kKnobSize);

    if (showsFocusRing (*this))
    {
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        // Inset by 1 point so the 2-point stroke stays inside the bounds.
        g.drawRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f, 5.0f, 2.0f);
    }
}
} // namespace qv::room::ui
