#pragma once
// The kit's general look-and-feel for framework widgets: dark, flat surfaces with hairline
// outlines in translucent white and the theme's accent for emphasis, all text in the brand
// SemiBold face. Text buttons honour the style properties of Theme.h (toggle pill, segment,
// quiet, round); combo boxes honour quiet.
//
// It keeps a pointer to a Theme that the owner keeps alive and may change in place: drawing
// reads the current colours, while what the framework draws from colour ids (scrollbar thumb,
// slider track, label and combo box text) follows only after applyTheme(). Message thread.

#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::ui
{
class StudioGlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Also makes the brand face the default sans-serif face of the framework's default
    // look-and-feel, for the whole process.
    explicit StudioGlassLookAndFeel (const Theme& theme);
    ~StudioGlassLookAndFeel() override;

    // Copies the theme into the framework's colour ids.
    void applyTheme();

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardItemHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardItemHeight,
                                                        int& idealWidth, int& idealHeight,
                                                        const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The toggle-pill look of a button with the toggle property: a rounded pill with a status
    // dot and upper-case text. fits says whether the dot and text fit (see togglePillWidth).
    static void paintTogglePill (juce::Graphics&, juce::Rectangle<float> area, const Theme& theme, bool on,
                                 bool highlighted, bool down, juce::Colour tint, bool fits);
    // The width a toggle pill of this height needs for its dot and its text.
    static float togglePillWidth (const juce::String& text, float height);
    static void paintTogglePillText (juce::Graphics&, juce::Rectangle<float> area, const Theme& theme, bool on,
                                     bool highlighted, bool enabled, const juce::String& text, bool fits);

    // The tooltip text laid out as drawTooltip draws it (at most 260 points wide).
    juce::TextLayout tooltipLayout (const juce::String& text) const;

private:
    const Theme* theme;
};
} // namespace qv::ui
