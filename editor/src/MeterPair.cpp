/*
 * Drives the IN and OUT peak meters. tick takes the latest peaks and a time, lets each level fall
 * at a fixed dB rate and keeps a held peak. It repaints only when a shown dB value moves by more
 * than kVisibleDb or the reduced-motion setting changes. paint draws each channel only from
 * shownDb and shownPeakDb, so nothing moves between ticks.
 */
#include "qv/editor/MeterPair.h"

#include "qv/editor/Palette.h"
#include "qv/ui_kit/MeterDrawing.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui::detail
{
namespace
{
constexpr double kFallDbPerSecond = 20.0;
constexpr double kHoldMs = 1500.0;
constexpr double kLongestStepSeconds = 0.5; // a stalled timer does not drop the meter at once
constexpr float kVisibleDb = 0.05f;         // smaller moves are not worth a repaint
constexpr float kSilentBelowDb = -99.0f;

// NaN, infinity, zero and negative peaks all count as silence.
float usablePeak (float p) { return std::isfinite (p) && p > 0.0f ? p : 0.0f; }

// Levels at or below 0.00001 (−100 dB) map to kSilentDb.
float toDb (float level) { return level > 0.00001f ? 20.0f * std::log10 (level) : MeterPair::kSilentDb; }
} // namespace

MeterPair::MeterPair() { setTooltip ("Input and output peak levels."); }

bool MeterPair::tick (float inputPeak, float outputPeak, bool reduced, double now)
{
    // The first tick, with lastTickMs still at or below 0, has dt 0, so nothing falls. Later steps
    // are clamped to 0 to 0.5 s.
    const double dt = lastTickMs <= 0.0 ? 0.0 : std::clamp ((now - lastTickMs) / 1000.0, 0.0, kLongestStepSeconds);
    lastTickMs = now;
    const bool preferenceChanged = reduced != reducedMotion;
    reducedMotion = reduced;
    // Per-tick gain for a 20 dB/s fall. For example, dt 0.05 s gives 10^(−0.05), about 0.891, a 1
    // dB drop.
    const auto fall = static_cast<float> (std::pow (10.0, -kFallDbPerSecond * dt / 20.0));

    bool changed = false;
    const std::array<float, 2> peaks { usablePeak (inputPeak), usablePeak (outputPeak) };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float p = peaks[ch];
        float& l = level[ch];
        // The level rises at once. Under reduced motion it simply follows the peak with no fall.
        if (reduced || p >= l)
            l = p;
        else if (dt > 0.0)
            l = std::max (p, l * fall);

        const float db = toDb (l);
        float held = kSilentDb;
        if (reduced)
        {
            holdDb[ch] = kSilentDb;
            holdAtMs[ch] = 0.0;
        }
        else
        {
            held = holdDb[ch];
            const double since = now - holdAtMs[ch];
            if (since > kHoldMs)
                held = static_cast<float> (holdDb[ch] - kFallDbPerSecond * (since - kHoldMs) / 1000.0);
            // A level at or above the falling hold restarts it at the current dB and time.
            if (held <= db)
            {
                holdDb[ch] = db;
                holdAtMs[ch] = now;
                held = db;
            }
        }

        if (std::abs (db - shownDb[ch]) > kVisibleDb || std::abs (held - shownPeakDb[ch]) > kVisibleDb)
        {
            shownDb[ch] = db;
            shownPeakDb[ch] = held;
            changed = true;
        }
    }

    if (changed || preferenceChanged)
    {
        repaint();
        return true;
    }
    return false;
}

void MeterPair::paint (juce::Graphics& g)
{
    const auto& theme = paletteFor (*this).theme;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const float x = ch == 0 ? 0.0f : 22.0f;
        qv::ui::meter::paintHeader (g, ch == 0 ? "IN" : "OUT", { x, 0.0f, 22.0f, 12.0f }, theme);

        // Reduced motion hides the hold marker.
        const float peak = reducedMotion ? kSilentDb : shownPeakDb[ch];
        // A channel whose level and hold are both at or below −99 dB is drawn at half opacity.
        const bool silent = shownDb[ch] <= kSilentBelowDb && peak <= kSilentBelowDb;
        if (silent)
            g.beginTransparencyLayer (0.5f);
        g.setColour (theme.raised);
        g.fillRoundedRectangle ({ x + 7.5f, 16.0f, 7.0f, 62.0f }, 2.0f);
        g.setColour (theme.glass);
        g.drawRoundedRectangle ({ x + 8.0f, 16.5f, 6.0f, 61.0f }, 2.0f, 1.0f);
        qv::ui::meter::paintLevelFill (g, { x + 8.5f, 17.0f, 5.0f, 60.0f }, theme, shownDb[ch], peak, kFloorDb, kTopDb);
        if (silent)
            g.endTransparencyLayer();
    }
}
} // namespace qv::room::ui::detail
