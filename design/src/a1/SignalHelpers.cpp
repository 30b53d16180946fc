/*
 * Signal helpers for the design stage. They provide an in-place radix-2 FFT whose twiddle tables
 * are built once per size and direction and shared between threads, cubic Lagrange weights, and
 * the diffuse-field coherence of two capsules by integration over the sphere. They also build
 * fourth-order Butterworth band filters as biquad cascades, which filt applies and mag2 evaluates.
 * Biquads are stored with a0 divided out, the form that filt and mag2 expect.
 */
#include "qv/design/a1/SignalHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace qv::rvb::room::design::a1 {
namespace {

constexpr double kSpeedOfSound = 343.0;

// Bilinear (cookbook) high- or low-pass with alpha = sin(w) / twoQ.
Biquad butterSection(double f, double fs, double twoQ, bool highPass) {
    const double w = 2.0 * M_PI * f / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / twoQ;
    // Every coefficient is divided by a0 = 1 + alpha, so the denominator is 1 + a1 z^-1 + a2 z^-2.
    const double norm = 1.0 + alpha;
    Biquad b;
    if (highPass) {
        b.b0 = (1.0 + cw) / 2.0;
        b.b1 = -(1.0 + cw);
        b.b2 = (1.0 + cw) / 2.0;
    } else {
        b.b0 = (1.0 - cw) / 2.0;
        b.b1 = 1.0 - cw;
        b.b2 = (1.0 - cw) / 2.0;
    }
    b.a1 = -2.0 * cw;
    b.a2 = 1.0 - alpha;
    b.b0 /= norm;
    b.b1 /= norm;
    b.b2 /= norm;
    b.a1 /= norm;
    b.a2 /= norm;
    return b;
}

double capResponse(const Cap& c, const Point& u) {
    // Same pattern formula that solve uses for its taps.
    return c.omni + c.fig8 * (u[0] * c.dir[0] + u[1] * c.dir[1] + u[2] * c.dir[2]);
}

// One twiddle table per transform size and direction, built on first use and kept for the
// process (the design stage uses a handful of sizes).
struct Twiddles {
    std::vector<double> re, im;
};

std::shared_ptr<const Twiddles> twiddles(std::size_t n, bool inverse) {
    // Never destroyed: a design worker may still run while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& tables = *new std::map<std::pair<std::size_t, bool>, std::shared_ptr<const Twiddles>>;
    const std::pair key{n, inverse};
    {
        std::lock_guard lock(mutex);
        // Lookup happens under the lock, but the table is built outside it, so two threads may
        // build the same one.
        if (const auto it = tables.find(key); it != tables.end()) return it->second;
    }
    auto t = std::make_shared<Twiddles>();
    const double sign = inverse ? 1.0 : -1.0;
    const std::size_t halfN = n / 2;
    t->re.resize(halfN);
    t->im.resize(halfN);
    // Holds n/2 entries e^(∓2πik/n), with the minus sign for forward.
    for (std::size_t k = 0; k < halfN; ++k) {
        const double ang = sign * 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n);
        t->re[k] = std::cos(ang);
        t->im[k] = std::sin(ang);
    }
    std::lock_guard lock(mutex);
    // emplace keeps whichever table was inserted first and returns it; both tables hold the same
    // values.
    return tables.emplace(key, std::move(t)).first->second;
}

} // namespace

std::size_t IR2::len() const {
    std::size_t n = 0;
    // Longest channel; 0 when ir is empty.
    for (const auto& v : ir) n = std::max(n, v.size());
    return n;
}

std::uint64_t nextPow2(std::uint64_t n) {
    std::uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void fft(std::vector<std::complex<double>>& x, bool inverse) {
    const std::size_t n = x.size();
    // n must be a power of two; sizes 0 and 1 are left unchanged.
    if (n < 2) return;
    // Bit-reversal permutation: j is i with its bits reversed, stepped by a reversed increment.
    // For n 8, i 1 swaps with 4 and i 3 swaps with 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // One twiddle table for the whole transform, read with a stride per stage: with power-of-two
    // sizes the angle 2 pi (k s) / n rounds exactly as 2 pi k / len. The butterflies spell out
    // the complex product (same operations as std::complex for finite values, without its
    // NaN-recovery branch).
    const std::shared_ptr<const Twiddles> tw = twiddles(n, inverse);
    const double* twRe = tw->re.data();
    const double* twIm = tw->im.data();
    double* d = reinterpret_cast<double*>(x.data());
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        // For n 8 the stages read every 4th entry, then every 2nd, then every entry.
        const std::size_t stride = n / len;
        for (std::size_t j = 0; j < n; j += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const double wr = twRe[k * stride], wi = twIm[k * stride];
                double* a = d + 2 * (j + k);
                double* b = d + 2 * (j + k + half);
                const double tr = wr * b[0] - wi * b[1];
                const double ti = wr * b[1] + wi * b[0];
                const double ur = a[0], ui = a[1];
                a[0] = ur + tr;
                a[1] = ui + ti;
                b[0] = ur - tr;
                b[1] = ui - ti;
            }
        }
    }
    if (inverse) {
        // The inverse divides by n, so a forward then inverse transform returns the input.
        const double scale = 1.0 / static_cast<double>(n);
        for (auto& v : x) v *= scale;
    }
}

// Cubic Lagrange weights for samples at -1, 0, 1, 2, evaluated at x. x 0 gives (0, 1, 0, 0), x 1
// gives (0, 0, 1, 0), and the weights sum to 1 up to rounding.
void lagrange4(double x, double out[4]) {
    out[0] = -x * (x - 1.0) * (x - 2.0) / 6.0;
    out[1] = (x + 1.0) * (x - 1.0) * (x - 2.0) / 2.0;
    out[2] = -(x + 1.0) * x * (x - 2.0) / 2.0;
    out[3] = (x + 1.0) * x * (x - 1.0) / 6.0;
}

std::array<double, 4> lagrange4(double x) {
    std::array<double, 4> w{};
    lagrange4(x, w.data());
    return w;
}

double coherence(const std::vector<Cap>& caps, double f) {
    // Fewer than two capsules give full coherence, and only the first two are used.
    if (caps.size() < 2) return 1.0;
    const Cap& c0 = caps[0];
    const Cap& c1 = caps[1];
    const Point dp{c1.pos[0] - c0.pos[0], c1.pos[1] - c0.pos[1], c1.pos[2] - c0.pos[2]};
    const double kWave = 2.0 * M_PI * f / kSpeedOfSound;
    double cross = 0.0, p0 = 0.0, p1 = 0.0;
    // Midpoint rule over the sphere, 1 degree in polar angle and azimuth.
    for (int i = 0; i < 180; ++i) {
        const double theta = (i + 0.5) * M_PI / 180.0;
        const double st = std::sin(theta), ct = std::cos(theta);
        for (int k = 0; k < 360; ++k) {
            const double phi = (k + 0.5) * 2.0 * M_PI / 360.0;
            const Point u{std::cos(phi) * st, std::sin(phi) * st, ct};
            const double g0 = capResponse(c0, u), g1 = capResponse(c1, u);
            const double phase = kWave * (u[0] * dp[0] + u[1] * dp[1] + u[2] * dp[2]);
            // sin θ weights each cell by its area on the sphere. The real cross term over the two
            // powers is the normalised coherence, computed over 64,800 directions per call.
            cross += g0 * g1 * std::cos(phase) * st;
            p0 += g0 * g0 * st;
            p1 += g1 * g1 * st;
        }
    }
    return cross / std::sqrt(p0 * p1);
}

std::vector<Biquad> bandFilter(double fc, double halfWidthOct, double fs) {
    // 2Q of the two sections of a fourth-order Butterworth edge (Q 0.5412 and 1.3066).
    constexpr double kTwoQA = 1.082392200292394;
    constexpr double kTwoQB = 2.613125929752753;
    // f1 and f2 lie halfWidthOct octaves either side of fc: 1 kHz with 0.5 gives about 707 and
    // 1414 Hz.
    const double f1 = fc * std::pow(2.0, -halfWidthOct);
    const double f2 = fc * std::pow(2.0, halfWidthOct);
    // Two high-pass sections at f1 and two low-pass sections at f2, each pair forming a
    // fourth-order Butterworth edge.
    return {butterSection(f1, fs, kTwoQA, true), butterSection(f1, fs, kTwoQB, true),
            butterSection(f2, fs, kTwoQA, false), butterSection(f2, fs, kTwoQB, false)};
}

std::vector<double> filt(const std::vector<Biquad>& cascade, const std::vector<double>& x) {
    std::vector<double> y = x;
    for (const Biquad& b : cascade) {
        // Transposed direct form II with zero initial state per section. Each section runs over
        // the whole signal before the next one starts.
        double s1 = 0.0, s2 = 0.0;
        for (double& v : y) {
            const double in = v;
            const double out = b.b0 * in + s1;
            s1 = b.b1 * in - b.a1 * out + s2;
            s2 = b.b2 * in - b.a2 * out;
            v = out;
        }
    }
    return y;
}

double mag2(const std::vector<Biquad>& cascade, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);   // z^-1
    const std::complex<double> z2 = z1 * z1;
    double m = 1.0;
    for (const Biquad& b : cascade) {
        const std::complex<double> num = b.b0 + b.b1 * z1 + b.b2 * z2;
        const std::complex<double> den = 1.0 + b.a1 * z1 + b.a2 * z2;
        const std::complex<double> h = num / den;
        // An infinite section response makes the whole squared magnitude infinite at once.
        if (std::isinf(h.real()) || std::isinf(h.imag())) return std::numeric_limits<double>::infinity();
        // norm is |h|², so the product is the cascade's squared magnitude.
        m *= std::norm(h);
    }
    return m;
}

} // namespace qv::rvb::room::design::a1
