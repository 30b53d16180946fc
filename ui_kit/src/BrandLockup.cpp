/*
 * Paints the brand lockup: a square tile holding a glowing bell curve with a dot on its crest,
 * then the "QUORVANE" wordmark and the product name in the accent colour, all scaled from the
 * component's height. A click that is not a drag opens a popup menu with the about title and a
 * Downloads item, and that item opens the downloads address in a browser. menuOpen and
 * lastMenuClose, written here and by the menu's callback, keep the click that closes the menu from
 * opening it again. The accessibility press action runs the same path as a click.
 */
#include "qv/ui_kit/BrandLockup.h"

#include "qv/ui_kit/Browser.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace qv::ui
{
namespace
{
// Fractions of the height.
constexpr float kGapRatio = 4.0f / 11.0f;
// The text height is 0.66 of the height, and the gap between tile and text is 4/11 of it: a height
// of 44 gives 29.04-point text and a 16 px gap.
constexpr float kTextRatio = 0.66f;
constexpr float kKerning = -0.01f;
// The mark is drawn on a 72-unit square.
constexpr float kMarkUnits = 72.0f;
constexpr float kTileCorner = 19.0f;
constexpr float kCrestCut = 7.2f;  // clears the curve around the dot
constexpr float kCrestDot = 3.8f;
constexpr int kMenuMinWidth = 190;
constexpr int kMenuItemHeight = 24;

juce::Font brandFont (juce::Typeface::Ptr face, float height)
{
    return juce::Font (juce::FontOptions (height).withTypeface (face).withKerningFactor (kKerning));
}
} // namespace

BrandLockup::BrandLockup (const Theme& t, juce::String productName) : theme (&t), product (std::move (productName))
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("About QUORVANE " + product);
}

BrandLockup::~BrandLockup() = default;

// The first field, the mark size, is the height itself because the tile is square; the two text
// widths are then measured with the fonts just made.
BrandLockup::Metrics BrandLockup::computeMetrics (int height) const
{
    const float h = static_cast<float> (height);
    Metrics m { h,
                kGapRatio * h,
                brandFont (brandTypefaceExtraBold(), kTextRatio * h),
                brandFont (brandTypefaceSemiBold(), kTextRatio * h),
                0.0f,
                0.0f };
    m.wordmarkWidth = juce::GlyphArrangement::getStringWidth (m.wordmarkFont, "QUORVANE");
    m.productWidth = juce::GlyphArrangement::getStringWidth (m.productFont, " " + product);
    return m;
}

int BrandLockup::idealWidth (int height) const
{
    const auto m = computeMetrics (height);
    // Tile, gap, wordmark and " product" widths added up and rounded up, so the text is never
    // clipped at that height.
    return static_cast<int> (std::ceil (m.markSize + m.gap + m.wordmarkWidth + m.productWidth));
}

juce::String BrandLockup::aboutTitleText() const
{
    auto title = "QUORVANE " + product;
    // With no version set the title is just the brand and product name.
    if (version.isNotEmpty())
        title << "   v" << version;
    return title;
}

void BrandLockup::paint (juce::Graphics& g)
{
    const int height = getHeight();
    if (height <= 0)
        return;
    const Theme& t = *theme;
    const float h = static_cast<float> (height);
    // The mark's 72-unit design grid mapped to pixels: a height of 36 gives u = 0.5 and a corner
    // radius of 9.5.
    const float u = h / kMarkUnits;
    const float corner = kTileCorner * u;

    g.setColour (t.surface);
    g.fillRoundedRectangle (0.0f, 0.0f, h, h, corner);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // The 1 px outline is inset by half a pixel and shrunk by one so that the stroke stays inside
    // the filled tile.
    const float edge = std::max (h - 1.0f, 0.0f);
    g.drawRoundedRectangle (0.5f, 0.5f, edge, edge, corner, 1.0f);

    const auto at = [u] (float x, float y) { return juce::Point<float> (x * u, y * u); };
    juce::Path bell;
    bell.startNewSubPath (at (10.0f, 51.0f));
    bell.cubicTo (at (22.0f, 51.0f), at (24.0f, 21.0f), at (36.0f, 21.0f));
    bell.cubicTo (at (48.0f, 21.0f), at (50.0f, 51.0f), at (62.0f, 51.0f));
    // A soft glow under the line: two wide translucent strokes, then the line itself.
    const std::pair<float, float> strokes[] = { { 11.0f, 0.11f }, { 8.0f, 0.18f }, { 5.0f, 1.0f } };
    for (const auto& [width, alpha] : strokes)
    {
        g.setColour (t.accent.withAlpha (alpha));
        g.strokePath (bell, juce::PathStrokeType (width * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    // A surface-coloured disc of 7.2 units is first punched over the crest, cutting the glow away
    // from the curve, and the accent dot of 3.8 units goes on top of it.
    const auto crest = at (36.0f, 21.0f);
    g.setColour (t.surface);
    g.fillEllipse (juce::Rectangle<float> (2.0f * kCrestCut * u, 2.0f * kCrestCut * u).withCentre (crest));
    g.setColour (t.accentLight);
    g.fillEllipse (juce::Rectangle<float> (2.0f * kCrestDot * u, 2.0f * kCrestDot * u).withCentre (crest));

    const auto m = computeMetrics (height);
    // The text starts right after the square tile and the gap.
    const float x0 = h + m.gap;
    g.setColour (t.text);
    g.setFont (m.wordmarkFont);
    g.drawText ("QUORVANE", juce::Rectangle<float> (x0, 0.0f, m.wordmarkWidth, h), juce::Justification::centredLeft, false);
    g.setColour (t.accent);
    g.setFont (m.productFont);
    g.drawText (" " + product, juce::Rectangle<float> (x0 + m.wordmarkWidth, 0.0f, m.productWidth, h),
                juce::Justification::centredLeft, false);
}

void BrandLockup::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag opens nothing.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    clicked();
}

void BrandLockup::clicked()
{
    const uint32_t now = clock();
    // lastMenuClose is set by the menu's callback, so a click arriving within kReopenGuardMs of a
    // close counts as closing and opens nothing.
    if (menuOpen || now - lastMenuClose < kReopenGuardMs)
    {
        // The click closes the menu, or is the very click that just closed it.
        juce::PopupMenu::dismissAllActiveMenus();
        menuOpen = false;
        lastMenuClose = now;
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (aboutTitleText());
    menu.addSeparator();
    menu.addItem (kDownloadsItem, "Downloads", true);
    menuOpen = true;
    // The browser opens even when the lockup is gone by then, so the address goes by value.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withMinimumWidth (kMenuMinWidth)
                            .withStandardItemHeight (kMenuItemHeight),
                        [self = juce::Component::SafePointer<BrandLockup> (this), address = downloads] (int result)
                        {
                            if (auto* lockup = self.getComponent())
                            {
                                lockup->menuOpen = false;
                                lockup->lastMenuClose = lockup->clock();
                            }
                            if (result == kDownloadsItem)
                                openInBrowser (address);
                        });
}

std::unique_ptr<juce::AccessibilityHandler> BrandLockup::createAccessibilityHandler()
{
    // The press action calls clicked() as a mouse click does, so the reopen guard applies to it as
    // well.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { clicked(); }));
}
} // namespace qv::ui
