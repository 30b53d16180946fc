#pragma once

#include "qv/engine/BandState.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace qv::test {

inline BandState makeBand(int type, double freqHz, double gainDb = 0.0, double q = 0.7071,
                          double slopeDb = 12.0, double shape = 0.5, int placement = 0)
{
    BandState b;
    b.on = true;
    b.type = type;
    b.placement = placement;
    b.freqHz = freqHz;
    b.gainDb = gainDb;
    b.q = q;
    b.shape = shape;
    b.slopeDb = slopeDb;
    return b;
}

inline double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// FNV-1a over the bits of both channels: two renders with one hash gave the same bits.
inline std::uint64_t bitsHash(std::vector<float> const& left, std::vector<float> const& right)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (auto const* channel : {&left, &right})
        for (float const v : *channel)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
    return hash;
}

// Fourier transform of a finite response at one frequency: the measured frequency response
// of a filter whose impulse response (fully decayed) is `h`.
inline std::complex<double> responseAt(std::vector<float> const& h, double freqHz, double fs)
{
    std::complex<double> sum(0.0, 0.0);
    double const w = 2.0 * std::numbers::pi * freqHz / fs;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

inline std::vector<float> sine(int n, double freqHz, double fs, float amplitude, int start = 0)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * static_cast<float>(std::sin(
            2.0 * std::numbers::pi * freqHz * static_cast<double>(start + i) / fs));
    return x;
}

} // namespace qv::test
