/*
 * Builds the display's log-spaced frequency grid and reduces a power spectrum to one value per
 * grid point. It takes the peak of the bins inside a band, or interpolates in dB at the point when
 * no bin falls inside.
 */
#include "qv/plugin/AnalysisEngine.h"

#include <cmath>

namespace qv::analysis
{
namespace
{
    // The floor keeps zero power at -180 dB instead of minus infinity.
    double toDb (double p) { return 10.0 * std::log10 (std::max (p, 1e-18)); }
} // namespace

std::array<float, kDisplayPoints> displayFrequencies (double sampleRate)
{
    // At 48 kHz the top is 22800 Hz; at 96 kHz the 45600 Hz result is capped at 30000.
    const double fMax = std::min (0.475 * sampleRate, 30000.0);
    std::array<float, kDisplayPoints> f {};
    // Point k sits at 10·(fMax/10)^(k/(N-1)), so the first point is 10 Hz and the last is fMax.
    for (int k = 0; k < kDisplayPoints; ++k)
        f[static_cast<size_t> (k)] = static_cast<float> (
            std::exp (std::log (10.0) + static_cast<double> (k) / (kDisplayPoints - 1) * std::log (fMax / 10.0)));
    return f;
}

float aggregateBinPower (const float* power, int bins, double binWidth, double lo, double hi, double f)
{
    const int last = bins - 1;
    // The band covers bins from lo up to but not including hi. With 10 Hz bins, lo 25 and hi 40
    // give bins 3..3, while lo 21 and hi 29 give 3..2, which is empty.
    const int b0 = juce::jlimit (0, last, static_cast<int> (std::ceil (lo / binWidth)));
    const int b1 = juce::jlimit (0, last, static_cast<int> (std::floor (std::nextafter (hi, 0.0) / binWidth)));
    if (b0 <= b1)
        return *std::max_element (power + b0, power + b1 + 1);

    // The band falls between two bins: interpolate in dB at the point itself.
    const double x = f / binWidth;
    const int i0 = juce::jlimit (0, last, static_cast<int> (std::floor (x)));
    const int i1 = juce::jlimit (0, last, i0 + 1);
    if (i1 == i0)
        return power[i0];
    // At t 0.5 the dB average gives the geometric mean of the two powers.
    const double t = juce::jlimit (0.0, 1.0, x - i0);
    const double db = toDb (power[i0]) + (toDb (power[i1]) - toDb (power[i0])) * t;
    return static_cast<float> (std::pow (10.0, db / 10.0));
}
} // namespace qv::analysis
