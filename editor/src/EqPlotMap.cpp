/*
 * Converts between frequency or gain and pixel positions in a plot rectangle, and builds the tick
 * lists and slope menu steps drawn around that plot. The horizontal axis is logarithmic from 10 Hz
 * up to topHz, and the vertical axis is linear between bottomDb and topDb. xOf and hzAt are
 * inverses of each other, and so are yOf and dBAt, except that yOf clamps to the plot. The free
 * functions read no CoordMap state: they only choose tick values and labels and filter menu
 * candidates.
 */
#include "qv/editor/EqPlotMap.h"

#include <algorithm>
#include <cmath>

namespace qv::ui::model
{
namespace
{
    const double kLn10 = std::log (10.0);
}

// The top frequency is 0.475 times the sample rate, capped at 30 kHz. At 48 kHz this gives 22800
// Hz; at 96 kHz it gives 45600 Hz, which is capped to 30000.
double CoordMap::topHz() const { return std::min (0.475 * sampleRate, 30000.0); }

float CoordMap::xOf (double hz) const
{
    // The position is the fraction of the log distance from 10 Hz to topHz. With a top of 22800
    // Hz, 10 Hz lands on the left edge and 22800 Hz on the right edge. hz must be positive for the
    // log to be finite.
    return plot.getX() + plot.getWidth() * static_cast<float> ((std::log (hz) - kLn10) / (std::log (topHz()) - kLn10));
}

double CoordMap::hzAt (float x) const
{
    // This inverts xOf as 10 × (top / 10)^t, where t is the fraction across the width. t = 0 gives
    // 10 Hz and t = 1 gives topHz.
    return 10.0 * std::pow (topHz() / 10.0, static_cast<double> ((x - plot.getX()) / plot.getWidth()));
}

float CoordMap::yOf (double dB) const
{
    // The mapping is linear, with bottomDb on the bottom edge and topDb on the top edge. With a
    // range of −12 to +12, 0 dB lands halfway up.
    const double y = plot.getBottom() - plot.getHeight() * (dB - bottomDb) / (static_cast<double> (topDb) - bottomDb);
    // Gains outside the range are pinned to the plot edges. dBAt does not clamp, so a round trip
    // through both returns the input only for in-range gains.
    return static_cast<float> (std::clamp (y, static_cast<double> (plot.getY()), static_cast<double> (plot.getBottom())));
}

double CoordMap::dBAt (float y) const
{
    return bottomDb + (static_cast<double> (topDb) - bottomDb) * (plot.getBottom() - y) / plot.getHeight();
}

juce::String formatGain (double db)
{
    // The gain is shown with one decimal. Positive values get a plus sign, zero gets none, and
    // negative values keep their own minus: 3 gives "+3.0 dB".
    return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dB";
}

std::vector<FreqTick> freqTicks (double lo, double hi)
{
    static constexpr double kCandidates[] { 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000 };
    std::vector<FreqTick> out;
    for (int i = 0; i < 13; ++i)
    {
        const double f = kCandidates[i];
        // The lower bound is exclusive and the upper bound inclusive, so a tick equal to lo is
        // left out.
        if (! (lo < f && f <= hi))
            continue;
        juce::String label;
        // The first six candidates, 10 to 500, are labelled in Hz; all the others are labelled in
        // kHz.
        if (i < 6)
            label = juce::String (static_cast<int> (f)) + " Hz";
        else
        {
            const double k = f / 1000.0;
            // Whole kHz values print without decimals, so 20000 becomes "20 kHz"; any other value
            // would get one decimal.
            label = (std::abs (k - std::round (k)) < 1e-9 ? juce::String (static_cast<int> (std::round (k))) : juce::String (k, 1)) + " kHz";
        }
        // The flag is true only for the powers of ten: 100, 1000, 10000 and 100000.
        out.push_back ({ f, label, f == 100 || f == 1000 || f == 10000 || f == 100000 });
    }
    return out;
}

float curveDbLabelStep (float rangeDb)
{
    // A zero or NaN range falls back to a 1 dB step.
    if (rangeDb == 0.0f || std::isnan (rangeDb))
        return 1.0f;
    const float r = std::abs (rangeDb);
    // Ranges within 0.001 of a listed value use its fixed step: 3 and 6 give 1, 12 gives 3, and 30
    // gives 10.
    static constexpr std::pair<float, float> kMeasured[] { { 3.0f, 1.0f }, { 6.0f, 1.0f }, { 12.0f, 3.0f }, { 30.0f, 10.0f } };
    for (auto [range, step] : kMeasured)
        if (std::abs (r - range) <= 0.001f)
            return step;
    // Ranges under 2 dB use 1 dB steps.
    if (r < 2.0f)
        return 1.0f;
    static constexpr float kDivisors[] { 30, 24, 20, 15, 12, 10, 8, 6, 5, 4, 3, 2 };
    // This takes the first divisor, largest first, that splits the range into a whole number of at
    // least four steps. For 24, divisor 6 gives exactly 4, so the step is 6. For 18, divisors down
    // to 4 fail and 3 gives 6, so the step is 3.
    for (float d : kDivisors)
    {
        const double n = static_cast<double> (r) / d;
        if (n >= 4.0 && std::abs (n - std::round (n)) <= 0.0001)
            return d;
    }
    // When no divisor fits, for example a range of 7, the step is 1 dB.
    return 1.0f;
}

std::vector<DbTick> curveDbTicks (float topDb, float bottomDb, float rangeDb)
{
    // When rangeDb is not positive, topDb is used as the range in its place.
    const float step = rangeDb > 0.0f ? curveDbLabelStep (rangeDb) : curveDbLabelStep (topDb);
    std::vector<DbTick> out;
    // This finds the first and last multiples of the step inside [bottomDb, topDb]. The 0.0001
    // slack keeps boundary values that float rounding pushes just outside. Bottom −12, top 12 and
    // step 3 give i from −4 to 4, which is nine ticks.
    const int first = static_cast<int> (std::ceil (bottomDb / step - 0.0001f));
    const int last = static_cast<int> (std::floor (topDb / step + 0.0001f));
    for (int i = first; i <= last; ++i)
    {
        const float v = static_cast<float> (i) * step;
        // Values within 1e-6 of zero are labelled "0" with no sign. Others are rounded to whole
        // dB, and positive values get a "+".
        juce::String label = std::abs (v) < 0.000001f ? juce::String ("0")
                                                     : (v > 0.0f ? "+" : "") + juce::String (juce::roundToInt (v));
        out.push_back ({ v, label });
    }
    return out;
}

// Candidates within [lo, hi] (with 1e-6 slack) pass through snap when one is given. Duplicates
// produced by snapping are kept once, and candidate order is preserved.
std::vector<double> slopeMenuSteps (double lo, double hi, const std::function<double (double)>& snap)
{
    static constexpr double kCandidates[] { 6, 12, 18, 24, 30, 36, 48, 72, 96 };
    std::vector<double> out;
    for (double c : kCandidates)
    {
        if (c < lo - 0.000001 || c > hi + 0.000001)
            continue;
        const double v = snap ? snap (c) : c;
        if (std::find (out.begin(), out.end(), v) == out.end())
            out.push_back (v);
    }
    return out;
}
} // namespace qv::ui::model
