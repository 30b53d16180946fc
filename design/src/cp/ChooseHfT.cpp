#include "ChooseHfT.h"
#include "EnergyRecursion.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/ReferenceKernels.h"
#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/att/AirAbsorption.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>

namespace qv::rvb::room::design::cp {
namespace {

constexpr int kCheckBands = 8;           // the octaves 125 Hz..8 kHz, then everything above 11 kHz
constexpr double kSixLn10 = 13.815510557964274;   // energy falls 60 dB in T: tau = T / (6 ln 10)
// Model frequencies run side by side in 128-bit lanes, each exactly as it would alone.
using VD = double __attribute__((vector_size(16)));
constexpr std::size_t kVecLanes = 2;
constexpr std::size_t kVecs = 4;
constexpr std::size_t kLanes = kVecLanes * kVecs;
static_assert(kLanes == detail::kRecursionLanes);

// Fit targets of every line (they differ only in the delay) and the fits per number of high cuts,
// each grown from the fits with one cut fewer as fullFit would grow them.
class LineFits {
public:
    LineFits(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T) {
        att::FitTarget base;
        base.fs = fs;
        for (int i = 0; i < att::kFitPoints; ++i) base.t60[static_cast<std::size_t>(i)] = T(att::fitPoint(i, fs));
        base.tMax = 0.0;
        for (int j = 0; j < 7; ++j) base.tMax = std::max(base.tMax, T(att::bandCentre(j)));
        targets_.assign(delays.size(), base);
        for (std::size_t k = 0; k < delays.size(); ++k) targets_[k].delay = delays[k];
    }

    const std::vector<att::LineFit>& linesT(int m) {
        auto& fits = fits_[static_cast<std::size_t>(m - 1)];
        if (!fits.empty() || targets_.empty()) return fits;
        const std::vector<att::LineFit>* fewer = m > 1 ? &linesT(m - 1) : nullptr;
        fits.resize(targets_.size());
        runSection(static_cast<std::int32_t>(targets_.size()), [&](std::int32_t k) {
            const auto i = static_cast<std::size_t>(k);
            fits[i] = att::fullFitAfter(targets_[i], m, fewer ? (*fewer)[i] : att::LineFit{});
        });
        return fits;
    }

private:
    std::vector<att::FitTarget> targets_;
    std::array<std::vector<att::LineFit>, 3> fits_;
};

// Least-squares decay time of the -5..-35 dB part of an energy curve in 1-ms bins; NaN when
// fewer than three bins fall in it or the curve never falls below -35 dB.
double decayTime(const std::vector<double>& E) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (E.empty()) return nan;
    double N = 0.0, st = 0.0, sy = 0.0, sty = 0.0, stt = 0.0;
    bool fell = false;
    for (std::size_t n = 0; n < E.size(); ++n) {
        const double y = 10.0 * std::log10(std::max(E[n], 1e-300) / E[0]);
        const double t = static_cast<double>(n) * 0.001;
        if (y > -5.0) continue;
        if (y < -35.0) {
            fell = true;
            break;
        }
        if (!(y >= -35.0 && y <= -5.0)) continue;
        N += 1.0;
        st += t;
        sy += y;
        sty += t * y;
        stt += t * t;
    }
    if (N < 3.0 || !fell) return nan;
    const double beta = (N * sty - st * sy) / (N * stt - st * st);
    return -60.0 / beta;
}

struct Grid {
    double fs = 0.0;
    double L = 0.0;              // curve length, s
    std::size_t nMs = 0;         // 1-ms bins of both curves
    double dt = 0.0;             // decimated step, s
    std::size_t nD = 0;          // decimated steps
    std::vector<std::size_t> dd; // decimated delays
};

std::vector<a1::Biquad> bandFilterOf(int b, double fs) {
    if (b < 7) return a1::bandFilter(std::ldexp(125.0, b), 0.5, fs);
    std::vector<a1::Biquad> h = a1::bandFilter(16000.0, 0.5, fs);
    h.resize(2);   // the high-pass half: everything above about 11.3 kHz
    return h;
}

// The decay the target asks for in band b: its energy curve integrated over 1500 log-spaced
// frequencies.
std::vector<double> targetCurve(int b, const std::vector<a1::Biquad>& H, const Grid& g, const DecayTarget& T) {
    const double fc = std::ldexp(125.0, b);
    const double lo = b < 7 ? fc / 16.0 : 2000.0;
    const double hi = b < 7 ? std::min(16.0 * fc, 0.4999 * g.fs) : 0.4999 * g.fs;
    constexpr int n = 1500;
    std::array<double, n> f;
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = lo * std::pow(hi / lo, i / 1499.0);
    // The frequencies' terms, four at a time: each keeps its own running power of c, and the four
    // are added to each bin in frequency order, as one at a time would add them.
    struct Term {
        double wt, c, tail;
    };
    std::vector<Term> terms;
    for (int i = 0; i < n; ++i) {
        const double fi = f[static_cast<std::size_t>(i)];
        const double prev = f[static_cast<std::size_t>(std::max(i - 1, 0))];
        const double next = f[static_cast<std::size_t>(std::min(i + 1, n - 1))];
        const double w = 0.5 * (next - prev) * a1::mag2(H, fi, g.fs);
        if (w < 1e-30) continue;
        const double tau = T(fi) / kSixLn10;
        terms.push_back({w * tau, std::exp(-0.001 / tau), std::exp(-g.L / tau)});
    }
    // Bins in blocks, each term's power carried from block to block: the same operations per bin.
    // The curve ends at the first bin below -35 dB, the last one decayTime reads.
    constexpr std::size_t kBlock = 256;
    std::vector<double> E(g.nMs, 0.0), cn(terms.size(), 1.0);
    for (std::size_t n0 = 0; n0 < g.nMs; n0 += kBlock) {
        const std::size_t n1 = std::min(n0 + kBlock, g.nMs);
        std::size_t i = 0;
        for (; i + 4 <= terms.size(); i += 4) {
            const Term* t = &terms[i];
            double c0 = cn[i], c1 = cn[i + 1], c2 = cn[i + 2], c3 = cn[i + 3];
            for (std::size_t m = n0; m < n1; ++m) {
                double& e = E[m];
                e += t[0].wt * (c0 - t[0].tail);
                e += t[1].wt * (c1 - t[1].tail);
                e += t[2].wt * (c2 - t[2].tail);
                e += t[3].wt * (c3 - t[3].tail);
                c0 *= t[0].c;
                c1 *= t[1].c;
                c2 *= t[2].c;
                c3 *= t[3].c;
            }
            cn[i] = c0;
            cn[i + 1] = c1;
            cn[i + 2] = c2;
            cn[i + 3] = c3;
        }
        for (; i < terms.size(); ++i) {
            double c = cn[i];
            for (std::size_t m = n0; m < n1; ++m) {
                E[m] += terms[i].wt * (c - terms[i].tail);
                c *= terms[i].c;
            }
            cn[i] = c;
        }
        for (std::size_t m = n0; m < n1; ++m)
            if (10.0 * std::log10(std::max(E[m], 1e-300) / E[0]) < -35.0) {
                E.resize(m + 1);
                return E;
            }
    }
    return E;
}

struct ModelPoint {
    double v;                // weight: band filter x frequency step
    std::vector<double> a;   // energy gain per pass and line, / K
};

// The model frequencies of band b: 240 log-spaced, those the band filter passes.
std::vector<ModelPoint> modelPoints(int b, const std::vector<a1::Biquad>& H, const Grid& g, const std::vector<att::LineFit>& lines) {
    const double fc = std::ldexp(125.0, b);
    const double glo = b < 7 ? fc / 8.0 : 4000.0;
    const double ghi = b < 7 ? std::min(8.0 * fc, 0.4999 * g.fs) : 0.4999 * g.fs;
    const double Q = ghi / glo;
    const std::size_t K = g.dd.size();
    std::vector<ModelPoint> pts;
    for (int j = 0; j < 240; ++j) {
        const double gj = glo * std::pow(Q, j / 239.0);
        const double v = glo * (std::pow(Q, (j + 0.5) / 239.0) - std::pow(Q, (j - 0.5) / 239.0)) * a1::mag2(H, gj, g.fs);
        if (v < 1e-30) continue;
        ModelPoint p{v, std::vector<double>(K)};
        for (std::size_t k = 0; k < K; ++k)
            p.a[k] = std::pow(10.0, -att::fittedAttDb(lines[k], gj, g.fs) / 10.0) / static_cast<double>(K);
        pts.push_back(std::move(p));
    }
    return pts;
}

std::vector<std::size_t> binSteps(const Grid& g) {
    std::vector<std::size_t> binStep(g.nMs);
    for (std::size_t n = 0; n < g.nMs; ++n)
        binStep[n] = std::min(static_cast<std::size_t>(std::llround(static_cast<double>(n) * 0.001 / g.dt)), g.nD - 1);
    return binStep;
}

// The network's energy curve in band b with these line fits: per frequency, the energy recursion
// over the decimated delays, its backward sums sampled per bin, weighted by the band filter.
// Frequencies run kLanes at a time, each lane exactly as it would alone, and are added to the
// curve in frequency order. The reference the fast form below is checked against.
std::vector<double> modelCurveExact(const Grid& g, const std::vector<ModelPoint>& pts) {
    const std::size_t K = g.dd.size();
    const double invK = 1.0 / static_cast<double>(K);
    const std::vector<std::size_t> binStep = binSteps(g);

    std::vector<double> E(g.nMs, 0.0);
    std::vector<double> e(g.nD * kLanes), a(K * kLanes);
    std::vector<VD> P((g.nD + 1) * kVecs);
    for (std::size_t p0 = 0; p0 < pts.size(); p0 += kLanes) {
        const std::size_t lanes = std::min(kLanes, pts.size() - p0);
        for (std::size_t k = 0; k < K; ++k)
            for (std::size_t l = 0; l < kLanes; ++l) a[k * kLanes + l] = l < lanes ? pts[p0 + l].a[k] : 0.0;
        // o goes into P and is summed backwards in place below.
        detail::energyRecursion(a, g.dd, g.nD, invK, e.data(), reinterpret_cast<double*>(P.data()));
        for (std::size_t v = 0; v < kVecs; ++v) P[g.nD * kVecs + v] = VD{};
        for (std::size_t s = g.nD; s-- > 0;)
            for (std::size_t v = 0; v < kVecs; ++v) P[s * kVecs + v] += P[(s + 1) * kVecs + v];
        for (std::size_t n = 0; n < g.nMs; ++n) {
            const VD* pn = &P[binStep[n] * kVecs];
            for (std::size_t l = 0; l < lanes; ++l) E[n] += pts[p0 + l].v * pn[l / kVecLanes][l % kVecLanes];
        }
    }
    return E;
}

// Stop a group of frequencies once all that is left of it is below this fraction of its energy so
// far: the curve then loses at most that fraction of its start, 3e-10 of it at -35 dB.
constexpr double kTailEps = 1e-13;

// The same curve from the weighted sum over frequencies of e alone: with C the backward sums of
// that, the backward sum of o from step s is invK sum_k (C[s - dd_k] - C[nD - dd_k]) (indices
// below 0 taken as 0). e runs in float and stops where its tail no longer counts; the decay times
// agree with the exact curve's to 1.4e-8 relative at worst on the design cases.
std::vector<double> modelCurveFast(const Grid& g, const std::vector<ModelPoint>& pts) {
    constexpr std::size_t L = detail::kFloatLanes;
    const std::size_t K = g.dd.size();
    for (const ModelPoint& p : pts) {
        double rho = 0.0;
        for (double ak : p.a) rho += ak;
        if (!(rho < 1.0)) return modelCurveExact(g, pts);   // a growing network: float could overflow
    }
    std::vector<double> w((g.nD + 7) / 8 * 8, 0.0);
    std::vector<float> a(K * L);
    for (std::size_t p0 = 0; p0 < pts.size(); p0 += L) {
        const std::size_t lanes = std::min(L, pts.size() - p0);
        double v[L];
        for (std::size_t l = 0; l < L; ++l) {
            v[l] = l < lanes ? pts[p0 + l].v : 0.0;
            for (std::size_t k = 0; k < K; ++k) a[k * L + l] = l < lanes ? static_cast<float>(pts[p0 + l].a[k]) : 0.0f;
        }
        detail::weightedEnergy(a, v, g.dd, g.nD, kTailEps, w.data());
    }
    std::vector<double> C(g.nD + 1, 0.0);
    for (std::size_t u = g.nD; u-- > 0;) C[u] = C[u + 1] + w[u];
    const double invK = 1.0 / static_cast<double>(K);
    const std::vector<std::size_t> binStep = binSteps(g);
    std::vector<double> E(g.nMs);
    for (std::size_t n = 0; n < g.nMs; ++n) {
        double sum = 0.0;
        for (std::size_t d : g.dd) {
            const std::size_t lo = binStep[n] > d ? binStep[n] - d : 0, hi = g.nD > d ? g.nD - d : 0;
            sum += C[lo] - C[hi];
        }
        E[n] = invK * sum;
    }
    return E;
}

std::vector<double> modelCurve(int b, const std::vector<a1::Biquad>& H, const Grid& g, const std::vector<att::LineFit>& lines, bool exact) {
    const std::vector<ModelPoint> pts = modelPoints(b, H, g, lines);
    return exact ? modelCurveExact(g, pts) : modelCurveFast(g, pts);
}

Grid gridOf(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T) {
    Grid g;
    g.fs = fs;
    const std::int32_t dmax = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    g.L = 1.1 * T(10.0) + dmax / fs + 0.05;
    g.nMs = static_cast<std::size_t>(std::trunc(g.L / 0.001));
    long D = std::lround(fs * 0.0001);
    if (D < 2) D = 1;
    g.dt = static_cast<double>(D) / fs;
    for (std::int32_t d : delays) {
        long q = std::lround(d / static_cast<double>(D));
        g.dd.push_back(static_cast<std::size_t>(q < 2 ? 1 : q));
    }
    g.nD = static_cast<std::size_t>(std::trunc(g.L / g.dt)) + 1;
    return g;
}

} // namespace

namespace detail {

bool bandPasses(int b, double model, double target) {
    const double tol = (b >= 2 && b <= 4) ? 0.05 : 0.1;
    return std::fabs(model / target - 1.0) <= tol;
}

BandDecays bandDecays(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T, int m, bool exact) {
    const Grid g = gridOf(delays, fs, T);
    LineFits fits(delays, fs, T);
    const std::vector<att::LineFit>& lines = fits.linesT(m);
    BandDecays r;
    runSection(kCheckBands, [&](std::int32_t b) {
        const auto i = static_cast<std::size_t>(b);
        const std::vector<a1::Biquad> H = bandFilterOf(b, fs);
        r.target[i] = decayTime(targetCurve(b, H, g, T));
        r.model[i] = decayTime(modelCurve(b, H, g, lines, exact));
    });
    return r;
}

std::int32_t chooseHfTLogged(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T,
                             std::vector<att::LineFit>* linesOut, CheckLog* checks) {
    const Grid g = gridOf(delays, fs, T);
    const bool exact = ReferenceKernels::active();   // read here: the checks may run on other threads
    LineFits fits(delays, fs, T);
    // The target's side of each band check does not depend on the number of cuts.
    std::array<std::optional<double>, kCheckBands> targetT;
    std::array<std::vector<a1::Biquad>, kCheckBands> filters;
    std::mutex checksMutex;

    for (int m = 1; m <= 3; ++m) {
        const std::vector<att::LineFit>& lines = fits.linesT(m);
        // Three cuts are used whatever the checks say, so they are not run.
        // Whether any band fails does not depend on which checks a failure spared.
        std::atomic<bool> failed{false};
        if (m < 3) {
            runSection(kCheckBands, [&](std::int32_t b) {
                if (failed.load(std::memory_order_relaxed)) return;
                const auto i = static_cast<std::size_t>(b);
                if (checks) {
                    std::lock_guard const lock(checksMutex);
                    checks->emplace_back(m, b);
                }
                if (filters[i].empty()) filters[i] = bandFilterOf(b, fs);
                if (!targetT[i]) targetT[i] = decayTime(targetCurve(b, filters[i], g, T));
                if (!bandPasses(b, decayTime(modelCurve(b, filters[i], g, lines, exact)), *targetT[i]))
                    failed.store(true, std::memory_order_relaxed);
            });
        }
        if (!failed || m == 3) {
            if (linesOut) *linesOut = lines;
            return m;
        }
    }
    return 3;
}

} // namespace detail

std::int32_t chooseHfT(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& decayAt,
                       std::vector<att::LineFit>* linesOut) {
    return detail::chooseHfTLogged(delays, fs, decayAt, linesOut, nullptr);
}

} // namespace qv::rvb::room::design::cp
