// The four surface-material chips: the component, and the view's side of them (building,
// layout along the bottom edge, the selection that follows the parameter, the pick).

#include "SurfaceChip.h"

#include "RoomViewImpl.h"

#include "qv/plugin/Locale.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
constexpr float kRadius = 7.0f;
constexpr float kFontHeight = 12.5f;
constexpr float kSwatch = 18.0f;
constexpr float kTextLeft = 37.0f;  // past the swatch
constexpr float kCheckRoom = 32.0f; // kept free for the check mark on the right
// Chip layout along the view's bottom edge: the text plus swatch, padding and check mark.
constexpr int kChipLeft = 14, kChipFromBottom = 42, kChipHeight = 30, kChipExtra = 73, kChipGap = 8;

// The same font measures text in layout and draws it in paint, so chip widths match the drawn
// names.
juce::Font chipFont() { return qv::ui::type::semiBoldAt (kFontHeight); }

int textWidth (const juce::String& text)
{
    // Rounded up so a chip is never narrower than its text.
    return (int) std::ceil (juce::GlyphArrangement::getStringWidth (chipFont(), text));
}
} // namespace

juce::Colour materialFor (int index)
{
    // Wood, plaster, brick, treated panel: muted so the chip text stays the brightest thing.
    static const juce::Colour m[] = { juce::Colour (0xff7a5638), juce::Colour (0xff7d848b), juce::Colour (0xff8a5a45),
                                      juce::Colour (0xff4a5560) };
    // Out-of-range values show the first or last colour rather than reading past the table.
    return m[std::clamp (index, 0, 3)];
}

SurfaceChip::SurfaceChip (int i) : index (i)
{
    // Repainting on mouse activity lets paint show the hover state. Keyboard focus enables Space
    // and Return picks.
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Surfaces: " + name());
    setTooltip ("Surfaces: " + name()
                + ". One averaged material for every surface of the room; it sets how bright the reflections are.");
}

juce::String SurfaceChip::nameFor (int i)
{
    // Clamped like the swatch, so any index yields one of the four names.
    return qv::room::locale::surfaceNames (qv::room::locale::regionIsUS())[std::clamp (i, 0, 3)];
}

void SurfaceChip::setSelected (bool isSelected)
{
    // An unchanged selection returns early, so the refresh that calls this on every chip repaints
    // only the chips that changed.
    if (isSelected == selected)
        return;
    selected = isSelected;
    repaint();
}

void SurfaceChip::pick()
{
    // Only reports the index; the chip's own selection changes later, when the view refreshes from
    // the parameter.
    if (onPick)
        onPick (index);
}

void SurfaceChip::mouseUp (const juce::MouseEvent& e)
{
    // A release outside the chip, after dragging off it, does not pick.
    if (getLocalBounds().contains (e.getPosition()))
        pick();
}

bool SurfaceChip::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they reach parent components.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    noteKeyUsed (*this);
    pick();
    return true;
}

void SurfaceChip::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }
void SurfaceChip::focusLost (FocusChangeType) { noteFocusLost (*this); }

void SurfaceChip::paint (juce::Graphics& g)
{
    const auto& palette = paletteFor (*this);
    const auto b = getLocalBounds().toFloat();
    // Inset by half a pixel so 1 px outlines land on pixel centres; sizes are clamped at zero for
    // tiny bounds.
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
                                    std::max (b.getHeight() - 1.0f, 0.0f));
    // A disabled chip never shows hover styling.
    const bool hovered = isEnabled() && isMouseOverOrDragging();

    // Body and outline.
    g.setColour (selected ? mix (juce::Colour (0xff121418), palette.accent, 0.2f)
                          : juce::Colour (hovered ? 0xe0181b1fu : 0xc80d0f12u));
    g.fillRoundedRectangle (r, kRadius);
    if (selected)
    {
        g.setColour (palette.accent.withAlpha (0.85f));
        g.drawRoundedRectangle (r, kRadius, 1.3f);
    }
    else
    {
        // Hovering multiplies the edge alpha by 1.4 to brighten the outline.
        g.setColour (palette.edge.withMultipliedAlpha (hovered ? 1.4f : 1.0f));
        g.drawRoundedRectangle (r, kRadius, 1.0f);
    }

    // Swatch: the material lit from the top left.
    const juce::Rectangle<float> swatch (r.getX() + 10.0f, r.getY() + r.getHeight() / 2.0f - kSwatch / 2.0f, kSwatch, kSwatch);
    const auto material = materialFor (index);
    g.setGradientFill (juce::ColourGradient (material.brighter (0.25f), swatch.getTopLeft(), material.darker (0.25f),
                                             swatch.getBottomRight(), false));
    g.fillRoundedRectangle (swatch, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (swatch, 4.0f, 1.0f);

    const auto textColour = selected ? juce::Colours::white : palette.text.withAlpha (hovered ? 0.95f : 0.82f);
    g.setColour (textColour);
    if (selected)
    {
        // The check is centred 17 px from the right edge, inside the 32 px reserved by kCheckRoom.
        const float c = r.getRight() - 17.0f, m = r.getY() + r.getHeight() / 2.0f;
        juce::Path check;
        check.startNewSubPath (c - 5.0f, m + 0.2f);
        check.lineTo (c - 1.6f, m + 3.6f);
        check.lineTo (c + 5.0f, m - 3.6f);
        g.strokePath (check, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setFont (chipFont());
    // Text fills the space after the swatch minus the check room. A 120 px chip leaves 120 - 37 -
    // 32 = 51 px, and the width never goes below zero.
    g.drawText (name(),
                juce::Rectangle<float> (r.getX() + kTextLeft, r.getY(),
                                        std::max (std::max (r.getWidth() - kTextLeft, 0.0f) - kCheckRoom, 0.0f), r.getHeight()),
                juce::Justification::centredLeft, false);

    if (showsFocusRing (*this))
    {
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        // The focus ring is drawn 1 px inside the outline so both stay visible.
        g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, std::max (r.getWidth() - 2.0f, 0.0f),
                                std::max (r.getHeight() - 2.0f, 0.0f), kRadius, 2.0f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> SurfaceChip::createAccessibilityHandler()
{
    struct Handler final : juce::AccessibilityHandler
    {
        // Exposed as a radio button whose press action runs the same pick as a click or key.
        explicit Handler (SurfaceChip& c)
            : AccessibilityHandler (c, juce::AccessibilityRole::radioButton,
                                    juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                            [&c] { c.pick(); })),
              chip (c)
        {
        }
        juce::AccessibleState getCurrentState() const override
        {
            // Always reported as checkable, and checked only while the chip shows as selected.
            auto s = AccessibilityHandler::getCurrentState().withCheckable();
            return chip.selected ? s.withChecked() : s;
        }
        SurfaceChip& chip;
    };
    return std::make_unique<Handler> (*this);
}

// ---- the view's chips ------------------------------------------------------------------

void RoomView::Impl::buildSurfaceChips()
{
    for (int i = 0; i < (int) chips.size(); ++i)
    {
        auto& chip = chips[(size_t) i];
        // Chip i is built with index i, so its position in the array is the "surfaces" value it
        // picks.
        chip = std::make_unique<SurfaceChip> (i);
        chip->onPick = [this] (int picked) { pickSurface (picked); };
        owner.addAndMakeVisible (*chip);
    }
}

void RoomView::Impl::layoutChips()
{
    // Chips run left to right, each text width + 73 px wide with 8 px between. A 60 px name makes
    // a 133 px chip, and the next starts at 14 + 133 + 8 = 155.
    int x = kChipLeft;
    for (auto& chip : chips)
    {
        const int tw = textWidth (chip->name());
        // Each chip's top is 42 px above the bottom edge; at 30 px tall, it leaves 12 px below.
        chip->setBounds (x, owner.getHeight() - kChipFromBottom, tw + kChipExtra, kChipHeight);
        x += tw + kChipExtra + kChipGap;
    }
}

void RoomView::Impl::refreshChipSelection()
{
    // The parameter is rounded to the nearest integer. A value matching no chip's index leaves
    // every chip unselected.
    const int surfaces = (int) std::lround (bridge.value ("surfaces"));
    for (auto& chip : chips)
        chip->setSelected (chip->index == surfaces);
}

void RoomView::Impl::pickSurface (int index)
{
    // Written inside a gesture even when it changes nothing, so the pick is always one whole
    // edit; the chips show the result at the next refresh.
    RoomBridge::Gesture pickGesture (bridge, { "surfaces" });
    bridge.setValue ("surfaces", (float) index);
    markHintSeen();
    resolve (false);
}
} // namespace qv::room::ui
