/*
 * Turns spectrum frames from a feed into smoothed, eased curves and draws them over a
 * log-frequency plot. setShowing switches the feed's capture on and off. While showing, each tick
 * fetches a frame, smooths each new one into per-trace targets, and moves the displayed curves
 * toward them, returning whether a repaint is due. paint and drawnTop read only the displayed
 * curves, so they show nothing until a tick has taken a frame. At most kTraces traces are kept,
 * whatever count a frame reports.
 */
#include "qv/editor/EqAnalyserView.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
EqSpectrum::EqSpectrum (Feed f) : feed (std::move (f)) {}

EqSpectrum::~EqSpectrum()
{
    // Turns the feed's capture off when the spectrum is destroyed while still showing.
    if (showing)
    {
        showing = false;
        lastTickSeconds = 0.0;
        if (feed.capture)
            feed.capture (false);
    }
}

void EqSpectrum::setShowing (bool show)
{
    // A repeated call with the same state makes no capture call.
    if (show == showing)
        return;
    showing = show;
    // A zero last tick makes the next tick's step zero, so curves do not jump by the time spent
    // hidden.
    lastTickSeconds = 0.0;
    if (feed.capture)
        feed.capture (show);
}

int EqSpectrum::traceCount() const { return std::min (frame.traceCount, kTraces); }

void EqSpectrum::smoothFrame()
{
    const double f0 = frame.frequencies.front(), fLast = frame.frequencies.back();
    // u sets the smoothing window's half-width in points from the frame's frequency span; a span
    // that starts at or below zero, or does not ascend, falls back to a fixed value.
    const double u = (f0 <= 0.0 || f0 >= fLast) ? 1.0 / 24.0 : (511.0 / std::log2 (fLast / f0)) * (1.0 / 12.0) * 0.5;
    int h = static_cast<int> (std::round (u));
    // Rounded widths below 2, zero included, become 1, the narrowest window.
    if (h < 2)
        h = 1;
    for (int t = 0; t < traceCount(); ++t)
    {
        const auto& level = frame.levelDb[static_cast<size_t> (t)];
        auto& out = targets[static_cast<size_t> (t)];
        for (int j = 0; j < kPoints; ++j)
        {
            double sum = 0.0, weights = 0.0;
            // Triangular weights: with h = 1 the neighbours weigh 1, 2, 1. At either end the
            // window is cut short, and dividing by the summed weights keeps the result an average.
            for (int k = std::max (0, j - h); k <= std::min (kPoints - 1, j + h); ++k)
            {
                const double w = h + 1 - std::abs (k - j);
                sum += w * level[static_cast<size_t> (k)];
                weights += w;
            }
            out[static_cast<size_t> (j)] = static_cast<float> (sum / weights);
        }
    }
}

bool EqSpectrum::tick (double nowSeconds, bool reducedMotion)
{
    if (! showing)
        return false;

    bool taken = false;
    // Only a frame with a new sequence number is taken, so polling faster than frames arrive does
    // not re-smooth the same data.
    if (feed.fetch && feed.fetch (incoming) && (! hasFrame || incoming.sequence != frame.sequence))
    {
        frame = incoming;
        hasFrame = taken = true;
        smoothFrame();
    }
    if (! hasFrame)
        return false;

    // The step is capped at 0.25 s, so after a stall the curves move at most that far; it is 0
    // right after a reset.
    const double dt = lastTickSeconds <= 0.0 ? 0.0 : std::clamp (nowSeconds - lastTickSeconds, 0.0, 0.25);
    lastTickSeconds = nowSeconds;
    if (frame.traceCount <= 0)
        return false;

    bool changed = false;
    for (size_t t = 0; t < static_cast<size_t> (traceCount()); ++t)
    {
        auto& d = displays[t];
        const auto& target = targets[t];
        // Reduced motion snaps each curve to its target, and only when a new frame was taken.
        if (reducedMotion)
        {
            if (taken || ! d.valid)
            {
                d.curve = target;
                d.valid = changed = true;
            }
            continue;
        }
        // A curve with nothing shown yet starts at its target instead of rising from the bottom.
        if (! d.valid)
        {
            d.curve = target;
            d.valid = changed = true;
            continue;
        }
        float largest = 0.0f;
        // Exponential approach: rising points use the attack time, falling ones the release. For
        // example, a dt equal to the attack time closes about 63% of the gap.
        const float rise = dt > 0.0 ? static_cast<float> (1.0 - std::exp (-dt / d.attackSeconds)) : 0.0f;
        const float fall = dt > 0.0 ? static_cast<float> (1.0 - std::exp (-dt / d.releaseSeconds)) : 0.0f;
        for (size_t j = 0; j < kPoints; ++j)
        {
            const float diff = target[j] - d.curve[j];
            largest = std::max (largest, std::abs (diff));
            d.curve[j] += diff * (diff > 0.0f ? rise : fall);
        }
        // Gaps under 0.01 dB count as settled, so a converged curve stops asking for repaints.
        if (largest >= 0.01f)
            changed = true;
    }
    return changed;
}

juce::Point<float> EqSpectrum::pointOf (const qv::ui::model::CoordMap& map, int bin, float levelDb) const
{
    const auto& plot = map.plot;
    // x is logarithmic from 10 Hz at the left edge to topHz at the right. y is linear from -120 dB
    // at the bottom to 0 dB at the top, so -60 dB lands halfway up; anything outside that range is
    // clamped to the plot.
    const double topHz = std::min (0.475 * map.sampleRate, 30000.0);
    const double f = frame.frequencies[static_cast<size_t> (bin)];
    const float x = static_cast<float> ((std::log (f) - std::log (10.0)) / (std::log (topHz) - std::log (10.0))) * plot.getWidth() + plot.getX();
    const float y = plot.getBottom() - ((std::max (levelDb, -120.0f) + 120.0f) / 120.0f) * plot.getHeight();
    return { x, std::clamp (y, plot.getY(), plot.getBottom()) };
}

float EqSpectrum::drawnTop (const qv::ui::model::CoordMap& map) const
{
    float top = map.plot.getBottom();
    if (! hasFrame)
        return top;
    for (int t = 0; t < traceCount(); ++t)
    {
        const auto& d = displays[static_cast<size_t> (t)];
        if (! d.valid)
            continue;
        // Bin 0 serves only for x. The loudest point's y gives the highest drawn edge, and the
        // result is the plot bottom when nothing is drawn.
        const float highest = *std::max_element (d.curve.begin(), d.curve.end());
        top = std::min (top, pointOf (map, 0, highest).y);
    }
    return top;
}

void EqSpectrum::paint (juce::Graphics& g, const qv::ui::model::CoordMap& map, const qv::ui::Theme& theme) const
{
    if (! hasFrame)
        return;
    const auto& plot = map.plot;
    const auto pathOf = [&] (int t)
    {
        juce::Path p;
        const auto& d = displays[static_cast<size_t> (t)];
        p.preallocateSpace (3 * kPoints + 8);
        p.startNewSubPath (pointOf (map, 0, d.curve[0]));
        for (int j = 1; j < kPoints; ++j)
            p.lineTo (pointOf (map, j, d.curve[static_cast<size_t> (j)]));
        return p;
    };
    const auto sourceOf = [&] (int t) { return frame.traces[static_cast<size_t> (t)].source; };

    // Source 0 traces are drawn first, as faint lines without fill, under the filled ones.
    for (int t = 0; t < traceCount(); ++t)
        if (displays[static_cast<size_t> (t)].valid && sourceOf (t) == 0)
        {
            g.setColour (theme.dimText.withAlpha (0.65f));
            g.strokePath (pathOf (t), juce::PathStrokeType (1.5f));
        }

    for (int t = 0; t < traceCount(); ++t)
    {
        if (! displays[static_cast<size_t> (t)].valid || sourceOf (t) == 0)
            continue;
        // Source 2 uses the warning colour; otherwise channel 1 takes the darker accent.
        const juce::Colour c = sourceOf (t) == 2 ? theme.warning
                             : frame.traces[static_cast<size_t> (t)].channel == 1 ? theme.accentDark
                                                                                   : theme.accent;
        const juce::Path line = pathOf (t);
        juce::Path fill = line;
        const auto last = line.getCurrentPosition();
        // The fill closes the curve down to the plot bottom and back to bin 0's x, under a
        // gradient that fades out toward the bottom.
        fill.lineTo (last.x, plot.getBottom());
        fill.lineTo (pointOf (map, 0, 0.0f).x, plot.getBottom());
        fill.closeSubPath();
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.35f), 0.0f, plot.getY(), c.withAlpha (0.0f), 0.0f, plot.getBottom(), false));
        g.fillPath (fill);
        g.setColour (c);
        g.strokePath (line, juce::PathStrokeType (1.5f));
    }
}
} // namespace qv::room::ui
