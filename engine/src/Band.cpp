#include "qv/Band.h"

#include "qv/DesignBand.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace qv {
namespace {

// Poles closer to the unit circle than this are refused. The sections run in double, so even
// very narrow stable filters the controls reach (a 40 Hz notch with Q 40 at 48 kHz sits near
// radius 0.99993) still decay cleanly; beyond this the filter rings for minutes.
constexpr double kMaxPoleRadius = 0.999999;

bool sameBits(double a, double b) noexcept
{
    return !std::isnan(a) && std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

double poleRadius(SectionCoeffs const& s) noexcept
{
    double const d = s.a1 * s.a1 - 4.0 * s.a2;
    if (d < 0.0)
        return std::sqrt(s.a2);
    double const root = std::sqrt(d);
    return std::max(std::abs((-s.a1 + root) / 2.0), std::abs((-s.a1 - root) / 2.0));
}

bool usable(SectionCoeffs const& s) noexcept
{
    bool const finite = std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2)
                        && std::isfinite(s.a1) && std::isfinite(s.a2);
    return finite && poleRadius(s) < kMaxPoleRadius;
}

inline double runSections(Band::Section* sections, int count, double x) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Band::Section& s = sections[k];
        double const y = s.b0 * x + s.s1;
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        x = y;
    }
    return x;
}

// One sample of one bank; R is absent (mono) when hasRight is false.
inline void tickBank(Band::BankState& bank, float& l, float& r, bool hasRight) noexcept
{
    int const count = bank.count;
    if (count <= 0)
        return;
    Band::Section* left = bank.channels[0].data();
    Band::Section* right = bank.channels[1].data();
    switch (hasRight ? bank.placement : 0)
    {
    case 0:
        l = static_cast<float>(runSections(left, count, l));
        if (hasRight)
            r = static_cast<float>(runSections(right, count, r));
        break;
    case 1:
        l = static_cast<float>(runSections(left, count, l));
        break;
    case 2:
        r = static_cast<float>(runSections(right, count, r));
        break;
    case 3: {
        double const m = (double{l} + double{r}) / 2.0;
        double const s = (double{l} - double{r}) / 2.0;
        double const mf = static_cast<float>(runSections(left, count, m));
        l = static_cast<float>(mf + s);
        r = static_cast<float>(mf - s);
        break;
    }
    case 4: {
        double const m = (double{l} + double{r}) / 2.0;
        double const s = (double{l} - double{r}) / 2.0;
        double const sf = static_cast<float>(runSections(right, count, s));
        l = static_cast<float>(m + sf);
        r = static_cast<float>(m - sf);
        break;
    }
    default:
        break;
    }
}

bool anyNonFinite(Band::BankState const& bank) noexcept
{
    int const count = std::clamp<int>(bank.count, 0, BandCoeffs::kMaxSections);
    for (auto const& channel : bank.channels)
        for (int k = 0; k < count; ++k)
            if (!std::isfinite(channel[k].s1) || !std::isfinite(channel[k].s2))
                return true;
    return false;
}

} // namespace

bool Band::DesignKey::matches(BandState const& other, double sampleRate, double scale) const noexcept
{
    return valid && state.on == other.on && state.bypass == other.bypass
           && state.type == other.type && state.placement == other.placement
           && sameBits(state.freqHz, other.freqHz) && sameBits(state.gainDb, other.gainDb)
           && sameBits(state.q, other.q) && sameBits(state.shape, other.shape)
           && sameBits(state.slopeDb, other.slopeDb) && sameBits(fs, sampleRate)
           && sameBits(gainScale, scale);
}

bool Band::designInto(BankState& bank, BandState const& state, double fs, double gainScale,
                      bool resetStates) noexcept
{
    BandCoeffs coeffs;
    designBand(state, fs, gainScale, coeffs);
    if (coeffs.count <= 0)
    {
        bank.count = 0;
        bank.placement = state.placement;
        return true;
    }
    for (int k = 0; k < coeffs.count; ++k)
        if (!usable(coeffs.sections[k]))
            return false;

    for (auto& channel : bank.channels)
    {
        for (int k = 0; k < coeffs.count; ++k)
        {
            SectionCoeffs const& c = coeffs.sections[k];
            Section& s = channel[k];
            s.b0 = c.b0;
            s.b1 = c.b1;
            s.b2 = c.b2;
            s.a1 = c.a1;
            s.a2 = c.a2;
            if (resetStates)
            {
                s.s1 = 0.0;
                s.s2 = 0.0;
            }
        }
    }
    bank.count = coeffs.count;
    bank.placement = state.placement;
    return true;
}

void Band::runBank(BankState& bank, float* L, float* R, int n) noexcept
{
    if (bank.count <= 0)
        return;
    bool const hasRight = R != nullptr;
    float dummy = 0.0f;
    for (int i = 0; i < n; ++i)
        tickBank(bank, L[i], hasRight ? R[i] : dummy, hasRight);
}

void Band::processFused(Band* const* bands, int count, float* L, float* R, int n) noexcept
{
    bool const hasRight = R != nullptr;
    for (int i = 0; i < n; ++i)
    {
        float l = L[i];
        float r = hasRight ? R[i] : 0.0f;
        for (int b = 0; b < count; ++b)
        {
            Band& band = *bands[b];
            tickBank(band.banks[band.activeBank], l, r, hasRight);
        }
        L[i] = l;
        if (hasRight)
            R[i] = r;
    }
}

void Band::process(float* L, float* R, int n) noexcept
{
    assert(n <= kControlInterval && "n <= kControlInterval");
    // Release builds stay memory-safe on a longer block by taking it in pieces.
    for (int done = 0; done < n; done += kControlInterval)
    {
        int const m = std::min(kControlInterval, n - done);
        float* const r = R != nullptr ? R + done : nullptr;
        switch (fadeMode)
        {
        case kFadeNone:
            runBank(banks[activeBank], L + done, r, m);
            break;
        case kCrossfade:
            processCrossfade(L + done, r, m);
            break;
        case kFadeIn:
            processDryFade(L + done, r, m, true);
            break;
        case kFadeOut:
            processDryFade(L + done, r, m, false);
            break;
        default:
            break;
        }
    }
}

void Band::processCrossfade(float* L, float* R, int n) noexcept
{
    if (pendingBank != 0 && pendingBank != 1)
    {
        fadeMode = kFadeNone;
        runBank(banks[activeBank], L, R, n);
        return;
    }
    std::array<float, kControlInterval> oldL{}, oldR{}, newL{}, newR{};
    std::copy_n(L, n, oldL.data());
    std::copy_n(L, n, newL.data());
    if (R != nullptr)
    {
        std::copy_n(R, n, oldR.data());
        std::copy_n(R, n, newR.data());
    }
    runBank(banks[activeBank], oldL.data(), R != nullptr ? oldR.data() : nullptr, n);
    runBank(banks[pendingBank], newL.data(), R != nullptr ? newR.data() : nullptr, n);

    double const length = fadeLength;
    for (int i = 0; i < n; ++i)
    {
        double const e = 1.0 - fadeRemaining / length;
        L[i] = static_cast<float>(oldL[i] * (1.0 - e) + newL[i] * e);
        if (R != nullptr)
            R[i] = static_cast<float>(oldR[i] * (1.0 - e) + newR[i] * e);
        if (fadeRemaining > 0)
            --fadeRemaining;
    }
    if (fadeRemaining == 0)
    {
        activeBank = pendingBank;
        pendingBank = -1;
        fadeMode = kFadeNone;
    }
}

void Band::processDryFade(float* L, float* R, int n, bool fadeIn) noexcept
{
    std::array<float, kControlInterval> wetL{}, wetR{};
    std::copy_n(L, n, wetL.data());
    if (R != nullptr)
        std::copy_n(R, n, wetR.data());
    runBank(banks[activeBank], wetL.data(), R != nullptr ? wetR.data() : nullptr, n);

    double const length = fadeLength;
    for (int i = 0; i < n; ++i)
    {
        double const e = 1.0 - fadeRemaining / length;
        double const dryWeight = fadeIn ? 1.0 - e : e;
        L[i] = static_cast<float>(L[i] * dryWeight + wetL[i] * (1.0 - dryWeight));
        if (R != nullptr)
            R[i] = static_cast<float>(R[i] * dryWeight + wetR[i] * (1.0 - dryWeight));
        if (fadeRemaining > 0)
            --fadeRemaining;
    }
    if (fadeRemaining == 0)
        fadeMode = kFadeNone;
}

void Band::recoverIfNonFinite() noexcept
{
    if (anyNonFinite(banks[0]) || anyNonFinite(banks[1]))
        reset();
}

void Band::reset() noexcept
{
    for (auto& bank : banks)
        for (auto& channel : bank.channels)
            for (auto& s : channel)
            {
                s.s1 = 0.0;
                s.s2 = 0.0;
            }
    activeBank = 0;
    pendingBank = -1;
    fadeMode = kFadeNone;
    fadeRemaining = 0;
}

} // namespace qv
