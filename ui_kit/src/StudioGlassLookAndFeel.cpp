/*
 * Paints the suite's controls from a Theme that is held by pointer: scrollbars, text buttons,
 * popup menus, combo boxes, horizontal sliders and tooltips. Buttons and combo boxes pick a look
 * from component properties (toggle, round, quiet, segment). applyTheme registers colour ids that
 * JUCE's own drawing and findColour lookups use, while most overridden draw methods read the theme
 * directly. Toggle pills measure their text the same way in the background and text passes, so the
 * dot and the text box agree. Tooltip sizing and drawing share one text layout.
 */
#include "qv/ui_kit/StudioGlassLookAndFeel.h"

#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace qv::ui
{
namespace
{
// Shared height for button, popup-item, combo-box and tooltip text.
constexpr float kButtonTextHeight = 12.5f;
constexpr float kSmallCapsHeight = 10.5f; // upper-case pill texts and menu section headers
constexpr float kSmallCapsKerning = 0.06f;
// Line width handed to the balanced tooltip layout; longer text wraps by word.
constexpr float kTooltipMaxWidth = 260.0f;

// The float rectangle half a pixel inside an integer area, so 1-wide outlines sit on pixels.
juce::Rectangle<float> inner (juce::Rectangle<int> a)
{
    return { static_cast<float> (a.getX()) + 0.5f, static_cast<float> (a.getY()) + 0.5f,
             static_cast<float> (std::max (a.getWidth() - 1, 0)), static_cast<float> (std::max (a.getHeight() - 1, 0)) };
}

// A component without the property counts as not having the style.
bool hasStyle (const juce::Component& c, const juce::Identifier& id)
{
    return static_cast<bool> (c.getProperties().getWithDefault (id, false));
}

// The font does not change case; every caller upper-cases the text before measuring or drawing it.
juce::Font smallCaps() { return type::semiBoldAt (kSmallCapsHeight).withExtraKerningFactor (kSmallCapsKerning); }

// Each of x, y, width and height is rounded on its own, so {0.4, 0.0, 10.4, 5.0} becomes {0, 0,
// 10, 5}.
juce::Rectangle<int> roundedEach (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}

// Vertical gradient from 5% brighter at the top to 5% darker at the bottom; both x coordinates are
// 0, so only y matters.
void fillWithSheen (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> area, juce::Colour fill)
{
    g.setGradientFill (juce::ColourGradient (fill.brighter (0.05f), 0.0f, area.getY(), fill.darker (0.05f), 0.0f,
                                             area.getBottom(), false));
    g.fillPath (shape);
}

// Off-state control fill: one step darker while pressed, lighter while hovered.
juce::Colour restingFill (const Theme& t, bool highlighted, bool down)
{
    // Pressed is tested first, so a hovered and pressed control gets the darker fill.
    return down ? t.panelTint.darker (0.2f) : highlighted ? t.panelTint.brighter (0.18f) : t.panelTint;
}

// The dot's left offset and the padding around a toggle pill's text, which grow with its height.
float dotInset (float height) { return std::max (0.36f * height, 7.0f); }
float sidePadding (float height) { return std::max (0.3f * height, 6.0f); }
// The dot's diameter, then the space between the dot and the text.
constexpr float kDotSize = 6.0f;
constexpr float kDotGap = 4.0f;
} // namespace

// Only the address is kept, so the Theme must outlive this look-and-feel, and its later changes
// are seen on the next paint.
StudioGlassLookAndFeel::StudioGlassLookAndFeel (const Theme& t) : theme (&t)
{
    // This sets the typeface on the look-and-feel that is currently the process default, not on
    // this one.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (brandTypefaceSemiBold());
    applyTheme();
}

StudioGlassLookAndFeel::~StudioGlassLookAndFeel() = default;

// Rerunning this copies the current Theme values into the colour ids. Some entries carry their own
// alpha, such as the popup background at 0.99 and the highlight at 0.16.
void StudioGlassLookAndFeel::applyTheme()
{
    const Theme& t = *theme;
    setColour (juce::ComboBox::textColourId, t.text);
    setColour (juce::ComboBox::arrowColourId, t.dimText);
    setColour (juce::PopupMenu::backgroundColourId, t.raised.withAlpha (0.99f));
    setColour (juce::PopupMenu::textColourId, t.text);
    setColour (juce::PopupMenu::headerTextColourId, t.dimText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha (0.16f));
    setColour (juce::PopupMenu::highlightedTextColourId, t.text);
    setColour (juce::Label::textColourId, t.text);
    // drawLinearSlider reads this id through findColour, so a slider can override its own track
    // colour.
    setColour (juce::Slider::trackColourId, t.accent);
    setColour (juce::TooltipWindow::backgroundColourId, t.raised);
    setColour (juce::TooltipWindow::textColourId, t.text);
    setColour (juce::TooltipWindow::outlineColourId, t.text.withAlpha (0.14f));
    // At 0.32 alpha the thumb is faint; drawScrollbar raises it to about 0.61 on hover or press.
    setColour (juce::ScrollBar::thumbColourId, t.dimText.withAlpha (0.32f));
}

// ---- Scrollbars: a thin thumb, no track

void StudioGlassLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width,
                                            int height, bool vertical, int thumbStart, int thumbSize, bool mouseOver,
                                            bool mouseDown)
{
    // With no thumb, meaning there is nothing to scroll, nothing is drawn, not even a track.
    if (thumbSize <= 0)
        return;
    constexpr float kThumbWidth = 4.0f;
    // The thumb is 4 wide, centred across the bar and inset 1 at each end along its length.
    // Example: vertical, thumbStart 10, size 50 gives y 11 and height 48.
    const auto thumb = vertical
        ? juce::Rectangle<float> (static_cast<float> (x) + (static_cast<float> (width) - kThumbWidth) / 2.0f,
                                  static_cast<float> (thumbStart + 1), kThumbWidth, static_cast<float> (thumbSize - 2))
        : juce::Rectangle<float> (static_cast<float> (thumbStart + 1),
                                  static_cast<float> (y) + (static_cast<float> (height) - kThumbWidth) / 2.0f,
                                  static_cast<float> (thumbSize - 2), kThumbWidth);
    const juce::Colour c = bar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (mouseOver || mouseDown ? c.withMultipliedAlpha (1.9f) : c);
    g.fillRoundedRectangle (thumb, 2.0f);
}

int StudioGlassLookAndFeel::getDefaultScrollbarWidth() { return 8; }

// ---- Text buttons

void StudioGlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool highlighted, bool down)
{
    const Theme& t = *theme;
    const bool on = button.getToggleState();
    const bool hasOnColour = button.isColourSpecified (juce::TextButton::buttonOnColourId);
    // An explicit on colour is used at full alpha for the tint; otherwise the theme accent is
    // used.
    const juce::Colour tint = hasOnColour ? button.findColour (juce::TextButton::buttonOnColourId).withAlpha (1.0f)
                                          : t.accent;
    const auto area = inner (button.getLocalBounds());

    // The toggle style wins over every other style property.
    if (hasStyle (button, style::kToggle))
    {
        // area is 1 smaller than the bounds, so adding 1 to the height measures at full height.
        // Adding 1.5 to the width allows half a unit of slack over the full bounds width.
        const bool fits = area.getWidth() + 1.5f >= togglePillWidth (button.getButtonText(), area.getHeight() + 1.0f);
        paintTogglePill (g, area, t, on, highlighted, down, tint, fits);
        return;
    }

    // A round button gets a half-height radius, which makes a capsule.
    const float corner = hasStyle (button, style::kRound) ? area.getHeight() / 2.0f : 6.0f;
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    juce::Path shape;
    // A corner stays rounded only if neither of its two sides is connected to a neighbour. For
    // example, a button connected on the left gets both left corners square.
    shape.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                               ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    juce::Colour fill;
    // Fill order: an explicit on colour (alpha times 1.3 on hover), then the tinted accent when
    // on, then transparent for an idle quiet button, then the resting fill. Disabled halves the
    // alpha of whichever was chosen.
    if (on && hasOnColour)
    {
        fill = button.findColour (juce::TextButton::buttonOnColourId);
        if (highlighted)
            fill = fill.withMultipliedAlpha (1.3f);
    }
    else if (on)
        fill = tint.withAlpha (highlighted ? 0.3f : 0.22f);
    else if (! down && ! highlighted && hasStyle (button, style::kQuiet))
        fill = juce::Colours::transparentBlack;
    else
        fill = restingFill (t, highlighted, down);
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    fillWithSheen (g, shape, area, fill);
    // The outline follows the same on, hover and rest order as the fill, but ignores the quiet
    // style.
    g.setColour (on ? tint.withAlpha (0.7f) : highlighted ? t.text.withAlpha (0.2f) : t.glass);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

// The toggle branch repeats the fits test from drawButtonBackground, so the text box matches
// whether the dot was drawn.
void StudioGlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const Theme& t = *theme;
    const bool on = button.getToggleState();

    if (hasStyle (button, style::kToggle))
    {
        const auto area = inner (button.getLocalBounds());
        const bool fits = area.getWidth() + 1.5f >= togglePillWidth (button.getButtonText(), area.getHeight() + 1.0f);
        paintTogglePillText (g, area, t, on, highlighted, button.isEnabled(), button.getButtonText(), fits);
        return;
    }

    // A disabled button is dim whatever its state. An on button uses its own on text colour if
    // set. Segment buttons stay dim until hovered.
    juce::Colour colour = t.text;
    if (! button.isEnabled())
        colour = t.dimText.withAlpha (0.45f);
    else if (on)
        colour = button.isColourSpecified (juce::TextButton::textColourOnId)
                     ? button.findColour (juce::TextButton::textColourOnId)
                     : t.text;
    else if (hasStyle (button, style::kSegment))
        colour = highlighted ? t.text : t.dimText;

    const auto b = button.getLocalBounds();
    g.setColour (colour);
    g.setFont (type::semiBoldAt (kButtonTextHeight));
    // 2 units of side inset. Text that is too long is squeezed to 85% width, then elided, on a
    // single line.
    g.drawFittedText (button.getButtonText(), b.getX() + 2, b.getY(), std::max (b.getWidth() - 4, 0),
                      std::max (b.getHeight(), 0), juce::Justification::centred, 1, 0.85f);
}

// Uses the same on and resting fills as plain buttons, but has no quiet or disabled handling, and
// the outline is stronger when on (0.8).
void StudioGlassLookAndFeel::paintTogglePill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& t, bool on,
                                              bool highlighted, bool down, juce::Colour tint, bool fits)
{
    const float corner = area.getHeight() / 2.0f;
    g.setColour (on ? tint.withAlpha (highlighted ? 0.3f : 0.22f) : restingFill (t, highlighted, down));
    g.fillRoundedRectangle (area, corner);
    g.setColour (on ? tint.withAlpha (0.8f) : highlighted ? t.text.withAlpha (0.2f) : t.glass);
    g.drawRoundedRectangle (area, corner, 1.0f);

    // The dot sits dotInset from the left, vertically centred, lit with the tint only when on.
    if (fits)
    {
        g.setColour (on ? tint : t.dimText.withAlpha (0.45f));
        g.fillEllipse (area.getX() + dotInset (area.getHeight()), area.getCentreY() - kDotSize / 2.0f, kDotSize,
                       kDotSize);
    }
}

// Width needed for the dot layout, measured on upper-cased text because that is how it is drawn.
// Example at height 24: 8.64 + 6 + 4 + text + 7.2 + 2 = text + 27.84.
float StudioGlassLookAndFeel::togglePillWidth (const juce::String& text, float height)
{
    const float textWidth = juce::GlyphArrangement::getStringWidth (smallCaps(), text.toUpperCase());
    return dotInset (height) + kDotSize + kDotGap + textWidth + sidePadding (height) + 2.0f;
}

void StudioGlassLookAndFeel::paintTogglePillText (juce::Graphics& g, juce::Rectangle<float> area, const Theme& t,
                                                  bool on, bool highlighted, bool enabled, const juce::String& text,
                                                  bool fits)
{
    const float pad = sidePadding (area.getHeight());
    juce::Rectangle<float> box;
    // When the dot fits, the text box starts after the dot and gap and ends one padding short of
    // the right edge; otherwise the text is centred with padding on both sides.
    if (fits)
    {
        const float left = area.getX() + dotInset (area.getHeight()) + kDotSize + kDotGap;
        box = { left, area.getY(), std::max (std::max (area.getRight() - left, 0.0f) - pad, 0.0f), area.getHeight() };
    }
    else
        box = { area.getX() + pad, area.getY(), std::max (area.getWidth() - 2.0f * pad, 0.0f), area.getHeight() };

    // Disabled wins, then on or hovered text is bright, else dim.
    g.setColour (! enabled ? t.dimText.withAlpha (0.45f) : on || highlighted ? t.text : t.dimText);
    g.setFont (smallCaps());
    // drawFittedText takes an integer rectangle, so the float box is rounded field by field.
    g.drawFittedText (text.toUpperCase(), roundedEach (box), juce::Justification::centred, 1, 0.9f);
}

// ---- Popup menus

int StudioGlassLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) { return 5; }

juce::Font StudioGlassLookAndFeel::getPopupMenuFont() { return type::semiBoldAt (kButtonTextHeight); }

// Drawn opaque regardless of the 0.99 alpha registered in applyTheme.
void StudioGlassLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto area = inner ({ 0, 0, width, height });
    g.setColour (theme->raised.withAlpha (1.0f));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRoundedRectangle (area, 8.0f, 1.0f);
}

void StudioGlassLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                                   int standardItemHeight, int& idealWidth,
                                                                   int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        idealWidth = 40;
        idealHeight = 9;
        return;
    }
    // A non-positive standard height gives 26; any other is raised to at least 24. Example: 20
    // becomes 24, and 30 stays 30.
    idealHeight = standardItemHeight <= 0 ? 26 : std::max (standardItemHeight, 24);
    // 58 units beyond the text cover the margins, the tick column, the text gap and the submenu
    // arrow used by drawPopupMenuItem.
    idealWidth = static_cast<int> (std::ceil (juce::GlyphArrangement::getStringWidth (getPopupMenuFont(), text))) + 58;
}

void StudioGlassLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int,
                                                                            int& idealWidth, int& idealHeight,
                                                                            const juce::PopupMenu::Options&)
{
    idealHeight = 22;
    // The 30 extra units cover the 13-unit side insets drawn by drawPopupMenuSectionHeader, plus
    // slack.
    idealWidth = static_cast<int> (std::ceil (juce::GlyphArrangement::getStringWidth (smallCaps(), text.toUpperCase())))
               + 30;
}

void StudioGlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& name)
{
    g.setFont (smallCaps());
    g.setColour (theme->dimText);
    g.drawFittedText (name.toUpperCase(), area.getX() + 13, area.getY(), std::max (area.getWidth() - 26, 0),
                      std::max (area.getHeight(), 0), juce::Justification::centredLeft, 1);
}

// Layout: 10-unit margins leave content = w - 20. A lead column of up to 18 holds an icon or tick,
// a submenu arrow takes up to 12 from the right end, a shortcut takes up to a third of what is
// left, and the text gets the rest.
void StudioGlassLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    const Theme& t = *theme;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y), fh = static_cast<float> (h);

    if (isSeparator)
    {
        g.setColour (t.text.withAlpha (0.1f));
        // A 1-unit line centred vertically, inset 10 at each side.
        g.fillRect (fx + 10.0f, static_cast<float> (y + h / 2) - 0.5f, static_cast<float> (w - 20), 1.0f);
        return;
    }

    // Only active items get the highlight, so a disabled item under the pointer looks
    // unhighlighted.
    if (isActive && isHighlighted)
    {
        const juce::Rectangle<float> hl (fx + 3.0f, fy + 1.5f, static_cast<float> (std::max (w - 6, 0)),
                                         static_cast<float> (std::max (h - 3, 0)));
        g.setColour (t.accent.withAlpha (0.16f));
        g.fillRoundedRectangle (hl, 5.0f);
        g.setColour (t.accent.withAlpha (0.35f));
        g.drawRoundedRectangle (hl, 5.0f, 1.0f);
    }

    // Example: w 200 gives content 180, lead 18 and rest 162. The submenu arrow leaves 150, and a
    // shortcut takes min(50, 76) = 50, leaving 100 for text that starts at x + 32.
    const int content = std::max (w - 20, 0);
    const int lead = std::min (content, 18);
    int rest = content - lead;

    // An icon takes the lead column in place of the tick, so a ticked item with an icon shows no
    // tick.
    if (icon != nullptr)
        icon->drawWithin (g,
                          { fx + 12.0f, fy + 2.0f, static_cast<float> (std::max (lead - 4, 0)),
                            static_cast<float> (std::max (h - 4, 0)) },
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
    {
        const float cx = fx + 10.0f + static_cast<float> (lead) / 2.0f, cy = fy + fh / 2.0f;
        juce::Path tick;
        tick.startNewSubPath (cx - 4.0f, cy);
        tick.lineTo (cx - 1.0f, cy + 3.0f);
        tick.lineTo (cx + 5.0f, cy - 4.0f);
        g.setColour (isActive ? t.accent : t.dimText.withAlpha (0.55f));
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (hasSubMenu)
    {
        const int arrowWidth = std::min (rest, 12);
        // The chevron's centre sits in the middle of the last arrowWidth units of the content.
        const float ax = static_cast<float> (x + 10 + content - arrowWidth) + static_cast<float> (arrowWidth) / 2.0f;
        const float ay = fy + fh / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (ax - 2.0f, ay - 4.0f);
        chevron.lineTo (ax + 2.0f, ay);
        chevron.lineTo (ax - 2.0f, ay + 4.0f);
        g.setColour (isActive ? t.dimText : t.dimText.withAlpha (0.4f));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        rest -= arrowWidth;
    }

    const int textLeft = x + 10 + lead;

    if (shortcutText.isNotEmpty())
    {
        const int s = rest < 0 ? rest : std::min (rest / 3, 76);
        g.setFont (type::semiBoldAt (9.5f));
        g.setColour (t.dimText.withAlpha (isActive ? 0.8f : 0.4f));
        // The shortcut is right-aligned against the right end of the remaining space, just left of
        // any arrow.
        g.drawText (shortcutText, textLeft + rest - s, y, s, h, juce::Justification::centredRight, true);
        rest -= s;
    }

    // An inactive item is dim whatever colour it asked for.
    g.setColour (! isActive ? t.dimText.withAlpha (0.55f) : textColour != nullptr ? *textColour : t.text);
    g.setFont (getPopupMenuFont());
    // Text starts 4 units after the lead column and is fitted onto one line.
    g.drawFittedText (text, textLeft + 4, y, std::max (rest - 4, 0), h, juce::Justification::centredLeft, 1);
}

// ---- Combo boxes and labels

juce::Font StudioGlassLookAndFeel::getComboBoxFont (juce::ComboBox&) { return type::semiBoldAt (kButtonTextHeight); }

void StudioGlassLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Label inset 8 on the left and 18 on the right (26 total), leaving room for the arrow drawn
    // 13 from the right edge.
    label.setBounds (8, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// The button-down flag and button area are ignored; hover comes from isMouseOver(true), which also
// counts the pointer over the child label.
void StudioGlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                           juce::ComboBox& box)
{
    const Theme& t = *theme;
    const bool hovered = box.isEnabled() && box.isMouseOver (true);
    // A quiet box is transparent until hovered, then uses the same brighter tint as a normal box.
    juce::Colour fill = hasStyle (box, style::kQuiet) && ! hovered ? juce::Colours::transparentBlack
                      : hovered                                    ? t.panelTint.brighter (0.18f)
                                                                   : t.panelTint;
    if (! box.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    const auto area = inner ({ 0, 0, width, height });
    g.setColour (fill);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (hovered ? t.text.withAlpha (0.2f) : t.glass);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);

    const float ax = static_cast<float> (width) - 13.0f, ay = static_cast<float> (height) / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (ax - 3.5f, ay - 1.75f);
    arrow.lineTo (ax, ay + 2.0f);
    arrow.lineTo (ax + 3.5f, ay - 1.75f);
    g.setColour (hovered ? t.text : t.dimText);
    g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Labels whose parent is a slider, which is its value box, get an 11.5 font; every other label
// keeps its own font.
juce::Font StudioGlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return type::semiBoldAt (11.5f);
    return label.getFont();
}

// ---- Horizontal sliders: a groove, the value fill from the left and a round thumb

void StudioGlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders are custom drawn; every other style falls back to
    // LookAndFeel_V4.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const Theme& t = *theme;
    const bool enabled = slider.isEnabled();
    // The track colour is forced to full alpha so the alphas below control it; disabled sliders
    // use dimText.
    const juce::Colour track = enabled ? slider.findColour (juce::Slider::trackColourId).withAlpha (1.0f) : t.dimText;
    const float left = static_cast<float> (x);
    const float cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    // A 5-unit groove across the full width, centred vertically.
    const juce::Rectangle<float> groove (left, cy - 2.5f, static_cast<float> (width), 5.0f);
    g.setColour (t.panelTint);
    g.fillRoundedRectangle (groove, 2.5f);
    g.setColour (t.glass);
    g.drawRoundedRectangle (groove, 2.5f, 1.0f);

    // The value fill runs from the left edge to the thumb; min and max keep the width positive if
    // sliderPos lies left of x. Fills under half a unit are skipped.
    const float from = std::min (sliderPos, left), to = std::max (sliderPos, left);
    if (to - from > 0.5f)
    {
        g.setColour (track.withAlpha (enabled ? 0.9f : 0.4f));
        g.fillRoundedRectangle (from, cy - 2.5f, to - from, 5.0f, 2.5f);
    }

    // Thumb radius is half the height less 0.5, capped at 7. Example: height 20 gives 7, and
    // height 10 gives 4.5.
    const float r = std::min (static_cast<float> (height) / 2.0f - 0.5f, 7.0f);
    juce::Path thumb;
    thumb.addEllipse (sliderPos - r, cy - r, 2.0f * r, 2.0f * r);
    // Shadow blurred by 3 and offset 1 unit downwards.
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 3, { 0, 1 }).drawForPath (g, thumb);
    // The thumb is the same dark knob in every theme; only its ring takes the track colour.
    g.setGradientFill (juce::ColourGradient (juce::Colour (58, 66, 74), 0.0f, cy - r, juce::Colour (17, 21, 24), 0.0f,
                                             cy + r, false));
    g.fillPath (thumb);
    const float ringAlpha = ! enabled ? 0.3f : slider.isMouseOverOrDragging() ? 1.0f : 0.7f;
    g.setColour (track.withAlpha (ringAlpha));
    // The ring is inset half a unit, so its 1.2 stroke stays on the knob's edge. It is full
    // strength on hover or drag, 0.7 at rest and 0.3 when disabled.
    g.drawEllipse (sliderPos - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f, 1.2f);
}

// ---- Tooltips

juce::TextLayout StudioGlassLookAndFeel::tooltipLayout (const juce::String& text) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, type::semiBoldAt (kButtonTextHeight), theme->text);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, kTooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> StudioGlassLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                               juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (text);
    // 12 units of horizontal and 8 of vertical padding per side; drawTooltip insets by the same
    // amounts.
    const int w = static_cast<int> (std::ceil (layout.getWidth() + 24.0f));
    const int h = static_cast<int> (std::ceil (layout.getHeight() + 16.0f));
    // Open away from the nearer edges: left of the pointer on the right half, above it on the
    // lower half.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - 12 - w : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - 6 - h : screenPos.y + 6;
    // If the chosen position still overflows, the rectangle is moved to stay inside the parent
    // area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void StudioGlassLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (theme->raised);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRect (0, 0, width, height, 1);
    tooltipLayout (text).draw (g, { 12.0f, 8.0f, static_cast<float> (std::max (width - 24, 0)),
                                    static_cast<float> (std::max (height - 16, 0)) });
}
} // namespace qv::ui
