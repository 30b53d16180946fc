/*
 * Builds the editor's colour set from a shared theme and lets any component find the palette of
 * its nearest ancestor that provides one, falling back to a violet palette built once. It also
 * records, as a component property, whether keyboard focus arrived by key, so that focus rings
 * appear only for keyboard use. Components call noteFocusGained when focus arrives, noteKeyUsed
 * when a key acts on them and noteFocusLost when focus leaves, and showsFocusRing reads the result
 * while painting.
 */
#include "qv/editor/Palette.h"

namespace qv::room::ui
{
// Per channel on the float components; opaque, whatever the alphas.
juce::Colour mix (juce::Colour a, juce::Colour b, float t)
{
    // Linear blend, so t = 0 gives x and t = 1 gives y; for example x = 0.2, y = 0.6 and t = 0.25
    // give 0.3.
    const auto channel = [t] (float x, float y) { return x + (y - x) * t; };
    return juce::Colour::fromFloatRGBA (channel (a.getFloatRed(), b.getFloatRed()),
                                        channel (a.getFloatGreen(), b.getFloatGreen()),
                                        channel (a.getFloatBlue(), b.getFloatBlue()), 1.0f);
}

Palette makePalette (const qv::ui::Theme& theme)
{
    Palette p;
    p.theme = theme;
    p.background = theme.background;
    p.surface = theme.surface;
    p.raised = theme.raised;
    p.text = theme.text;
    // A quarter of the way from dimText toward text.
    p.softText = mix (theme.dimText, theme.text, 0.25f);

    // Violet's accent glares on the dark grounds; it is recognised by colour, so a muted
    // violet is compared with the muted violet.
    p.accent = theme.accent;
    p.accentDark = theme.accentDark;
    // Only an exact colour match triggers the softening, and accentLight is left as the theme
    // gives it.
    if (theme.accent == qv::ui::Theme::forId (qv::ui::ThemeId::violet, theme.muted).accent)
    {
        p.accent = theme.accent.withMultipliedSaturation (0.82f).withMultipliedBrightness (0.97f);
        p.accentDark = theme.accentDark.withMultipliedSaturation (0.82f);
    }
    p.accentLight = theme.accentLight;
    p.faint = theme.faint;
    p.panelTint = theme.panelTint;

    // Fixed white alphas rather than theme colours, so these read as light overlays on any ground.
    p.hairline = juce::Colours::white.withAlpha (0.086f);
    p.edge = juce::Colours::white.withAlpha (0.14f);
    p.track = mix (theme.panelTint, theme.faint, 0.4f);
    // Both from the adjusted accent.
    p.accentMid = mix (p.accent, theme.accentLight, 0.5f);
    // Surface tinted with 3.5 % of the accent.
    p.panel = mix (theme.surface, p.accent, 0.035f);
    return p;
}

const Palette& paletteFor (const juce::Component& c)
{
    // Starts at c itself, so the first provider found upward wins and an inner provider overrides
    // any outer one.
    for (auto* node = &c; node != nullptr; node = node->getParentComponent())
        if (auto* provider = dynamic_cast<const PaletteProvider*> (node))
            return provider->palette();
    // Built on first use and kept for the program's life, so the returned reference stays valid.
    static const Palette fallback = makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::violet));
    return fallback;
}

bool syncTheme (qv::ui::Theme& theme, const juce::Component& c)
{
    const auto& current = paletteFor (c).theme;
    // Only these five fields are compared. A theme differing only elsewhere counts as already in
    // sync, and the function returns false.
    if (theme.accent == current.accent && theme.background == current.background && theme.surface == current.surface
        && theme.text == current.text && theme.muted == current.muted)
        return false;
    theme = current;
    return true;
}

void noteKeyUsed (juce::Component& c)
{
    // A missing property reads as false.
    if (static_cast<bool> (c.getProperties()[kKeyFocusProperty]))
        return;
    c.getProperties().set (kKeyFocusProperty, true);
    c.repaint();
}

void colourTextEntry (juce::TextEditor& e, const Palette& p)
{
    e.setColour (juce::TextEditor::backgroundColourId, p.raised);
    e.setColour (juce::TextEditor::textColourId, p.text);
    e.setColour (juce::TextEditor::outlineColourId, p.edge);
    e.setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    e.setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f));
    e.setColour (juce::TextEditor::highlightedTextColourId, p.text);
    e.setColour (juce::CaretComponent::caretColourId, p.text);
}

void noteFocusGained (juce::Component& c, juce::Component::FocusChangeType cause)
{
    // Focus by mouse or by code stores false. Only the Tab key stores true.
    c.getProperties().set (kKeyFocusProperty, cause == juce::Component::focusChangedByTabKey);
    c.repaint();
}

void noteFocusLost (juce::Component& c)
{
    c.getProperties().remove (kKeyFocusProperty);
    c.repaint();
}

bool showsFocusRing (const juce::Component& c)
{
    // Checks focus on the component itself, not its children.
    return c.hasKeyboardFocus (false) && static_cast<bool> (c.getProperties()[kKeyFocusProperty]);
}
} // namespace qv::room::ui
