/*
 * Exercises StudioGlassLookAndFeel by calling its drawing and sizing methods directly on images
 * and comparing pixels with colours built from the Theme. The Glass fixture owns one verdant Theme
 * and a look-and-feel constructed from it. Its paintButton draws a button's background and then
 * its text onto the theme's background. Button variants are picked through component properties
 * (kQuiet, kSegment, kRound, kToggle) and JUCE colour ids. Expected colours are composed with over
 * and sheen rather than read back from the look-and-feel. The colour-id test shows the
 * look-and-feel keeps reading the fixture's theme, with changes reaching the colour ids once
 * applyTheme is called.
 */
#include "qv/ui_kit/StudioGlassLookAndFeel.h"
#include "qv/ui_kit/Typefaces.h"

#include "Pixels.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::near;
using qv::test::over;
using qv::ui::StudioGlassLookAndFeel;
using qv::ui::Theme;
using qv::ui::ThemeId;

// A button's fill at pixel row y of a button h high: the fill runs from brighter(0.05) at the top
// of its inner area to darker(0.05) at the bottom.
juce::Colour sheen (juce::Colour fill, int y, int h)
{
    // y + 0.5 is the pixel centre and the inner area starts at 0.5, so t is y / (h - 1): row 12 of
    // a 24-high button gives 12 / 23, about 0.52, just past the middle of the gradient.
    const float t = (static_cast<float> (y) + 0.5f - 0.5f) / static_cast<float> (h - 1);
    return fill.brighter (0.05f).interpolatedWith (fill.darker (0.05f), t);
}

struct Glass : testing::Test
{
    Theme theme = Theme::forId (ThemeId::verdant);
    // Declared after theme, so it is constructed from an already initialised theme; the colour-id
    // test reassigns theme and relies on this look-and-feel picking the change up through
    // applyTheme.
    StudioGlassLookAndFeel lnf { theme };

    // Paints a button's background and text as TextButton::paintButton would.
    juce::Image paintButton (juce::TextButton& b, bool highlighted = false, bool down = false)
    {
        juce::Image image = qv::test::canvas (b.getWidth(), b.getHeight(), theme.background);
        juce::Graphics g (image);
        // Red is passed as the button colour, yet no expectation below contains it, so for these
        // buttons the fill comes from the theme and the button's state.
        lnf.drawButtonBackground (g, b, juce::Colours::red, highlighted, down);
        lnf.drawButtonText (g, b, highlighted, down);
        return image;
    }
};

TEST_F (Glass, ColourIdsFollowTheThemeWhenApplied)
{
    struct Row
    {
        int id;
        // A pointer to a Theme member, dereferenced against the fixture's current theme inside
        // check, so the same rows are valid again after theme is replaced.
        juce::Colour Theme::*field;
        float alpha;
    };
    const Row rows[] { { juce::ComboBox::textColourId, &Theme::text, 1.0f },
                       { juce::ComboBox::arrowColourId, &Theme::dimText, 1.0f },
                       { juce::PopupMenu::backgroundColourId, &Theme::raised, 0.99f },
                       { juce::PopupMenu::textColourId, &Theme::text, 1.0f },
                       { juce::PopupMenu::headerTextColourId, &Theme::dimText, 1.0f },
                       { juce::PopupMenu::highlightedBackgroundColourId, &Theme::accent, 0.16f },
                       { juce::PopupMenu::highlightedTextColourId, &Theme::text, 1.0f },
                       { juce::Label::textColourId, &Theme::text, 1.0f },
                       { juce::Slider::trackColourId, &Theme::accent, 1.0f },
                       { juce::TooltipWindow::backgroundColourId, &Theme::raised, 1.0f },
                       { juce::TooltipWindow::textColourId, &Theme::text, 1.0f },
                       { juce::TooltipWindow::outlineColourId, &Theme::text, 0.14f },
                       { juce::ScrollBar::thumbColourId, &Theme::dimText, 0.32f } };
    auto check = [&]
    {
        for (const Row& row : rows)
            EXPECT_EQ (lnf.findColour (row.id), (theme.*row.field).withAlpha (row.alpha)) << std::hex << row.id;
    };
    check();

    // A theme changed in place reaches the colour ids only through applyTheme.
    theme = Theme::forId (ThemeId::amber, true);
    EXPECT_NE (lnf.findColour (juce::Slider::trackColourId), theme.accent);
    lnf.applyTheme();
    check();

    // Beyond the colour ids, the default look-and-feel resolves a plain 12-point font to the brand
    // semibold face.
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::FontOptions (12.0f)),
               qv::ui::brandTypefaceSemiBold());
}

TEST_F (Glass, ButtonFillOutlineAndTextFollowItsState)
{
    struct Row
    {
        const char* what;
        bool on, enabled, highlighted, down, quiet;
        juce::Colour fill, outline; // before they are painted over the background
    };
    const juce::Colour bg = theme.background;
    const juce::Colour accent = theme.accent;
    // Hover brightens the tint by 0.18 and press darkens it by 0.2, both with a faint
    // text-coloured outline. Disabled halves the tint's alpha. An on button uses the accent at
    // 0.22, or 0.3 when hovered, with a 0.7 accent outline. A quiet button has no fill at rest but
    // hovers like a normal one.
    const Row rows[] {
        { "resting", false, true, false, false, false, theme.panelTint, theme.glass },
        { "hovered", false, true, true, false, false, theme.panelTint.brighter (0.18f), theme.text.withAlpha (0.2f) },
        { "pressed", false, true, true, true, false, theme.panelTint.darker (0.2f), theme.text.withAlpha (0.2f) },
        { "disabled", false, false, false, false, false, theme.panelTint.withAlpha (0.5f), theme.glass },
        { "on", true, true, false, false, false, accent.withAlpha (0.22f), accent.withAlpha (0.7f) },
        { "on hovered", true, true, true, false, false, accent.withAlpha (0.3f), accent.withAlpha (0.7f) },
        { "quiet resting", false, true, false, false, true, juce::Colours::transparentBlack, theme.glass },
        { "quiet hovered", false, true, true, false, true, theme.panelTint.brighter (0.18f), theme.text.withAlpha (0.2f) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::TextButton b ("Go");
        b.setBounds (0, 0, 80, 24);
        b.setToggleState (row.on, juce::dontSendNotification);
        b.setEnabled (row.enabled);
        b.getProperties().set (qv::ui::style::kQuiet, row.quiet);
        const juce::Image image = paintButton (b, row.highlighted, row.down);
        // The 1-wide outline on x = 0.5 covers pixel column 0, where half of the fill lies under it.
        const juce::Colour fill = sheen (row.fill, 12, 24);
        // Pixel (8, 12) lies clear of the outline and the corners, on row 12, where sheen gives
        // the fill's colour.
        EXPECT_TRUE (near (image.getPixelAt (8, 12), over (bg, fill), 2));
        EXPECT_TRUE (near (image.getPixelAt (0, 12), over (over (bg, fill.withMultipliedAlpha (0.5f)), row.outline), 3));
    }
}

TEST_F (Glass, ButtonTextColourFollowsStateAndSegmentStyle)
{
    struct Row
    {
        const char* what;
        bool on, enabled, highlighted, segment;
        juce::Colour text;
    };
    // Segment buttons drop to dimText while off and not hovered; hovering or turning them on
    // brings back the plain text colour, which ordinary buttons use throughout.
    const Row rows[] { { "off", false, true, false, false, theme.text },
                       { "segment off", false, true, false, true, theme.dimText },
                       { "segment hovered", false, true, true, true, theme.text },
                       { "segment on", true, true, false, true, theme.text } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::TextButton b ("HILL");
        b.setBounds (0, 0, 80, 24);
        b.setToggleState (row.on, juce::dontSendNotification);
        b.getProperties().set (qv::ui::style::kSegment, row.segment);
        const juce::Image image = paintButton (b, row.highlighted);
        // The brightest pixel of (20, 4, 40, 16) is taken as a glyph core, so anti-aliased edges
        // do not decide the match.
        EXPECT_TRUE (near (qv::test::brightest (image, { 20, 4, 40, 16 }), row.text, 10));
    }

    // Disabled text is dimText at alpha 0.45, never the plain text colour.
    juce::TextButton b ("HILL");
    b.setBounds (0, 0, 80, 24);
    b.setEnabled (false);
    const juce::Image image = paintButton (b);
    // The disabled button's fill is the tint at half alpha, as in the disabled row of the fill
    // test; the sheen is left out here and covered by the tolerance of 10.
    const juce::Colour ground = over (theme.background, theme.panelTint.withAlpha (0.5f));
    EXPECT_TRUE (near (qv::test::brightest (image, { 20, 4, 40, 16 }), over (ground, theme.dimText.withAlpha (0.45f)), 10));

    // An on colour given for the text wins when the button is on.
    b.setEnabled (true);
    b.setToggleState (true, juce::dontSendNotification);
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (250, 250, 40));
    EXPECT_TRUE (near (qv::test::brightest (paintButton (b), { 20, 4, 40, 16 }), juce::Colour (250, 250, 40), 10));
}

TEST_F (Glass, ButtonCornersFollowRoundStyleAndConnectedEdges)
{
    // On a 40-high button pixel (3, 3) lies inside a corner of 6 but outside one of half the height.
    auto corner = [&] (juce::TextButton& b) { return paintButton (b).getPixelAt (3, 3); };
    juce::TextButton b ("");
    b.setBounds (0, 0, 80, 40);
    // With the default corner the pixel is fill; kRound turns it to background.
    EXPECT_FALSE (near (corner (b), theme.background, 2));
    b.getProperties().set (qv::ui::style::kRound, true);
    EXPECT_TRUE (near (corner (b), theme.background, 2));

    juce::TextButton square ("");
    square.setBounds (0, 0, 80, 24);
    // Connecting the left edge squares the left corners, so pixel (1, 1) is fill at sheen row 1.
    square.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const juce::Image image = paintButton (square);
    EXPECT_TRUE (near (image.getPixelAt (1, 1), over (theme.background, sheen (theme.panelTint, 1, 24)), 2));
    EXPECT_TRUE (near (image.getPixelAt (78, 1), theme.background, 2)); // rounded on the right
}

TEST_F (Glass, AnOnColourIsUsedAsFoundForTheFillAndOpaqueForTheOutline)
{
    juce::TextButton b ("");
    b.setBounds (0, 0, 80, 24);
    b.setToggleState (true, juce::dontSendNotification);
    // A half-transparent on colour checks that the fill keeps the colour's own alpha instead of
    // replacing it.
    const juce::Colour red = juce::Colour (230, 40, 40).withAlpha (0.5f);
    b.setColour (juce::TextButton::buttonOnColourId, red);
    const juce::Image image = paintButton (b);
    EXPECT_TRUE (near (image.getPixelAt (8, 12), over (theme.background, sheen (red, 12, 24)), 2));
    // The outline is the on colour made opaque, at alpha 0.7.
    const juce::Colour halfFill = over (theme.background, sheen (red, 12, 24).withMultipliedAlpha (0.5f));
    EXPECT_TRUE (near (image.getPixelAt (0, 12), over (halfFill, red.withAlpha (0.7f)), 3));
}

TEST_F (Glass, TogglePillShowsItsDotOnlyWhenDotAndTextFit)
{
    const juce::String text ("Sync");
    // togglePillWidth is static, so the width a pill needs for its dot and text is known without a
    // button.
    const float needed = StudioGlassLookAndFeel::togglePillWidth (text, 24.0f);
    // Wider text and taller pills need more room.
    EXPECT_GT (StudioGlassLookAndFeel::togglePillWidth ("Synchronise", 24.0f), needed);
    EXPECT_GT (StudioGlassLookAndFeel::togglePillWidth (text, 40.0f), needed);

    auto dotPixel = [&] (int width, bool on)
    {
        juce::TextButton b (text);
        b.getProperties().set (qv::ui::style::kToggle, true);
        b.setBounds (0, 0, width, 24);
        b.setToggleState (on, juce::dontSendNotification);
        // The dot's left edge is 0.5 + max(0.36 * 23, 7) = 8.78 in; its middle is near x = 11.
        return paintButton (b).getPixelAt (11, 12);
    };
    // The smallest whole width at or above needed must show the dot: accent when on, dimText at
    // 0.45 over the tint when off. Three points narrower the dot is gone, and pixel (11, 12) shows
    // only the on fill, the accent at 0.22 over the background.
    const int fitting = static_cast<int> (std::ceil (needed));
    EXPECT_TRUE (near (dotPixel (fitting, true), theme.accent, 6));
    EXPECT_TRUE (near (dotPixel (fitting, false), over (theme.panelTint, theme.dimText.withAlpha (0.45f)), 6));
    EXPECT_TRUE (near (dotPixel (fitting - 3, true), over (theme.background, theme.accent.withAlpha (0.22f)), 6));
}

TEST_F (Glass, PopupMenuItemSizes)
{
    const juce::PopupMenu::Options options;
    struct Row
    {
        juce::String text;
        bool separator;
        int standard, width, height; // width -1: measured from the text
    };
    // Separators measure 40 by 9 whatever their text or standard height. Items are 58 wide plus
    // the text width at semiBold 12.5, rounded up. A positive standard height is raised to at
    // least 24 (10 gives 24, 30 stays 30), and zero or a negative one gives 26.
    const Row rows[] { { "", true, 10, 40, 9 },  { "x", true, 0, 40, 9 },   { "", false, 10, 58, 24 },
                       { "", false, 0, 58, 26 }, { "", false, -4, 58, 26 }, { "", false, 30, 58, 30 },
                       { "Large Hall", false, 0, -1, 26 } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.text + " " + juce::String (row.standard));
        int w = 0, h = 0;
        lnf.getIdealPopupMenuItemSizeWithOptions (row.text, row.separator, row.standard, w, h, options);
        const int expectedWidth = row.width >= 0 ? row.width
            : static_cast<int> (std::ceil (juce::GlyphArrangement::getStringWidth (qv::ui::type::semiBoldAt (12.5f), row.text))) + 58;
        EXPECT_EQ (w, expectedWidth);
        EXPECT_EQ (h, row.height);
    }
    // Section headers are 22 high and wider than 30 for a short name, and the menu border size is
    // 5.
    int w = 0, h = 0;
    lnf.getIdealPopupMenuSectionHeaderSizeWithOptions ("user", 0, w, h, options);
    EXPECT_EQ (h, 22);
    EXPECT_GT (w, 30);
    EXPECT_EQ (lnf.getPopupMenuBorderSizeWithOptions (options), 5);
}

TEST_F (Glass, PopupMenuItemHighlightTickAndInactiveText)
{
    const juce::Rectangle<int> area (0, 0, 160, 26);
    auto item = [&] (bool active, bool highlighted, bool ticked, const juce::Colour* colour)
    {
        juce::Image image = qv::test::canvas (160, 26, theme.raised);
        juce::Graphics g (image);
        lnf.drawPopupMenuItem (g, area, false, active, highlighted, ticked, false, "Hall", {}, nullptr, colour);
        return image;
    };
    const juce::Colour red (240, 60, 60);
    // The same accent wash at 0.16 as PopupMenu::highlightedBackgroundColourId, composited on the
    // raised ground the item is painted on.
    const juce::Colour highlight = over (theme.raised, theme.accent.withAlpha (0.16f));

    // Active and highlighted: the accent wash behind; the given text colour is used.
    const juce::Image hot = item (true, true, false, &red);
    EXPECT_TRUE (near (hot.getPixelAt (120, 13), highlight, 3));
    EXPECT_TRUE (near (qv::test::brightest (hot, { 30, 2, 60, 22 }), red, 25));

    // Inactive: no highlight even when highlighted, and dim text whatever colour was given.
    const juce::Image cold = item (false, true, false, &red);
    EXPECT_TRUE (near (cold.getPixelAt (120, 13), theme.raised, 1));
    // No pixel of the text area comes within 40 of red, so the given colour is not used at all
    // while inactive.
    EXPECT_EQ (qv::test::countNear (cold, { 30, 2, 60, 22 }, red, 40), 0);
    EXPECT_TRUE (near (qv::test::brightest (cold, { 30, 2, 60, 22 }), over (theme.raised, theme.dimText.withAlpha (0.55f)), 12));

    // A tick in the leading column, accent when active.
    const juce::Image ticked = item (true, false, true, nullptr);
    // Ink is searched only in the leading 28 columns, so the item text cannot affect the tick's
    // bounds, which must fall inside (12, 6, 15, 13).
    const auto tick = qv::test::inkBounds (ticked, { 0, 0, 28, 26 }, theme.raised);
    EXPECT_TRUE (juce::Rectangle<int> (12, 6, 15, 13).contains (tick)) << tick.toString();
    EXPECT_GT (qv::test::countNear (ticked, tick, theme.accent, 30), 0);
}

TEST_F (Glass, ScrollbarDrawsOnlyACentredThumb)
{
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&lnf);
    // Paints on a fully transparent image, so inkBounds against transparentBlack finds exactly
    // what drawScrollbar drew; with a zero-size thumb that is nothing, so the track itself leaves
    // no ink.
    auto paint = [&] (bool vertical, int thumbStart, int thumbSize, bool over)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        lnf.drawScrollbar (g, bar, 0, 0, vertical ? 8 : 40, vertical ? 40 : 8, vertical, thumbStart, thumbSize, over, false);
        return image;
    };
    EXPECT_TRUE (qv::test::inkBounds (paint (true, 5, 0, false), { 0, 0, 40, 40 }, juce::Colours::transparentBlack).isEmpty());
    // A thumb at 10..30 along the track is drawn one pixel shorter at each end (11..29) and 4
    // wide, centred across the 8-wide bar at 2..6.
    EXPECT_EQ (qv::test::inkBounds (paint (true, 10, 20, false), { 0, 0, 40, 40 }, juce::Colours::transparentBlack),
               juce::Rectangle<int> (2, 11, 4, 18));
    EXPECT_EQ (qv::test::inkBounds (paint (false, 10, 20, false), { 0, 0, 40, 40 }, juce::Colours::transparentBlack),
               juce::Rectangle<int> (11, 2, 18, 4));
    const int restingAlpha = paint (true, 10, 20, false).getPixelAt (4, 20).getAlpha();
    EXPECT_NEAR (restingAlpha, 0.32 * 255, 2);
    // Hovering multiplies the resting alpha of 0.32 by 1.9, about 155 of 255.
    EXPECT_NEAR (paint (true, 10, 20, true).getPixelAt (4, 20).getAlpha(), 0.32 * 1.9 * 255, 3);
    EXPECT_EQ (lnf.getDefaultScrollbarWidth(), 8);
    bar.setLookAndFeel (nullptr);
}

TEST_F (Glass, TooltipsOpenAwayFromTheNearerEdgesAndStayInside)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 600);
    const juce::String tip ("Drag the back wall to change the depth");
    const auto layout = lnf.tooltipLayout (tip);
    EXPECT_LE (layout.getWidth(), 260.0f);
    // The tooltip box is the text layout plus 24 in width and 16 in height.
    const int w = static_cast<int> (std::ceil (layout.getWidth() + 24.0f));
    const int h = static_cast<int> (std::ceil (layout.getHeight() + 16.0f));

    // The point (700, 400) is right of and below the parent's centre, so the box opens up and
    // left, 12 from the point sideways and 6 above it. At (100, 100) it opens down and right, 24
    // across and 6 down.
    EXPECT_EQ (lnf.getTooltipBounds (tip, { 700, 400 }, parent), juce::Rectangle<int> (700 - 12 - w, 400 - 6 - h, w, h));
    EXPECT_EQ (lnf.getTooltipBounds (tip, { 100, 100 }, parent), juce::Rectangle<int> (124, 106, w, h));
    // The centre itself counts as the left and upper half.
    EXPECT_EQ (lnf.getTooltipBounds (tip, { 500, 300 }, parent).getPosition(), juce::Point<int> (524, 306));
    // Near a corner it is pushed back inside.
    const auto pushed = lnf.getTooltipBounds (tip, { 995, 2 }, juce::Rectangle<int> (600, 0, 400, 300));
    // (995, 2) sits at the parent's top right corner; whichever way the box opens from there, its
    // bounds must end inside the parent.
    EXPECT_TRUE (juce::Rectangle<int> (600, 0, 400, 300).contains (pushed));

    // A long text wraps to more lines instead of growing past 260 points.
    const auto longLayout = lnf.tooltipLayout (tip + tip + tip);
    EXPECT_LE (longLayout.getWidth(), 260.0f);
    EXPECT_GT (longLayout.getNumLines(), 1);
}

TEST_F (Glass, ComboBoxAndSliderLabelsUseTheBrandFont)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 140, 28);
    juce::Label label;
    lnf.positionComboBoxText (box, label);
    // In a 140 by 28 box the text label is inset 8 on the left and 1 at top and bottom, and ends
    // at x = 122, leaving the right 18 points.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 1, 114, 26));
    EXPECT_EQ (label.getFont().getTypefacePtr(), qv::ui::brandTypefaceSemiBold());
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.5f);

    juce::Slider slider;
    juce::Label inside, outside;
    inside.setFont (juce::FontOptions (20.0f));
    outside.setFont (juce::FontOptions (20.0f));
    slider.addChildComponent (inside);
    // A label inside a slider, such as its text box, gets 11.5 points whatever font it was given;
    // one outside a slider keeps its own 20.
    EXPECT_FLOAT_EQ (lnf.getLabelFont (inside).getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (lnf.getLabelFont (outside).getHeight(), 20.0f);
    slider.removeChildComponent (&inside);
}

TEST_F (Glass, QuietComboBoxHasNoFillUntilHovered)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 140, 28);
    auto fillPixel = [&]
    {
        juce::Image image = qv::test::canvas (140, 28, theme.background);
        juce::Graphics g (image);
        lnf.drawComboBox (g, 140, 28, false, 0, 0, 0, 0, box);
        return image.getPixelAt (40, 14);
    };
    EXPECT_TRUE (near (fillPixel(), theme.panelTint, 1));
    box.getProperties().set (qv::ui::style::kQuiet, true);
    // kQuiet removes the fill while not hovered; a disabled, non-quiet box draws the tint at half
    // alpha, as disabled buttons do.
    EXPECT_TRUE (near (fillPixel(), theme.background, 1));
    box.setEnabled (false);
    box.getProperties().set (qv::ui::style::kQuiet, false);
    EXPECT_TRUE (near (fillPixel(), over (theme.background, theme.panelTint.withAlpha (0.5f)), 2));
}

TEST_F (Glass, HorizontalSliderFillsFromTheLeftUpToADarkThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lnf);
    slider.setBounds (0, 0, 200, 20);
    auto paint = [&] (float pos)
    {
        juce::Image image = qv::test::canvas (200, 20, theme.background);
        juce::Graphics g (image);
        lnf.drawLinearSlider (g, 0, 0, 200, 20, pos, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        return image;
    };
    const juce::Image image = paint (120.0f);
    // With the thumb at pixel 120 of the 200-wide track, x = 60 lies in the filled part (the
    // accent at 0.9) and x = 170 beyond the thumb in the bare tint track.
    EXPECT_TRUE (near (image.getPixelAt (60, 10), over (theme.background, theme.accent.withAlpha (0.9f)), 3));
    EXPECT_TRUE (near (image.getPixelAt (170, 10), theme.panelTint, 3));
    // The thumb's body is the same dark grey in every theme, not the accent.
    const juce::Colour body = image.getPixelAt (120, 10);
    EXPECT_LT (body.getBrightness(), 0.25f);
    EXPECT_LT (body.getSaturation(), 0.4f);

    // At the far left there is no value fill.
    EXPECT_TRUE (near (paint (0.0f).getPixelAt (60, 10), theme.panelTint, 3));
    slider.setLookAndFeel (nullptr);
}
} // namespace
