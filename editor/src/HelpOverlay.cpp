/*
 * Shows a card of five bulleted notes about the room view, all taken from the one kBullets table.
 * The constructor joins the bullets into the accessible description. layoutText wraps each bullet
 * at a fixed width and returns the card height. resized and paint both store that height, rounded
 * up and capped at the component height, in card. hitTest lets only clicks on the card through,
 * and any click there calls onClose.
 */
#include "qv/editor/HelpOverlay.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Caption.h"
#include "qv/editor/Palette.h"

#include <array>
#include <cmath>

namespace qv::room::ui
{
namespace
{
// Each bullet is drawn as two runs: the lead in bold text colour, then the body in regular soft
// text. A body must therefore begin with its own space or punctuation.
struct Bullet
{
    const char* lead;
    const char* body; // continues the lead's sentence
};

const std::array<Bullet, 5> kBullets { {
    { "The room is the model room.",
      " Its walls, ceiling and floor are the exact dimensions the reverb computes with. Drag them to change Width, Height and "
      "Depth." },
    { "Materials show the Surfaces setting.",
      " The lighting is decoration only. The room is empty on purpose: furniture is not modeled, so none is drawn." },
    { "The listener is a stereo microphone pair on a stand,",
      " at the height you set. It always faces the source wall. It is a mic-pair model, not a head." },
    { "The glow is the sound source.",
      " It is a point, or two points (L and R) for a stereo input. Moving it changes where the room\xe2\x80\x99s reflections "
      "come from, not your track\xe2\x80\x99s own pan; for full placement, use Mix 100\xc2\xa0% and turn up Direct." },
    { "EQ:", " one wet EQ shapes what the room returns. The dry signal is never delayed, filtered or EQ\xe2\x80\x99" "d." },
} };

// kTop is where the first bullet starts, below the caption. kGap separates bullets, kBottomMargin
// pads below the last one, and kTextWidth is the wrap width given to createLayout.
constexpr float kTop = 35.0f, kGap = 4.0f, kBottomMargin = 14.0f, kTextWidth = 550.0f;
} // namespace

HelpOverlay::HelpOverlay()
{
    setTitle ("What you are looking at");
    // Each bullet becomes one line of the description, and trim drops the final newline.
    juce::String description;
    for (const auto& b : kBullets)
        description << juce::String::fromUTF8 (b.lead) << juce::String::fromUTF8 (b.body) << "\n";
    setDescription (description.trim());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSize (600, 240);
}

HelpOverlay::~HelpOverlay() = default;

// With nullptr this only measures; with a vector, it also appends one layout per bullet in
// kBullets order for paint. The height is kTop plus each layout height plus kGap, less the last
// gap, plus kBottomMargin. For example, five 30-pixel layouts give 35 + 5 × 34 − 4 + 14 = 215.
float HelpOverlay::layoutText (std::vector<juce::TextLayout>* out) const
{
    const auto& pal = paletteFor (*this);
    float height = kTop;
    for (const auto& b : kBullets)
    {
        juce::AttributedString s;
        s.setLineSpacing (4.5f);
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (juce::String::fromUTF8 (b.lead), archivo (12.5f, true), pal.text);
        s.append (juce::String::fromUTF8 (b.body), archivo (12.5f, false), pal.softText);
        juce::TextLayout layout;
        layout.createLayout (s, kTextWidth);
        height += layout.getHeight() + kGap;
        if (out != nullptr)
            out->push_back (std::move (layout));
    }
    return height - kGap + kBottomMargin;
}

// card is in whole pixels, rounded up, and never taller than the component.
void HelpOverlay::resized() { card = std::min (getHeight(), static_cast<int> (std::ceil (layoutText (nullptr)))); }

// Points below the card fall through to what lies beneath. x is ignored because the card spans the
// full width.
bool HelpOverlay::hitTest (int, int y) { return y < card; }

void HelpOverlay::mouseUp (const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}

void HelpOverlay::paint (juce::Graphics& g)
{
    const auto& pal = paletteFor (*this);
    std::vector<juce::TextLayout> layouts;
    // Measured again from the very layouts drawn below, so hitTest matches what is painted.
    card = std::min (getHeight(), static_cast<int> (std::ceil (layoutText (&layouts))));

    // The half-pixel inset keeps the 1-pixel outline inside the bounds. max stops a tiny component
    // from giving a negative size.
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max (0.0f, static_cast<float> (getWidth()) - 1.0f),
                                    std::max (0.0f, static_cast<float> (card) - 1.0f));
    g.setColour (pal.raised);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (pal.edge);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
    drawCaption (g, pal, "What you are looking at", { 16.0f, 14.0f, 300.0f, 13.0f }, juce::Justification::centredLeft);

    float y = kTop;
    for (const auto& layout : layouts)
    {
        // The dot is placed from the first line's ascent so it sits level with the lead's letters.
        // 10 is used when a layout has no lines.
        const float ascent = layout.getNumLines() > 0 ? layout.getLine (0).ascent : 10.0f;
        g.setColour (pal.softText);
        g.fillEllipse (22.0f, y + 0.6f * ascent - 2.0f, 4.0f, 4.0f);
        layout.draw (g, { 34.0f, y, layout.getWidth(), layout.getHeight() });
        // This is the same step as in layoutText, so the dots follow the measured heights.
        y += layout.getHeight() + kGap;
    }
}
} // namespace qv::room::ui
