/*
 * Computes cascades of second-order sections for one equaliser band and evaluates their complex
 * response. designBand clamps the band's frequency, gain, shape, Q and slope, then dispatches on
 * the band type to a bell, shelf, high-pass, low-pass, notch, band-pass or tilt designer. Each
 * designer writes its sections and a count into BandCoeffs. Sections are stored with a0 divided
 * out, as b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2, which is the form bandResponse
 * multiplies out. designBandPassComposed relies on bandResponse to rescale its own centre gain.
 */
#include "qv/engine/DesignBand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kButterworthQ = 0.7071067811865476; // 1 / sqrt(2): a maximally flat corner
constexpr double kMinFreqHz = 10.0;
constexpr double kMaxFreqRatio = 0.475; // keeps every corner clear of Nyquist

SectionCoeffs identitySection() noexcept { return SectionCoeffs{}; }

// A shape of 0.5 (within 1e-6) selects the matched shelf; any other shape selects the cookbook
// shelf, with a slope from slopeForShape.
bool neutralShape(double shape) noexcept { return std::abs(shape - 0.5) < 1e-6; }

// Shelf slope S of the cookbook shelf: 0.3 at shape 0, 1 at 0.5, 4 at 1.
double slopeForShape(double shape) noexcept
{
    // Both pieces meet at 1.0 for shape 0.5; shape 0.75 gives 6 × 0.25 + 1 = 2.5.
    return shape <= 0.5 ? 1.4 * shape + 0.3 : 6.0 * (shape - 0.5) + 1.0;
}

// Cookbook shelf with amplitude A (the square root of the linear gain) and slope S. S is held
// below the value where the shelf starts to overshoot (alpha's root would turn negative).
SectionCoeffs cookbookShelf(double w, double A, double S, bool lowShelf) noexcept
{
    // Since t = A + 1/A is at least 2, the root t(1/S - 1) + 2 stays positive only for S below
    // 1/(1 - 2/t), and the cap holds S at 98 % of that. With A = 4, t = 4.25 and the cap is about
    // 1.85, so a slope of 4 is cut down. At A = 1 the factor is zero and no cap applies.
    double const t = A + 1.0 / A;
    if (1.0 - 2.0 / t > 0.0)
        S = std::min(S, 0.98 / (1.0 - 2.0 / t));
    double const alpha = std::sin(w) / 2.0 * std::sqrt(t * (1.0 / S - 1.0) + 2.0);
    double const k = 2.0 * std::sqrt(A) * alpha;
    double const c = std::cos(w);
    SectionCoeffs s;
    // The high shelf is the low shelf with cos w negated and with b1 and a1 negated; each branch
    // divides by its own a0.
    if (lowShelf)
    {
        double const a0 = (A + 1.0) + (A - 1.0) * c + k;
        s.b0 = A * ((A + 1.0) - (A - 1.0) * c + k) / a0;
        s.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        s.b2 = A * ((A + 1.0) - (A - 1.0) * c - k) / a0;
        s.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        s.a2 = ((A + 1.0) + (A - 1.0) * c - k) / a0;
    }
    else
    {
        double const a0 = (A + 1.0) - (A - 1.0) * c + k;
        s.b0 = A * ((A + 1.0) + (A - 1.0) * c + k) / a0;
        s.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        s.b2 = A * ((A + 1.0) + (A - 1.0) * c - k) / a0;
        s.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        s.a2 = ((A + 1.0) - (A - 1.0) * c - k) / a0;
    }
    return s;
}

// Single bell whose magnitude matches the analog prototype at DC, at the centre and at
// Nyquist, so it keeps its shape close to Nyquist where a bilinear bell is cramped.
SectionCoeffs matchedBell(double w, double gainDb, double q) noexcept
{
    double const G = std::pow(10.0, gainDb / 20.0);
    // G is the centre gain as a linear factor, and ζ = 1/(2q√G) is the damping of the analog
    // poles. The poles are mapped to the z-plane by exponentials, so a2 = e^(-2ζw). Above ζ = 1
    // the poles are real and cosh replaces cos.
    double const zeta = 1.0 / (2.0 * q * std::sqrt(G));
    double const osc = zeta <= 1.0 ? std::cos(std::sqrt(1.0 - zeta * zeta) * w)
                                   : std::cosh(std::sqrt(zeta * zeta - 1.0) * w);
    SectionCoeffs s;
    s.a1 = -2.0 * std::exp(-zeta * w) * osc;
    s.a2 = std::exp(-2.0 * zeta * w);

    double const sh = std::sin(w / 2.0);
    double const s2 = sh * sh;
    // A0 and A1 are the denominator's squared magnitude at DC and at Nyquist. R1 is G² times its
    // squared magnitude at the centre, with s2 = sin²(w/2). The resulting taps give a numerator of
    // √A0 at DC, matching the denominator for unity gain there, and √B1 at Nyquist.
    double const A0 = (1.0 + s.a1 + s.a2) * (1.0 + s.a1 + s.a2);
    double const A1 = (1.0 - s.a1 + s.a2) * (1.0 - s.a1 + s.a2);
    double const A2 = -4.0 * s.a2;
    double const G2 = G * G;
    double const R1 = G2 * (A0 * (1.0 - s2) + A1 * s2 + 4.0 * s2 * (1.0 - s2) * A2);
    double const R2 = G2 * (A1 - A0 + 4.0 * (1.0 - 2.0 * s2) * A2);
    double const B2 = (R1 - s2 * R2 - A0) / (4.0 * s2 * s2);
    double const B1 = A0 + R2 + 4.0 * (2.0 * s2 - 1.0) * B2;
    double const W = (std::sqrt(A0) + std::sqrt(B1)) / 2.0;
    s.b0 = (W + std::sqrt(W * W + B2)) / 2.0;
    s.b1 = (std::sqrt(A0) - std::sqrt(B1)) / 2.0;
    s.b2 = -B2 / (4.0 * s.b0);
    return s;
}

// Bilinear map (s = (1 - 1/z) / (1 + 1/z)) of s^2 + m s + n, returned as its three
// z-polynomial coefficients before normalisation.
struct Quadratic
{
    double c0, c1, c2;
};

Quadratic bilinearQuadratic(std::complex<double> root) noexcept
{
    double const n = std::norm(root); // infinite for an infinite root
    double const m = -2.0 * root.real();
    // For a root r, (s - r)(s - conj r) = s² - 2 Re(r) s + |r|², so one call covers a root and its
    // conjugate. For example, r = -1 gives {4, 0, 0}.
    return {1.0 + m + n, 2.0 * (n - 1.0), 1.0 - m + n};
}

void butterworthCascade(double freqHz, double slopeDb, double q, double fs, bool highPass,
                        BandCoeffs& out) noexcept
{
    // Order 2..16: 12 to 96 dB per octave in steps of 6 dB.
    int const order = static_cast<int>(std::lround(std::clamp(slopeDb, 12.0, 96.0) / 6.0));
    double const w = 2.0 * kPi * freqHz / fs;

    std::array<double, 8> qs{};
    int const pairs = order / 2;
    for (int k = 0; k < pairs; ++k)
    {
        // These are the Butterworth pole angles. Order 4 gives π/8 and 3π/8, so Q = 1/(2 cos
        // angle) is about 0.541 and 1.307. Order 5 gives π/5 and 2π/5, so Q is 0.618 and 1.618,
        // with the real pole built separately.
        double const angle = order % 2 == 0 ? (2.0 * k + 1.0) * kPi / (2.0 * order)
                                            : (k + 1.0) * kPi / order;
        qs[k] = 1.0 / (2.0 * std::cos(angle));
    }
    if (pairs > 0)
    {
        // The resonance control acts on the sharpest section only (the first on a tie).
        int sharpest = 0;
        for (int k = 1; k < pairs; ++k)
            if (qs[k] > qs[sharpest])
                sharpest = k;
        // At q = 1/√2 the factor is 1 and the cascade stays pure Butterworth; q = 1.414 doubles
        // the sharpest section's Q.
        qs[sharpest] *= q / kButterworthQ;
    }

    int count = 0;
    if (order % 2 != 0)
    {
        // The leftover pole of an odd order becomes a first-order bilinear section, with the
        // corner prewarped by tan, placed first in the cascade.
        double const K = std::tan(kPi * freqHz / fs);
        SectionCoeffs s;
        s.b0 = highPass ? 1.0 / (1.0 + K) : K / (1.0 + K);
        s.b1 = highPass ? -1.0 / (1.0 + K) : K / (1.0 + K);
        s.b2 = 0.0;
        s.a1 = (K - 1.0) / (1.0 + K);
        s.a2 = 0.0;
        out.sections[count++] = s;
    }
    double const c = std::cos(w);
    for (int k = 0; k < pairs; ++k)
    {
        // Each pair becomes a cookbook high-pass or low-pass biquad at the same corner with its
        // own Q. The total count is order / 2, plus one for odd orders.
        double const alpha = std::sin(w) / (2.0 * qs[k]);
        double const a0 = 1.0 + alpha;
        SectionCoeffs s;
        if (highPass)
        {
            s.b0 = (1.0 + c) / 2.0 / a0;
            s.b1 = -(1.0 + c) / a0;
        }
        else
        {
            s.b0 = (1.0 - c) / 2.0 / a0;
            s.b1 = (1.0 - c) / a0;
        }
        s.b2 = s.b0;
        s.a1 = -2.0 * c / a0;
        s.a2 = (1.0 - alpha) / a0;
        out.sections[count++] = s;
    }
    out.count = count;
}

double clampEdge(double f, double fs) noexcept
{
    // These are the same bounds designBand applies to a band's frequency; at 48 kHz the ceiling is
    // 22 800 Hz.
    return f < kMinFreqHz ? kMinFreqHz : std::min(f, kMaxFreqRatio * fs);
}

} // namespace

int bellOrderForSlope(double slopeDb) noexcept
{
    // A slope at or below the first step takes the first order, and one at or above the last step
    // takes the last. Between two steps the nearer step wins, and the exact midpoint goes to the
    // higher order.
    if (slopeDb <= kSteps.front())
        return kOrders.front();
    if (slopeDb >= kSteps.back())
        return kOrders.back();
    for (std::size_t i = 0; i + 1 < kSteps.size(); ++i)
    {
        double const lo = kSteps[i];
        double const hi = kSteps[i + 1];
        if (slopeDb > lo && slopeDb <= hi)
            return slopeDb >= (lo + hi) / 2.0 ? kOrders[i + 1] : kOrders[i];
    }
    return kOrders.front(); // NaN
}

namespace detail {

void matchedShelfCore(double x, double linearGain, bool lowShelf, SectionCoeffs& out) noexcept
{
    // A near-unity gain must skip the solve: W, R1 and R2 would all be 1, V1 and V2 zero, and Bv
    // would divide zero by zero.
    if (std::abs(1.0 - linearGain) < 1e-6)
    {
        out = identitySection();
        return;
    }
    // Two matching points below Nyquist, placed where the analog shelf's magnitude is
    // most characteristic for this corner.
    double const c1 = x / std::sqrt(1.543 * x * x + 0.16);
    double const sin1 = std::sin(kPi / 2.0 * c1);
    double const p1 = sin1 * sin1;
    double const c2 = x / std::sqrt(3.806 * x * x + 0.947);
    double const sin2 = std::sin(kPi / 2.0 * c2);
    double const p2 = sin2 * sin2;

    // A low shelf is solved as a high shelf of the reciprocal gain, then its numerator is scaled
    // by linearGain. This works because a low shelf of gain L equals L times a high shelf of gain
    // 1/L.
    double const g = lowShelf ? 1.0 / linearGain : linearGain;
    double const ig = 1.0 / g;
    double const x4 = x * x * x * x;
    double const c14 = c1 * c1 * c1 * c1;
    double const c24 = c2 * c2 * c2 * c2;

    // R1 and R2 are the same ratio evaluated at the matching points c1 and c2; setting c = 1 gives
    // W, the value at Nyquist.
    double const W = (x4 + g) / (x4 + ig);
    double const R1 = (c14 * g + x4) / (c14 * ig + x4);
    double const R2 = (c24 * g + x4) / (c24 * ig + x4);

    double const V1 = (1.0 - p1) * (R1 - 1.0);
    double const V2 = (1.0 - p2) * (R2 - 1.0);
    double const C1 = p1 * p1 * (W - R1);
    double const C2 = p2 * p2 * (W - R2);

    // Bv and v solve the two linear conditions set by the matching points; r, rb, Cd and En then
    // build the pole and zero polynomials from them.
    double const Bv = (C2 * V1 - C1 * V2) / (V2 * p2 * C1 - p1 * V1 * C2);
    double const v = (V1 + p1 * V1 * Bv) / C1;

    double const r = (Bv - v) / 4.0;
    double const rb = (Bv - W * v) / 4.0;
    double const Cd = (std::sqrt(v) + 1.0) / 2.0;
    double const En = (std::sqrt(W * v) + 1.0) / 2.0;

    double const D = 2.0 / (Cd + std::sqrt(Cd * Cd + r));
    out.a1 = (1.0 - Cd) * D;
    out.a2 = -(r / 4.0) * D * D;

    double const F = (En + std::sqrt(En * En + rb)) / 2.0;
    // N carries D into the numerator so that zeros and poles share one normalisation.
    double const N = lowShelf ? D * linearGain : D;
    out.b0 = F * N;
    out.b1 = (1.0 - En) * N;
    out.b2 = -(rb / 4.0) * N / F;
}

} // namespace detail

void designBellCascade(double freqHz, double gainDb, double q, int order, double fs,
                       BandCoeffs& out) noexcept
{
    // A gain within 1e-6 dB of zero returns an empty cascade, which bandResponse treats as unity.
    if (std::abs(gainDb) < 1e-6)
    {
        out.count = 0;
        return;
    }
    int const n = std::clamp(order, 1, BandCoeffs::kMaxSections);
    double const G = std::pow(10.0, gainDb / 20.0);
    // Zeros on radius h and poles on 1/h give each prototype order h² at the centre, so n orders
    // reach h^(2n) = G. For example, 12 dB with n = 2 puts 6 dB on each order.
    double const h = std::pow(G, 1.0 / (2.0 * n));

    // Band edges of the analog bell, prewarped.
    double const l = 1.0 / (2.0 * q);
    double const o = std::sqrt(l * l + 1.0);
    // l and o place the edges so that fu · fl = f² and fu - fl = f / q. For q = 1 at 1 kHz that
    // gives about 618 Hz and 1618 Hz, before clamping to 0.497 fs and 10 Hz.
    double const fu = std::min((l + o) * freqHz, 0.497 * fs);
    double const fl = std::max((o - l) * freqHz, kMinFreqHz);
    double const tu = std::tan(kPi * fu / fs);
    double const tl = std::tan(kPi * fl / fs);
    double const B = tu - tl;
    // After prewarping, B is the bandwidth and W2 the squared centre of the band in the bilinear
    // domain.
    double const W2 = tu * tl;

    // Low-pass prototype poles on a circle of radius 1/h (zeros on radius h), moved to the
    // band by the low-pass to band-pass transform s -> (s^2 + W2) / (B s).
    int count = 0;
    for (int k = 1; k <= n / 2; ++k)
    {
        // The prototype angles lie in the left half plane; no separate step is needed for each
        // conjugate, since bilinearQuadratic builds every root together with its conjugate.
        double const theta = (2.0 * k - 1.0) * kPi / (2.0 * n) + kPi / 2.0;
        std::complex<double> const unit(std::cos(theta), std::sin(theta));
        std::complex<double> const pz = h * unit;
        std::complex<double> const pp = (1.0 / h) * unit;
        std::complex<double> const dz = std::sqrt((B * pz) * (B * pz) - 4.0 * W2);
        std::complex<double> const dp = std::sqrt((B * pp) * (B * pp) - 4.0 * W2);
        // Each prototype root p splits into two band-pass roots, (B p ± √(B²p² - 4 W2)) / 2, the
        // solutions of s² - B p s + W2 = 0, so each k adds two sections.
        for (double const sign : {1.0, -1.0})
        {
            Quadratic const z = bilinearQuadratic((B * pz + sign * dz) / 2.0);
            Quadratic const p = bilinearQuadratic((B * pp + sign * dp) / 2.0);
            double const d = p.c0;
            SectionCoeffs& s = out.sections[count++];
            s.b0 = z.c0 / d;
            s.b1 = z.c1 / d;
            s.b2 = z.c2 / d;
            s.a1 = p.c1 / d;
            s.a2 = p.c2 / d;
        }
    }
    if (n % 2 != 0)
    {
        // The real prototype pole becomes one band-pass section of its own.
        double const d = 1.0 + B / h + W2;
        SectionCoeffs& s = out.sections[count++];
        s.b0 = (1.0 + h * B + W2) / d;
        s.b1 = 2.0 * (W2 - 1.0) / d;
        s.b2 = (1.0 - h * B + W2) / d;
        s.a1 = s.b1;
        s.a2 = (1.0 - B / h + W2) / d;
    }
    out.count = count;
}

void designHighPassCascade(double freqHz, double slopeDb, double q, double fs,
                           BandCoeffs& out) noexcept
{
    butterworthCascade(freqHz, slopeDb, q, fs, true, out);
}

void designLowPassCascade(double freqHz, double slopeDb, double q, double fs,
                          BandCoeffs& out) noexcept
{
    butterworthCascade(freqHz, slopeDb, q, fs, false, out);
}

void designBandPassComposed(double freqHz, double q, double slopeDb, double fs,
                            BandCoeffs& out) noexcept
{
    // The edges sit 1/(2q) octaves either side of the centre: q = 1 at 1 kHz gives about 707 Hz
    // and 1414 Hz, each clamped by clampEdge.
    double const halfWidthOct = 1.0 / (2.0 * q);
    double const fl = clampEdge(freqHz * std::pow(2.0, -halfWidthOct), fs);
    double const fh = clampEdge(freqHz * std::pow(2.0, halfWidthOct), fs);

    BandCoeffs hp;
    BandCoeffs lp;
    // Both skirts use the Butterworth Q, so q sets only the width. The high-pass sections come
    // first, then the low-pass ones.
    designHighPassCascade(fl, slopeDb, kButterworthQ, fs, hp);
    designLowPassCascade(fh, slopeDb, kButterworthQ, fs, lp);
    int count = 0;
    for (int i = 0; i < hp.count; ++i)
        out.sections[count++] = hp.sections[i];
    for (int i = 0; i < lp.count; ++i)
        out.sections[count++] = lp.sections[i];
    out.count = count;

    // Two overlapping skirts lose level at the centre; bring the centre back to 0 dB.
    if (count > 0)
    {
        // Scaling one section's numerator scales the whole product, so dividing the first
        // section's b terms by |H(f)| brings the centre to 0 dB. A magnitude at or below 1e-12 is
        // left alone.
        double const m = std::abs(bandResponse(out, freqHz, fs));
        if (m > 1e-12)
        {
            out.sections[0].b0 /= m;
            out.sections[0].b1 /= m;
            out.sections[0].b2 /= m;
        }
    }
}

void designTiltShelf(double freqHz, double gainDb, double shape, double fs,
                     BandCoeffs& out) noexcept
{
    // Each shelf carries half the gain in opposite directions: 6 dB cuts the low end by 3 dB and
    // lifts the high end by 3 dB, a 6 dB tilt in all. The result is always two sections.
    if (neutralShape(shape))
    {
        double const x = 2.0 * freqHz / fs;
        detail::matchedShelfCore(x, std::pow(10.0, -gainDb / 40.0), true, out.sections[0]);
        detail::matchedShelfCore(x, std::pow(10.0, gainDb / 40.0), false, out.sections[1]);
    }
    else
    {
        double const w = 2.0 * kPi * freqHz / fs;
        double const S = slopeForShape(shape);
        out.sections[0] = cookbookShelf(w, std::pow(10.0, -gainDb / 80.0), S, true);
        out.sections[1] = cookbookShelf(w, std::pow(10.0, gainDb / 80.0), S, false);
    }
    out.count = 2;
}

void designBand(BandState const& band, double fs, double gainScale, BandCoeffs& out) noexcept
{
    // The frequency is clamped to 10 Hz..0.475 fs. The gain is clamped to ±30 dB before gainScale
    // (itself held to 0..2) multiplies it, so the gain can reach ±60 dB.
    double const f = band.freqHz < kMinFreqHz ? kMinFreqHz : std::min(band.freqHz, kMaxFreqRatio * fs);
    double const g = std::clamp(band.gainDb, -30.0, 30.0) * std::clamp(gainScale, 0.0, 2.0);
    double const shape = std::clamp(band.shape, 0.0, 1.0);
    double const q = std::clamp(band.q, 0.025, 40.0);
    double const slope = std::clamp(band.slopeDb, 12.0, 96.0);
    double const w = 2.0 * kPi * f / fs;

    // Type codes are 0 bell, 1 low shelf, 2 high shelf, 3 high-pass, 4 low-pass, 5 notch, 6
    // band-pass and 7 tilt. Any other code returns and leaves out as it was.
    switch (band.type)
    {
    case 0: {
        // The bell's order comes from the slope control: order 1 uses the single matched bell, and
        // higher orders use the band-transformed cascade.
        int const order = bellOrderForSlope(slope);
        if (order == 1)
        {
            out.sections[0] = matchedBell(w, g, q);
            out.count = 1;
        }
        else
        {
            designBellCascade(f, g, q, order, fs, out);
        }
        return;
    }
    case 1:
    case 2: {
        bool const low = band.type == 1;
        if (neutralShape(shape))
            detail::matchedShelfCore(2.0 * f / fs, std::pow(10.0, g / 20.0), low, out.sections[0]);
        else
            out.sections[0] = cookbookShelf(w, std::pow(10.0, g / 40.0), slopeForShape(shape), low);
        out.count = 1;
        return;
    }
    case 3:
        designHighPassCascade(f, slope, q, fs, out);
        return;
    case 4:
        designLowPassCascade(f, slope, q, fs, out);
        return;
    case 5: {
        // Notch: the zeros lie on the unit circle at w, so the centre is removed while DC and
        // Nyquist keep unity gain. Gain and shape play no part.
        double const alpha = std::sin(w) / (2.0 * q);
        SectionCoeffs& s = out.sections[0];
        s.b0 = 1.0 / (1.0 + alpha);
        s.b2 = s.b0;
        s.b1 = -2.0 * std::cos(w) / (1.0 + alpha);
        s.a1 = s.b1;
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
        out.count = 1;
        return;
    }
    case 6:
        designBandPassComposed(f, q, slope, fs, out);
        return;
    case 7:
        designTiltShelf(f, g, shape, fs, out);
        return;
    default:
        return;
    }
}

std::complex<double> bandResponse(BandCoeffs const& coeffs, double freqHz, double fs) noexcept
{
    std::complex<double> h(1.0, 0.0);
    // The count is capped at kMaxSections, and a zero or negative count gives a unity response.
    int const count = std::min<int>(coeffs.count, BandCoeffs::kMaxSections);
    if (count < 1)
        return h;
    double const w = 2.0 * kPi * freqHz / fs;
    // z1 is z^-1 on the unit circle. Each section's numerator over its denominator, with the a
    // terms added as stored, is multiplied into h.
    std::complex<double> const z1 = std::polar(1.0, -w); // z^-1
    std::complex<double> const z2 = z1 * z1;
    for (int i = 0; i < count; ++i)
    {
        SectionCoeffs const& s = coeffs.sections[i];
        std::complex<double> const num = s.b0 + s.b1 * z1 + s.b2 * z2;
        std::complex<double> const den = 1.0 + s.a1 * z1 + s.a2 * z2;
        h *= num / den;
    }
    return h;
}

} // namespace qv
