/*
 * Small clickable chips for the EQ header. ChipBase turns a mouse release inside its bounds, or a
 * Space or Return press, into a call of its onClick callback. It draws a white focus ring only
 * when the component has keyboard focus and its kKeyFocusProperty flag is set. PowerChip paints an
 * accent panel with a dot that lights when its `on` field is true, and reports that field to
 * accessibility as a checkable toggle. RangeChip shows its integer rangeDb as "±N dB" beside a
 * chevron and exposes the same text as a read-only accessible value. Neither chip changes `on` or
 * `rangeDb` itself; whatever holds the chip must assign them and repaint.
 */
#include "qv/editor/EqChips.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/ReadOnlyValue.h"

namespace qv::room::ui::eq
{
ChipBase::ChipBase()
{
    // Hover tints read isMouseOver during paint, so the chip must repaint whenever the mouse
    // enters, leaves or presses.
    setRepaintsOnMouseActivity (true);
    // Keyboard focus is needed for keyPressed to receive Space and Return.
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChipBase::click()
{
    if (onClick)
        onClick();
}

void ChipBase::mouseUp (const juce::MouseEvent& e)
{
    // Only a release still over the chip counts, so dragging off the chip before letting go
    // cancels the click.
    if (getLocalBounds().contains (e.getPosition()))
        click();
}

bool ChipBase::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false so it keeps travelling to parent components.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    noteKeyUsed (*this);
    click();
    return true;
}

void ChipBase::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }
void ChipBase::focusLost (FocusChangeType) { noteFocusLost (*this); }

juce::Rectangle<float> ChipBase::outline() const
{
    const auto b = getLocalBounds().toFloat();
    // Insets by half a pixel so a 1-point stroke centred on this rectangle covers whole pixels,
    // with size clamped at zero. For example, 60 × 28 bounds give (0.5, 0.5, 59, 27).
    return { b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f), std::max (b.getHeight() - 1.0f, 0.0f) };
}

namespace
{
    juce::Rectangle<float> movedIn (juce::Rectangle<float> r, float d)
    {
        // Shrinks a rectangle by d on every side without going below zero size. For example, (0.5,
        // 0.5, 59, 27) moved in by 1 becomes (1.5, 1.5, 57, 25).
        return { r.getX() + d, r.getY() + d, std::max (r.getWidth() - 2 * d, 0.0f), std::max (r.getHeight() - 2 * d, 0.0f) };
    }
}

void ChipBase::paintFocusRing (juce::Graphics& g) const
{
    // Focus alone does not draw the ring; the flag stored in the component's properties must also
    // be true.
    if (! hasKeyboardFocus (false) || ! static_cast<bool> (getProperties()[kKeyFocusProperty]))
        return;
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawRoundedRectangle (movedIn (outline(), 1.0f), 5.0f, 2.0f);
}

// ---- power ---------------------------------------------------------------------------------

PowerChip::PowerChip()
{
    setTitle ("EQ power");
    setTooltip ("Turns the wet EQ on or off; it shapes what the room returns, and the dry signal is never touched.");
}

void PowerChip::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto r = outline();
    // Layers from the bottom up: the panel tint, a vertical accent gradient fading from 0.34 alpha
    // at the top to 0.14 at the bottom, a hover veil only while enabled, an accent stroke one
    // point inside, then the edge.
    g.setColour (p.panelTint);
    g.fillRoundedRectangle (r, 5.0f);
    g.setGradientFill (juce::ColourGradient (p.accent.withAlpha (0.34f), 0.0f, r.getY(), p.accent.withAlpha (0.14f), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 5.0f);
    if (isEnabled() && isMouseOver())
    {
        g.setColour (p.text.withAlpha (0.06f));
        g.fillRoundedRectangle (r, 5.0f);
    }
    g.setColour (p.accent.withAlpha (0.9f));
    g.drawRoundedRectangle (movedIn (r, 1.0f), 4.0f, 1.0f);
    g.setColour (p.edge);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const float cy = r.getCentreY();
    // The 14-point halo at x + 9 and the 8-point dot at x + 12 share the centre x + 16, so the
    // halo rings the dot evenly.
    if (on)
    {
        g.setColour (p.accent.withAlpha (0.35f));
        g.fillEllipse (r.getX() + 9.0f, cy - 7.0f, 14.0f, 14.0f);
    }
    g.setColour (on ? p.accent : p.faint);
    g.fillEllipse (r.getX() + 12.0f, cy - 4.0f, 8.0f, 8.0f);

    g.setColour (juce::Colours::white);
    g.setFont (archivo (12.5f, false));
    // The label starts 27 points in, clear of the dot and its halo.
    g.drawText ("EQ", juce::Rectangle<float> (r.getX() + 27.0f, r.getY(), std::max (r.getRight() - r.getX() - 27.0f, 0.0f), r.getHeight()),
                juce::Justification::centredLeft, false);
    paintFocusRing (g);
}

std::unique_ptr<juce::AccessibilityHandler> PowerChip::createAccessibilityHandler()
{
    struct Handler final : juce::AccessibilityHandler
    {
        // The toggle action goes through click(), so assistive technology runs the same onClick as
        // a mouse or key press.
        explicit Handler (PowerChip& c)
            : AccessibilityHandler (c, juce::AccessibilityRole::toggleButton,
                                    juce::AccessibilityActions().addAction (juce::AccessibilityActionType::toggle, [&c] { c.click(); })),
              chip (c)
        {
        }
        juce::AccessibleState getCurrentState() const override
        {
            auto s = AccessibilityHandler::getCurrentState().withCheckable();
            // The checked state is read from chip.on at query time, so it is only as fresh as the
            // last assignment to `on`.
            return chip.on ? s.withChecked() : s;
        }
        PowerChip& chip;
    };
    return std::make_unique<Handler> (*this);
}

// ---- range ---------------------------------------------------------------------------------

RangeChip::RangeChip()
{
    setTitle ("EQ range");
    setTooltip ("Steps the plot's range through \xc2\xb1" "3, 6, 12 and 30 dB; it widens on its own when the curve needs more room.");
}

// For example, rangeDb 12 gives "±12 dB".
juce::String RangeChip::text() const { return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (rangeDb) + " dB"; }

void RangeChip::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto r = outline();
    g.setColour (isEnabled() && isMouseOver() ? mix (p.panelTint, p.text, 0.07f) : p.panelTint);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (p.edge);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    // w is the width inside 10 points of padding on each side, and s is the icon slot, at most 10.
    // On the 82 × 28 chip the outline is 81 wide, so w = 61 and s = 10. The icon sits at r.x + 61,
    // and the text is right-aligned in a 45-point box ending 6 points before the icon.
    const float w = std::max (r.getWidth() - 20.0f, 0.0f), s = std::min (w, 10.0f);
    PillButton::drawIcon (g, Icon::chevronDown, { r.getX() + 10.0f + w - s + (s - 10.0f) / 2.0f, r.getY() + (r.getHeight() - 10.0f) / 2.0f, 10.0f, 10.0f },
                          p.softText);
    g.setColour (p.text);
    g.setFont (archivo (12.5f, false));
    g.drawText (text(), juce::Rectangle<float> (r.getX() + 10.0f, r.getY(), std::max (w - s - 6.0f, 0.0f), r.getHeight()),
                juce::Justification::centredRight, false);
    paintFocusRing (g);
}

std::unique_ptr<juce::AccessibilityHandler> RangeChip::createAccessibilityHandler()
{
    // The value interface calls text() on each query, so a screen reader reads the current
    // rangeDb.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { click(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyValue> ([this] { return text(); }) });
}
} // namespace qv::room::ui::eq
