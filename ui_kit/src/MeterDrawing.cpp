/*
 * Stateless painters for a meter column: a caption above it and a vertical level bar. The bar maps
 * decibels linearly from minDb at the bottom to maxDb at the top, fills up to the level, marks the
 * top in the warning colour once the level reaches maxDb, and draws a thin line at the peak.
 */
#include "qv/ui_kit/MeterDrawing.h"

#include "qv/ui_kit/Typefaces.h"

#include <algorithm>

namespace qv::ui::meter
{
namespace
{
constexpr float kCaptionHeight = 10.5f;
constexpr float kCaptionKerning = 0.06f;
constexpr float kClipMarkHeight = 3.0f;
constexpr float kPeakLineHeight = 2.0f;

// Each of x, y, width and height is rounded separately.
juce::Rectangle<int> roundedEach (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
             juce::roundToInt (r.getHeight()) };
}
} // namespace

void paintHeader (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Theme& theme)
{
    g.setFont (type::semiBoldAt (kCaptionHeight).withExtraKerningFactor (kCaptionKerning));
    g.setColour (theme.dimText);
    // The caption is upper-cased and kept to one line, squeezed to as little as 90% of its width
    // before it would be cut.
    g.drawFittedText (text.toUpperCase(), roundedEach (area), juce::Justification::centred, 1, 0.9f);
}

void paintLevelFill (juce::Graphics& g, juce::Rectangle<float> area, const Theme& theme, float level, float peak,
                     float minDb, float maxDb)
{
    const float top = area.getY();
    const float h = area.getHeight();
    const float bottom = top + h;
    const bool hasRange = minDb < maxDb;

    if (hasRange)
    {
        // Written as "above 0" so that a NaN level draws nothing.
        const float f = (level - minDb) / (maxDb - minDb);
        if (f > 0.0f)
        {
            const float fillHeight = std::min (h, std::min (f, 1.0f) * h);
            g.setGradientFill (juce::ColourGradient (theme.accent2.brighter (0.2f), 0.0f, top,
                                                     theme.accent2.darker (0.25f), 0.0f, bottom, false));
            g.fillRoundedRectangle (area.getX(), bottom - fillHeight, area.getWidth(), fillHeight, 1.5f);
        }
    }

    // The clip mark depends only on maxDb, so it appears even when the range is empty.
    if (level >= maxDb)
    {
        g.setColour (theme.warning);
        g.fillRoundedRectangle (area.getX(), top, area.getWidth(), kClipMarkHeight, 1.0f);
    }

    if (peak > minDb)
    {
        // With no range the peak line sits at the bottom. With -60..0, a peak of -30 gives p =
        // 0.5, so the line starts at bottom - 0.5 h - 1.
        const float p = hasRange ? std::clamp ((peak - minDb) / (maxDb - minDb), 0.0f, 1.0f) : 0.0f;
        g.setColour (peak >= maxDb ? theme.warning : theme.accent2.brighter (0.45f));
        const float y = bottom - p * h - 1.0f;
        // Never above the bar, and the whole line stays inside it at the bottom.
        const float lineTop = y < top ? top : std::min (y, bottom - kPeakLineHeight);
        g.fillRect (area.getX(), lineTop, area.getWidth(), kPeakLineHeight);
    }
}
} // namespace qv::ui::meter
