/*
 * Draws a rounded button in one of two looks, plain or chip, that can drive a bound host
 * parameter, run a click callback, or both. Mouse release, Space or Return, and the accessibility
 * press action all go through click(), which does nothing while the button is unavailable. Once
 * bound, `on` follows the parameter through the attachment's callback instead of being set by the
 * click. Painting picks fill and outline from the on, unavailable and warningStyle flags. It then
 * draws the main icon, the label with an optional trailing icon and edited dot, and a focus ring
 * only when focus came from the keyboard.
 */
#include "qv/editor/PillButton.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
constexpr float kPlainCorner = 5.0f;
constexpr float kChipCorner = 6.0f;
constexpr float kDotSize = 5.0f;
// The edited dot's left edge from the pill's right edge, and the space a label leaves before it.
constexpr float kPlainDotInset = 33.0f;
constexpr float kChipDotInset = 30.0f;
constexpr float kDotGap = 3.0f;
constexpr float kTrailingIconSize = 12.0f;

// Moves in by half a pixel so a 1-pixel stroke lands on pixel centres. Width and height shrink by
// one, clamped at zero for empty bounds. For example (0, 0, 80, 26) gives (0.5, 0.5, 79, 25).
juce::Rectangle<float> insetHalf (juce::Rectangle<int> b)
{
    return { static_cast<float> (b.getX()) + 0.5f, static_cast<float> (b.getY()) + 0.5f,
             static_cast<float> (std::max (b.getWidth() - 1, 0)), static_cast<float> (std::max (b.getHeight() - 1, 0)) };
}

juce::Rectangle<float> centredSquare (juce::Rectangle<float> r, float size)
{
    return juce::Rectangle<float> (size, size).withCentre (r.getCentre());
}

// The main icon's colour in the plain look (the chip draws its other icons the same way).
juce::Colour iconColour (const Palette& p, Icon icon, bool unavailable, juce::Colour content)
{
    // Unavailable overrides every icon-specific colour.
    if (unavailable)
        return content;
    if (icon == Icon::lockClosed)
        return p.accentMid;
    if (icon == Icon::lockOpen)
        return p.softText;
    return p.text;
}

juce::Colour plainContent (const Palette& p, bool unavailable)
{
    // Unavailable content is the faint colour at 70 % of its alpha.
    return unavailable ? p.faint.withMultipliedAlpha (0.7f) : p.text;
}

void fillWithSheen (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour fill)
{
    // Vertical gradient from 5 % brighter at the top to 5 % darker at the bottom. Both x
    // coordinates are 0, so only y matters.
    g.setGradientFill (juce::ColourGradient (fill.brighter (0.05f), 0.0f, r.getY(), fill.darker (0.05f), 0.0f,
                                             r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
}

void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    // Drawn 1 pixel inside with a 2-pixel stroke, so the ring stays within the button's bounds.
    g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, r.getWidth() - 2.0f, r.getHeight() - 2.0f, corner, 2.0f);
}

// The chip's undo and redo arrows on a 14-point box: a hooked shaft and an open head.
juce::Path chipArrow (juce::Rectangle<float> box, bool redo)
{
    // For redo, x is mirrored across the 14-point box, so the shaft's start at 10.5 becomes 3.5
    // and the arrow points the other way.
    const auto at = [&] (float x, float y) { return juce::Point<float> (box.getX() + (redo ? 14.0f - x : x), box.getY() + y); };
    juce::Path p;
    // The first subpath is the curved shaft ending at the head's tip (3.6, 5). The second is the
    // chevron through that same point.
    p.startNewSubPath (at (10.5f, 11.5f));
    p.cubicTo (at (12.6f, 9.6f), at (12.2f, 5.0f), at (8.4f, 5.0f));
    p.lineTo (at (3.6f, 5.0f));
    p.startNewSubPath (at (6.2f, 2.4f));
    p.lineTo (at (3.6f, 5.0f));
    p.lineTo (at (6.2f, 7.6f));
    return p;
}

bool isPressKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey);
}
} // namespace

PillButton::PillButton (juce::String text, Icon mainIcon) : label (std::move (text)), icon (mainIcon)
{
    // Hover and press change the chip's look, so mouse movement must repaint.
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // An icon-only button gets no title here.
    if (label.isNotEmpty())
        setTitle (label);
}

PillButton::~PillButton()
{
    // Drops the attachment first, so its callback, which captures this, can no longer run while
    // the button is torn down.
    attachment.reset();
}

void PillButton::bindToggle (juce::RangedAudioParameter& p)
{
    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float value)
        {
            // Any parameter value above one half reads as on.
            on = value > 0.5f;
            repaint();
            if (onStateChange)
                onStateChange();
        },
        nullptr);
    // Pushes the parameter's current value at once, so `on` is correct before the first paint.
    attachment->sendInitialUpdate();
}

void PillButton::click()
{
    if (unavailable)
        return;
    // A bound button never sets `on` itself: the parameter's new value comes back through
    // the attachment.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    if (onClick)
        onClick();
}

void PillButton::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the button cancels the click.
    if (getLocalBounds().contains (e.getPosition()))
        click();
}

bool PillButton::keyPressed (const juce::KeyPress& key)
{
    if (! isPressKey (key))
        return false;
    // Marked before the click, so the repaint it triggers already shows the focus ring.
    noteKeyUsed (*this);
    click();
    return true; // consumed even when unavailable, so the key does not reach the host
}

void PillButton::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }

void PillButton::focusLost (FocusChangeType) { noteFocusLost (*this); }

std::unique_ptr<juce::AccessibilityHandler> PillButton::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { click(); }));
}

void PillButton::paint (juce::Graphics& g)
{
    if (chip)
        paintChip (g);
    else
        paintPlain (g);
}

void PillButton::paintPlain (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto r = insetHalf (getLocalBounds());
    // A disabled button never shows hover.
    const bool hovered = isEnabled() && isMouseOverOrDragging();
    const juce::Colour warning = p.theme.warning;

    // This faded hairline is used only when the button is unavailable. That case matches none of
    // the branches below, so it gets no fill.
    juce::Colour outline = p.hairline.withMultipliedAlpha (0.6f);
    if (on && ! unavailable && warningStyle)
    {
        g.setColour (p.panelTint);
        g.fillRoundedRectangle (r, kPlainCorner);
        // The opaque panelTint goes under the translucent warning so the ground does not show
        // through.
        fillWithSheen (g, r, kPlainCorner, warning.withAlpha (hovered ? 0.26f : 0.2f));
        outline = warning.withAlpha (0.7f);
    }
    else if (on && ! unavailable)
    {
        // The on fill is panelTint with 17 % accent. Hover moves it a further 7 % toward text.
        const juce::Colour fill = mix (p.panelTint, p.accent, 0.17f);
        g.setColour (hovered ? mix (fill, p.text, 0.07f) : fill);
        g.fillRoundedRectangle (r, kPlainCorner);
        outline = p.accent.withAlpha (0.35f);
    }
    else if (! unavailable)
    {
        g.setColour (hovered ? mix (p.panelTint, p.text, 0.07f) : p.panelTint);
        g.fillRoundedRectangle (r, kPlainCorner);
        outline = p.hairline;
    }
    g.setColour (outline);
    g.drawRoundedRectangle (r, kPlainCorner, 1.0f);

    const juce::Colour content = plainContent (p, unavailable);
    if (icon != Icon::none)
        drawIcon (g, icon, centredSquare (r, 16.0f), iconColour (p, icon, unavailable, content));

    if (label.isNotEmpty())
    {
        g.setFont (archivo (textHeight, extraBold));
        if (trailingIcon != Icon::none)
        {
            // The trailing icon gets a column up to 26 wide at the right edge and is centred in
            // it. At width 120, the icon starts 26 − 12 = 14 in, plus 7 for centring.
            const float f = std::min (r.getWidth(), 26.0f);
            drawIcon (g, trailingIcon,
                      { r.getX() + r.getWidth() - f + (f - kTrailingIconSize) / 2.0f,
                        r.getY() + (r.getHeight() - kTrailingIconSize) / 2.0f, kTrailingIconSize, kTrailingIconSize },
                      p.softText);
            // The left padding is at most 12 and never more than what the icon column leaves. At
            // width 30, f = 26 and k = 4, so the text area is 0 wide rather than negative.
            const float k = std::min (r.getWidth() - f, 12.0f);
            auto area = juce::Rectangle<float> (r.getX() + k, r.getY(), r.getWidth() - f - k, r.getHeight());
            if (dot)
                area = area.withRight (std::min (area.getRight(), r.getRight() - kPlainDotInset - kDotGap));
            g.setColour (content);
            g.drawText (label, area, juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (content);
            g.drawText (label, r, juce::Justification::centred, true);
        }
    }

    if (dot)
    {
        g.setColour (p.accentMid);
        // The dot's left edge is kPlainDotInset from the right edge, and it is centred vertically.
        g.fillEllipse (r.getRight() - kPlainDotInset, r.getY() + r.getHeight() / 2.0f - kDotSize / 2.0f, kDotSize,
                       kDotSize);
    }

    if (showsFocusRing (*this))
        paintFocusRing (g, r, kPlainCorner);
}

void PillButton::paintChip (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const qv::ui::Theme& t = p.theme;
    const auto r = insetHalf (getLocalBounds());
    // An unavailable chip counts as neither hovered nor pressed.
    const bool hovered = ! unavailable && isEnabled() && isMouseOverOrDragging();
    // Pressed requires hovered, so an unavailable or disabled chip never looks pressed.
    const bool pressed = hovered && isMouseButtonDown();

    juce::Colour fill, outline;
    if (on && ! unavailable && warningStyle)
    {
        fill = t.warning.withAlpha (0.2f);
        // Hover raises the warning alpha from 0.2 to 0.26.
        if (hovered)
            fill = fill.withMultipliedAlpha (1.3f);
        outline = t.warning.withAlpha (0.7f);
    }
    else if (on && ! unavailable)
    {
        fill = p.accent.withAlpha (hovered ? 0.3f : 0.22f);
        outline = p.accent.withAlpha (0.7f);
    }
    else
    {
        // Off state: pressing darkens panelTint, hovering brightens it, otherwise it is used
        // plain.
        fill = pressed ? t.panelTint.darker (0.2f) : hovered ? t.panelTint.brighter (0.18f) : t.panelTint;
        outline = hovered ? t.text.withAlpha (0.2f) : t.glass;
    }
    // Applied after the branch choice, so any fill, including an on one, is halved when
    // unavailable.
    if (unavailable)
        fill = fill.withMultipliedAlpha (0.5f);
    fillWithSheen (g, r, kChipCorner, fill);
    g.setColour (outline);
    g.drawRoundedRectangle (r, kChipCorner, 1.0f);

    const juce::Colour content = unavailable ? t.dimText.withAlpha (0.62f) : p.text;
    const juce::Font font = qv::ui::type::semiBoldAt (textHeight);

    if (icon == Icon::undo || icon == Icon::redo)
    {
        // The arrows fade to 42 % text when unavailable, not to the dimText used for other
        // content.
        g.setColour (unavailable ? p.text.withAlpha (0.42f) : p.text);
        g.strokePath (chipArrow (centredSquare (r, 14.0f), icon == Icon::redo),
                      juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (icon == Icon::help)
    {
        g.setColour (content);
        g.setFont (font);
        // Help is the "?" glyph in the label font, not a drawn icon.
        g.drawText ("?", r, juce::Justification::centred, false);
    }
    else if (icon != Icon::none)
        drawIcon (g, icon, centredSquare (r, 14.0f), iconColour (p, icon, unavailable, plainContent (p, unavailable)));

    if (label.isNotEmpty())
    {
        g.setColour (content);
        g.setFont (font);
        juce::Rectangle<float> area = r;
        auto justification = juce::Justification::centred;
        if (trailingIcon != Icon::none)
        {
            // The chip's trailing-icon column is up to 24 wide, and its left padding is up to 10.
            const float u = std::min (r.getWidth(), 24.0f);
            drawIcon (g, trailingIcon,
                      { r.getX() + r.getWidth() - u + (u - kTrailingIconSize) / 2.0f,
                        r.getY() + (r.getHeight() - kTrailingIconSize) / 2.0f, kTrailingIconSize, kTrailingIconSize },
                      p.softText);
            const float x = std::min (r.getWidth() - u, 10.0f);
            area = { r.getX() + x, r.getY(), r.getWidth() - u - x, r.getHeight() };
            justification = juce::Justification::centredLeft;
            g.setColour (content);
        }
        // The dot keeps a clear space before it: a long label beside a trailing icon ends
        // short of it.
        if (dot && trailingIcon != Icon::none)
            area = area.withRight (std::min (area.getRight(), r.getRight() - kChipDotInset - kDotGap));
        // Long labels are first squeezed to 85 % of their width, then cut.
        g.drawFittedText (label, area.toNearestInt(), justification, 1, 0.85f);
    }

    if (dot)
    {
        g.setColour (p.accentMid);
        g.fillEllipse (r.getRight() - kChipDotInset, r.getY() + r.getHeight() / 2.0f - kDotSize / 2.0f, kDotSize,
                       kDotSize);
    }

    // Painted last, so the ring sits over fill, text and dot.
    if (showsFocusRing (*this))
        paintFocusRing (g, r, kChipCorner);
}
} // namespace qv::room::ui
