#include "qv/engine/Band.h"

#include "qv/engine/DesignBand.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// One channel's cascade over a block held in double, section by section, so that each
// section's states stay in registers for the whole block. Every sample meets exactly the same
// operations in the same order as a sample-by-sample pass, so results are identical.
inline void runSections(Band::Section* sections, int count, double* x, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Band::Section& sec = sections[k];
        double const b0 = sec.b0, b1 = sec.b1, b2 = sec.b2, a1 = sec.a1, a2 = sec.a2;
        double s1 = sec.s1, s2 = sec.s2;
        for (int i = 0; i < n; ++i)
        {
            double const in = x[i];
            double const y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[i] = y;
        }
        sec.s1 = s1;
        sec.s2 = s2;
    }
}

// Both channels' cascades interleaved: two independent dependency chains per step.
inline void runSectionsStereo(Band::Section* left, Band::Section* right, int count, double* xl,
                              double* xr, int n) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        Band::Section& sl = left[k];
        Band::Section& sr = right[k];
        double const b0 = sl.b0, b1 = sl.b1, b2 = sl.b2, a1 = sl.a1, a2 = sl.a2;
        double const c0 = sr.b0, c1 = sr.b1, c2 = sr.b2, d1 = sr.a1, d2 = sr.a2;
        double l1 = sl.s1, l2 = sl.s2, r1 = sr.s1, r2 = sr.s2;
        for (int i = 0; i < n; ++i)
        {
            double const inL = xl[i];
            double const inR = xr[i];
            double const yl = b0 * inL + l1;
            double const yr = c0 * inR + r1;
            l1 = b1 * inL - a1 * yl + l2;
            r1 = c1 * inR - d1 * yr + r2;
            l2 = b2 * inL - a2 * yl;
            r2 = c2 * inR - d2 * yr;
            xl[i] = yl;
            xr[i] = yr;
        }
        sl.s1 = l1;
        sl.s2 = l2;
        sr.s1 = r1;
        sr.s2 = r2;
    }
}

// One bank over at most kControlInterval samples; R null means a single channel.
void runBankChunk(Band::BankState& bank, float* L, float* R, int n) noexcept
{
    int const count = bank.count;
    Band::Section* const left = bank.channels[0].data();
    Band::Section* const right = bank.channels[1].data();
    std::array<double, kControlInterval> a, b; // the first n are written before they are read
    switch (R != nullptr ? bank.placement : 0)
    {
    case 0:
        for (int i = 0; i < n; ++i)
            a[i] = L[i];
        if (R == nullptr)
        {
            runSections(left, count, a.data(), n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                b[i] = R[i];
            runSectionsStereo(left, right, count, a.data(), b.data(), n);
            for (int i = 0; i < n; ++i)
                R[i] = static_cast<float>(b[i]);
        }
        for (int i = 0; i < n; ++i)
            L[i] = static_cast<float>(a[i]);
        break;
    case 1:
        for (int i = 0; i < n; ++i)
            a[i] = L[i];
        runSections(left, count, a.data(), n);
        for (int i = 0; i < n; ++i)
            L[i] = static_cast<float>(a[i]);
        break;
    case 2:
        for (int i = 0; i < n; ++i)
            a[i] = R[i];
        runSections(right, count, a.data(), n);
        for (int i = 0; i < n; ++i)
            R[i] = static_cast<float>(a[i]);
        break;
    case 3: // mid through the left sections
        for (int i = 0; i < n; ++i)
        {
            a[i] = (double{L[i]} + double{R[i]}) / 2.0;
            b[i] = (double{L[i]} - double{R[i]}) / 2.0;
        }
        runSections(left, count, a.data(), n);
        for (int i = 0; i < n; ++i)
        {
            double const mid = static_cast<float>(a[i]);
            L[i] = static_cast<float>(mid + b[i]);
            R[i] = static_cast<float>(mid - b[i]);
        }
        break;
    case 4: // side through the right sections
        for (int i = 0; i < n; ++i)
        {
            a[i] = (double{L[i]} + double{R[i]}) / 2.0;
            b[i] = (double{L[i]} - double{R[i]}) / 2.0;
        }
        runSections(right, count, b.data(), n);
        for (int i = 0; i < n; ++i)
        {
            double const side = static_cast<float>(b[i]);
            L[i] = static_cast<float>(a[i] + side);
            R[i] = static_cast<float>(a[i] - side);
        }
        break;
    default:
        break;
    }
}

using D2 = double __attribute__((vector_size(16)));
using F2 = float __attribute__((vector_size(8)));

// Most sections one wavefront holds: their states stay in registers up to here.
constexpr int kWaveSections = 4;

bool isStereo(Band::BankState const& bank) noexcept
{
    return bank.placement == 0 && bank.count > 0;
}

// Consecutive stereo banks with K sections in all, as one wavefront: at step t, section k of the
// run works on sample t - k, left and right in the two lanes of one vector. The sections'
// recurrences then overlap rather than each waiting for the one before to finish the block.
// Each lane computes runSectionsStereo's expressions in its order, and a bank's output is
// rounded to float before the next bank, as band after band rounds it: the bits are the same.
template <int K>
void runStereoWave(Band::BankState* const* banks, int count, float* L, float* R, int n) noexcept
{
    Band::Section* left[K];
    Band::Section* right[K];
    bool roundsIn[K];
    for (int b = 0, k = 0; b < count; ++b)
    {
        for (int j = 0; j < banks[b]->count; ++j, ++k)
        {
            left[k] = &banks[b]->channels[0][static_cast<std::size_t>(j)];
            right[k] = &banks[b]->channels[1][static_cast<std::size_t>(j)];
            roundsIn[k] = j == 0 && k > 0;
        }
    }
    D2 b0[K], b1[K], b2[K], a1[K], a2[K], s1[K], s2[K], out[K];
    for (int k = 0; k < K; ++k)
    {
        Band::Section const& l = *left[k];
        Band::Section const& r = *right[k];
        b0[k] = D2{l.b0, r.b0};
        b1[k] = D2{l.b1, r.b1};
        b2[k] = D2{l.b2, r.b2};
        a1[k] = D2{l.a1, r.a1};
        a2[k] = D2{l.a2, r.a2};
        s1[k] = D2{l.s1, r.s1};
        s2[k] = D2{l.s2, r.s2};
        out[k] = D2{};
    }
    // Sections from the last to the first, so that each takes the output its predecessor made
    // at the step before.
    auto step = [&](int t, auto edge) {
        for (int k = K - 1; k >= 0; --k)
        {
            int const i = t - k;
            if constexpr (decltype(edge)::value)
                if (i < 0 || i >= n)
                    continue;
            D2 in;
            if (k == 0)
                in = D2{double{L[i]}, double{R[i]}};
            else if (roundsIn[k])
                in = __builtin_convertvector(__builtin_convertvector(out[k - 1], F2), D2);
            else
                in = out[k - 1];
            D2 const y = b0[k] * in + s1[k];
            s1[k] = b1[k] * in - a1[k] * y + s2[k];
            s2[k] = b2[k] * in - a2[k] * y;
            out[k] = y;
            if (k == K - 1)
            {
                L[i] = static_cast<float>(y[0]);
                R[i] = static_cast<float>(y[1]);
            }
        }
    };
    int t = 0;
    for (int const head = std::min(K - 1, n); t < head; ++t)
        step(t, std::true_type{});
    for (; t < n; ++t)
        step(t, std::false_type{});
    for (; t < n + K - 1; ++t)
        step(t, std::true_type{});
    for (int k = 0; k < K; ++k)
    {
        left[k]->s1 = s1[k][0];
        right[k]->s1 = s1[k][1];
        left[k]->s2 = s2[k][0];
        right[k]->s2 = s2[k][1];
    }
}

void runStereoWave(Band::BankState* const* banks, int count, int sections, float* L, float* R, int n) noexcept
{
    switch (sections)
    {
    case 1: runStereoWave<1>(banks, count, L, R, n); break;
    case 2: runStereoWave<2>(banks, count, L, R, n); break;
    case 3: runStereoWave<3>(banks, count, L, R, n); break;
    case 4: runStereoWave<4>(banks, count, L, R, n); break;
    default: break;
    }
    static_assert(kWaveSections == 4);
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
    for (int done = 0; done < n; done += kControlInterval)
        runBankChunk(bank, L + done, R != nullptr ? R + done : nullptr, std::min(kControlInterval, n - done));
}

void Band::processFused(Band* const* bands, int count, float* L, float* R, int n) noexcept
{
    // Runs of stereo bands with few sections in all go as one wavefront, every other band on its
    // own over the chunk. Each band's output is rounded to float before the next band either way,
    // so the results are those of sample after sample through band after band.
    BankState* run[kWaveSections];
    int runBanks = 0, runSections = 0;
    auto flush = [&] {
        for (int done = 0; done < n && runBanks > 0; done += kControlInterval)
            runStereoWave(run, runBanks, runSections, L + done, R + done, std::min(kControlInterval, n - done));
        runBanks = runSections = 0;
    };
    for (int b = 0; b < count; ++b)
    {
        BankState& bank = bands[b]->banks[bands[b]->activeBank];
        if (bank.count <= 0)
            continue; // passes the audio as it is
        if (R != nullptr && isStereo(bank) && bank.count <= kWaveSections)
        {
            if (runSections + bank.count > kWaveSections)
                flush();
            run[runBanks++] = &bank;
            runSections += bank.count;
            continue;
        }
        flush();
        runBank(bank, L, R, n);
    }
    flush();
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

bool Band::recoverIfNonFinite() noexcept
{
    if (!anyNonFinite(banks[0]) && !anyNonFinite(banks[1]))
        return false;
    reset();
    return true;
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
