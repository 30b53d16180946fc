/*
 * Computes and caches the magnitude response of every EQ band, and their sum, on a log-spaced
 * frequency grid, plus small editor helpers for frequency text, slope cycling and level-range
 * fitting. Response::update rebuilds the grid and curves only when the bands, EQ switch or sample
 * rate change. Each band is turned into an engine BandState, designed into coefficients and
 * evaluated at each grid point. gainExtentDb then reads the cached per-band curves. fitRange and
 * snapToRangePreset choose among the level-range presets.
 */
#include "qv/editor/EqResponse.h"

#include "qv/engine/DesignBand.h"
#include "qv/plugin/UserBandState.h"
#include "qv/editor/EqPlotMap.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace qv::room::ui::eq
{
double snappedSlope (double slopeDb) { return qv::room::snappedCutSlope (slopeDb); }

qv::BandState bandStateFor (const Band& band)
{
    // Passes the band's type, frequency, gain, Q and slope. The two leading flags are fixed.
    return qv::room::userBandState (true, false, band.type, band.freqHz, band.gainDb, band.q, band.slopeDb);
}

bool Response::update (const Bands& newBands, bool newEqOn, double newSampleRate)
{
    // When nothing has changed since a valid computation, this returns false and leaves the cache
    // untouched. A true result means the curves were rebuilt.
    if (valid && newBands == bands && newEqOn == eqOn && newSampleRate == sampleRate)
        return false;
    bands = newBands;
    eqOn = newEqOn;
    sampleRate = newSampleRate;
    valid = true;
    // The sum is cleared on every rebuild and refilled only when the EQ is on.
    sumDb.fill (0.0f);

    // The grid spans the same 10 Hz to min(0.475 × rate, 30 kHz) as the plot's frequency axis,
    // with points spaced evenly in log frequency.
    const double lo = std::log (10.0), hi = std::log (std::min (0.475 * sampleRate, 30000.0));
    for (int i = 0; i < kGridPoints; ++i)
        freqs[static_cast<size_t> (i)] = std::exp (lo + i * (hi - lo) / (kGridPoints - 1));

    for (size_t b = 0; b < kBands; ++b)
    {
        auto& curve = bandDb[b];
        const Band& band = bands[b];
        // Bands that are off or bypassed get a flat 0 dB curve and add nothing to the sum.
        if (! band.on || band.bypass)
        {
            curve.fill (0.0f);
            continue;
        }
        qv::BandCoeffs coeffs;
        qv::designBand (bandStateFor (band), sampleRate, 1.0, coeffs);
        for (size_t i = 0; i < kGridPoints; ++i)
        {
            const double magnitude = std::abs (qv::bandResponse (coeffs, freqs[i], sampleRate));
            // The magnitude is floored at 1e-12, so an exact null reads as −240 dB instead of
            // minus infinity.
            curve[i] = static_cast<float> (20.0 * std::log10 (std::max (magnitude, 1e-12)));
        }
        // With the EQ off, the per-band curves are still computed, but sumDb stays at zero.
        if (eqOn)
            for (size_t i = 0; i < kGridPoints; ++i)
                sumDb[i] += curve[i];
    }
    return true;
}

// This returns the largest absolute value, over all grid points, of the summed curves of active
// bands whose hasGain() is true. eqOn is not consulted.
float Response::gainExtentDb() const
{
    float extent = 0.0f;
    for (size_t i = 0; i < kGridPoints; ++i)
    {
        float sum = 0.0f;
        for (size_t b = 0; b < kBands; ++b)
            if (bands[b].on && ! bands[b].bypass && bands[b].hasGain())
                sum += bandDb[b][i];
        extent = std::max (extent, std::abs (sum));
    }
    return extent;
}

juce::String formatFreq (double hz)
{
    // Frequencies of 10 kHz and above are rounded to whole kHz: 12345 gives "12 kHz".
    if (hz >= 10000.0)
        return juce::String (static_cast<long long> (std::round (hz / 1000.0))) + " kHz";
    if (hz >= 1000.0)
    {
        // Frequencies from 1 to 10 kHz are rounded to hundredths of a kHz, and one trailing zero
        // is dropped. 1500 becomes "1.50", then "1.5 kHz"; 2000 becomes "2.0 kHz".
        auto text = juce::String (std::round (hz / 10.0) / 100.0, 2);
        if (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        return text + " kHz";
    }
    // Below 1 kHz the value is rounded to whole Hz, so 999.6 shows as "1000 Hz".
    return juce::String (static_cast<long long> (std::round (hz))) + " Hz";
}

double nextSlope (double slopeDb)
{
    // The steps are the candidates from 12 to 48 after snapping, with duplicates removed.
    const auto steps = qv::ui::model::slopeMenuSteps (12.0, 48.0, [] (double x) { return snappedSlope (x); });
    if (steps.empty())
        return 12.0;
    // This returns the first step strictly above the current slope. From the largest step or
    // beyond, it wraps to the first step.
    for (double s : steps)
        if (s > slopeDb + 0.000001)
            return s;
    return steps.front();
}

float snapToRangePreset (float v)
{
    // This picks the nearest preset. On a tie, the earlier preset in the table wins.
    float best = qv::ui::model::kLevelRangePresetsDb[0];
    for (float p : qv::ui::model::kLevelRangePresetsDb)
        if (std::abs (v - p) < std::abs (v - best))
            best = p;
    return best;
}

float fitRange (float current, float chosen, float extentDb)
{
    const auto& presets = qv::ui::model::kLevelRangePresetsDb;
    // The range grows when the extent exceeds it by more than 0.05 dB. It becomes the first
    // preset, in table order, that is at least the chosen range and holds the extent, or 30 if
    // none does.
    if (extentDb > current + 0.05f)
    {
        for (float r : presets)
            if (r >= chosen - 0.000001f && extentDb <= r + 0.000001f)
                return r;
        return 30.0f;
    }
    // Otherwise the range may shrink to the first of 3, 6 or 12 that is at least the chosen range
    // and keeps the extent within 90% of it. The result is used only if it is below the current
    // range. Current 30, chosen 3 and extent 5 give 6.
    float r = 30.0f;
    for (float p : { 3.0f, 6.0f, 12.0f })
        if (p >= chosen - 0.000001f && extentDb <= 0.9f * p + 0.000001f)
        {
            r = p;
            break;
        }
    return r < current - 0.000001f ? r : current;
}
} // namespace qv::room::ui::eq
