// fullFit against the fit written out plainly: every residual from the public section formulas,
// every Jacobian column a full re-evaluation, every cost a fresh evaluation. The library reuses
// what it may; the fits must come out the same to the last bit, iterations included.

#include "DesignCases.h"
#include "att/LmFit.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/LineFit.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::rvb::room::design::att {
namespace {

using detail::kMaxParams;
using detail::ParamVec;
using detail::Residuals;

// Residuals and cost for a line with one low section and `highs` high sections, computed directly
// from the public section formulas. Nothing is cached except each fit point's cosine, so every
// call evaluates every section at every point afresh.
class PlainProblem {
public:
    // `sections_` counts the low section too. The coefficient array in `residuals` holds four, so
    // `highs` can be at most 3.
    PlainProblem(const FitTarget& t, int highs) : t_(t), sections_(1 + highs) {
        for (int i = 0; i < kFitPoints; ++i) cosW_[static_cast<std::size_t>(i)] = std::cos(2.0 * M_PI * fitPoint(i, t.fs) / t.fs);
    }

    // Parameters come in pairs (`logFc`, `rootDb`), one pair per section and low section first,
    // matching the packing in `paramsOf`.
    int params() const { return 2 * sections_; }
    // Decay in dB across the delay at the slowest time `tMax`, with `delay` in samples. For
    // example, delay 1500, fs 48000 and tMax 1.7 give 90000 / 81600 ≈ 1.103 dB.
    double offsetDb() const { return 60.0 * t_.delay / (t_.tMax * t_.fs); }
    // Even slots (log corner) are capped at log(0.45 fs) and odd slots (amount) at sqrt(160) ≈
    // 12.65.
    double upper(int j) const { return j % 2 == 0 ? std::log(0.45 * t_.fs) : std::sqrt(160.0); }

    // Clamps every slot into its box, lower bound log(100) for corners and 0 for amounts. The
    // starting point and every trial step pass through this.
    void project(ParamVec& p) const {
        for (int j = 0; j < params(); ++j) {
            const double lo = j % 2 == 0 ? std::log(100.0) : 0.0;
            p[static_cast<std::size_t>(j)] = std::max(std::min(p[static_cast<std::size_t>(j)], upper(j)), lo);
        }
    }

    void residuals(const ParamVec& p, Residuals& r) const {
        std::array<SectionCoefs, 4> c;
        for (int s = 0; s < sections_; ++s) {
            const auto j = static_cast<std::size_t>(2 * s);
            c[static_cast<std::size_t>(s)] = sectionCoefs({p[j], p[j + 1]}, s == 0, t_.fs);
        }
        for (int i = 0; i < kFitPoints; ++i) {
            const auto k = static_cast<std::size_t>(i);
            double m = sectionMag2Cos(c[0], cosW_[k]);
            for (int s = 1; s < sections_; ++s) m *= sectionMag2Cos(c[static_cast<std::size_t>(s)], cosW_[k]);
            // The decay in dB this point's own T60 gives over the delay.
            const double want = 60.0 * t_.delay / (t_.t60[k] * t_.fs);
            // Relative error of the line's loss: the uniform offset plus the sections' attenuation
            // −10·log10(m). For the flat 1.7 s target, want equals the offset, so the residual is
            // 0 exactly when m is 1.
            r[k] = (offsetDb() - 10.0 * std::log10(m) - want) / want;
        }
    }

    double cost(const ParamVec& p) const {
        Residuals r;
        residuals(p, r);
        double c = 0.0;
        for (double v : r) c += v * v;
        return c;
    }

private:
    FitTarget t_;
    int sections_;
    std::array<double, kFitPoints> cosW_{};
};

// Gauss–Jordan elimination with partial pivoting. `M` and `rhs` are overwritten and the solution
// is left in `rhs`. It returns false on a pivot under 1e-300, and the negated comparison also
// rejects NaN.
bool solve(std::array<ParamVec, kMaxParams>& M, ParamVec& rhs, int n) {
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(M[r][c]) > std::abs(M[piv][c])) piv = r;
        if (!(std::abs(M[piv][c]) >= 1e-300)) return false;
        std::swap(M[piv], M[c]);
        std::swap(rhs[piv], rhs[c]);
        const double inv = 1.0 / M[c][c];
        // Columns before `c` are already zero in this row, so scaling starts at `c`.
        for (int k = c; k < n; ++k) M[c][k] *= inv;
        rhs[c] *= inv;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = M[r][c];
            if (f == 0.0) continue;
            for (int k = c; k < n; ++k) M[r][k] -= f * M[c][k];
            rhs[r] -= f * rhs[c];
        }
    }
    return true;
}

// Levenberg–Marquardt on a forward-difference Jacobian. It counts accepted steps in `iterations`
// and stops after 400.
detail::LmResult plainLm(const PlainProblem& problem, ParamVec start) {
    const int n = problem.params();
    detail::LmResult out;
    out.p = start;
    problem.project(out.p);
    out.cost = problem.cost(out.p);
    double lambda = 1e-3;
    for (int it = 0; it < 400; ++it) {
        Residuals r;
        std::array<Residuals, kMaxParams> J;
        problem.residuals(out.p, r);
        for (int j = 0; j < n; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            // Relative step with a floor of 1e-6 absolute, so a parameter near 0 still gets a
            // usable difference.
            double h = 1e-6 * std::max(std::abs(out.p[jj]), 1.0);
            // Flips the step downwards when stepping up would leave the box, so the perturbed
            // point stays within the upper bound.
            if (out.p[jj] + h > problem.upper(j)) h = -h;
            ParamVec q = out.p;
            q[jj] += h;
            Residuals rq;
            problem.residuals(q, rq);
            // `J` is stored column by column, `J[j]` holding parameter j's derivative at every fit
            // point.
            for (std::size_t i = 0; i < kFitPoints; ++i) J[jj][i] = (rq[i] - r[i]) / h;
        }
        std::array<ParamVec, kMaxParams> A{};
        ParamVec g{};
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                double s = 0.0;
                for (std::size_t i = 0; i < kFitPoints; ++i) s += J[a][i] * J[b][i];
                A[a][b] = s;
            }
            double s = 0.0;
            for (std::size_t i = 0; i < kFitPoints; ++i) s += J[a][i] * r[i];
            g[a] = s;
        }
        bool improved = false;
        ParamVec next{};
        double nextCost = 0.0;
        for (int t = 0; t < 12; ++t) {
            auto M = A;
            ParamVec d{};
            for (int a = 0; a < n; ++a) {
                // Scales the diagonal by (1 + lambda) and adds 1e-12, which keeps a zero column
                // from making the system singular.
                M[a][a] = A[a][a] + lambda * A[a][a] + 1e-12;
                d[a] = -g[a];
            }
            if (solve(M, d, n)) {
                next = out.p;
                for (int a = 0; a < n; ++a) next[a] += d[a];
                problem.project(next);
                nextCost = problem.cost(next);
                // Only a strict decrease is accepted, so an equal cost counts as a failed trial.
                if (nextCost < out.cost) {
                    improved = true;
                    break;
                }
            }
            // Reached both on a rejected step and on a failed solve. Starting from 1e-3, two
            // failures give 1.6e-2. A success breaks out before this line, so lambda is not raised
            // after it.
            lambda *= 4.0;
        }
        // After twelve failed trials the point stays where it was, and `iterations` is the number
        // of steps accepted so far.
        if (!improved) {
            out.iterations = it;
            return out;
        }
        const double gain = out.cost - nextCost;
        out.p = next;
        out.cost = nextCost;
        // Stops when the relative gain falls under 1e-14. The 1e-30 floor keeps a zero cost from
        // demanding a negative gain.
        if (gain < 1e-14 * std::max(nextCost, 1e-30)) {
            out.iterations = it + 1;
            return out;
        }
        // The next iteration starts with less damping, for example 1.6e-2 / 3 ≈ 5.3e-3, never
        // below 1e-12.
        lambda = std::max(lambda / 3.0, 1e-12);
    }
    out.iterations = 400;
    return out;
}

// Bisects the amount of the last section over its full range. It treats a negative residual at
// point 19 as too small an amount. Sixty halvings of 12.65 shrink the interval below double
// resolution.
double plainBisect(const PlainProblem& problem, ParamVec p) {
    const auto last = static_cast<std::size_t>(problem.params() - 1);
    double lo = 0.0, hi = std::sqrt(160.0);
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        p[last] = mid;
        Residuals r;
        problem.residuals(p, r);
        if (r[19] < 0.0) lo = mid;   // the 8 kHz point
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Packs sections in the order `PlainProblem` reads them: low pair first, then each high pair.
ParamVec paramsOf(Section low, std::initializer_list<Section> highs) {
    ParamVec p{low.logFc, low.rootDb};
    std::size_t k = 2;
    for (const Section& s : highs) {
        p[k++] = s.logFc;
        p[k++] = s.rootDb;
    }
    return p;
}

// Builds every starting point for `n` high sections, runs `plainLm` from each, and keeps the one
// with the lowest cost. On equal costs the earlier start wins, and a NaN cost is never taken.
LineFit plainFitAfter(const FitTarget& t, int n, const LineFit& fewer) {
    const PlainProblem problem(t, n);
    LineFit fit;
    fit.offsetDb = problem.offsetDb();
    fit.highCount = n;
    std::vector<double> corners;
    // Keeps only corners at or under the 0.45 fs cap. At 48 kHz that leaves 1000 through 16000; at
    // 2 kHz none are left, so `n == 1` gets no start and the fit is returned unfitted.
    for (double f : {1000.0, 2000.0, 4000.0, 6000.0, 8000.0, 12000.0, 16000.0, 24000.0, 40000.0, 60000.0})
        if (f <= 0.45 * t.fs) corners.push_back(f);
    const Section lowStart{std::log(200.0), 0.1};
    // Slot 2n + 1 is the amount of the last high section, which is set by bisection.
    auto bisected = [&](ParamVec p) {
        p[static_cast<std::size_t>(2 * n + 1)] = plainBisect(problem, p);
        return p;
    };
    std::vector<ParamVec> starts;
    if (n == 1) {
        for (double F : corners) starts.push_back(bisected(paramsOf(lowStart, {{std::log(F), 0.0}})));
    } else if (n == 2) {
        // Warm starts keep the previous fit and add a second cut at a quarter, half, twice or four
        // times the first corner.
        for (double q : {0.25, 0.5, 2.0, 4.0})
            starts.push_back(paramsOf(fewer.low, {fewer.high[0], {fewer.high[0].logFc + std::log(q), 0.5}}));
        // Cold starts pair two corners at least 1.9 times apart: 2000 with 4000 qualifies, 4000
        // with 6000 does not.
        for (double M : corners)
            for (double N : corners)
                if (N > 1.9 * M) starts.push_back(bisected(paramsOf(lowStart, {{std::log(M), 1.0}, {std::log(N), 0.0}})));
    } else {
        // Six warm starts place the third cut at half, the same or twice the corner of either
        // earlier cut.
        for (std::size_t k : {0u, 1u})
            for (double shift : {-std::log(2.0), 0.0, std::log(2.0)})
                starts.push_back(paramsOf(fewer.low, {fewer.high[0], fewer.high[1], {fewer.high[k].logFc + shift, 0.5}}));
        for (double F : corners) {
            const Section full{std::log(F), std::sqrt(160.0)};
            starts.push_back(bisected(paramsOf(lowStart, {full, full, {std::log(F), 0.0}})));
        }
    }
    for (const ParamVec& s : starts) {
        const detail::LmResult res = plainLm(problem, s);
        if (!(res.cost < fit.cost)) continue;
        fit.low = {res.p[0], res.p[1]};
        // All three high slots are copied even when `n < 3`. Slots past n come from the start
        // vector, which the fit never moves.
        for (std::size_t k = 0; k < 3; ++k) fit.high[k] = {res.p[2 + 2 * k], res.p[3 + 2 * k]};
        fit.cost = res.cost;
        fit.iterations = res.iterations;
    }
    return fit;
}

// Comparing bit patterns tells −0.0 from 0.0 and treats identical NaNs as equal, which `EXPECT_EQ`
// on doubles would not.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

void expectSameBits(const LineFit& got, const LineFit& want, const std::string& where) {
    EXPECT_EQ(bits(got.offsetDb), bits(want.offsetDb)) << where;
    const Section* g[] = {&got.low, &got.high[0], &got.high[1], &got.high[2]};
    const Section* w[] = {&want.low, &want.high[0], &want.high[1], &want.high[2]};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(bits(g[s]->logFc), bits(w[s]->logFc)) << where << " section " << s;
        EXPECT_EQ(bits(g[s]->rootDb), bits(w[s]->rootDb)) << where << " section " << s;
    }
    EXPECT_EQ(got.highCount, want.highCount) << where;
    EXPECT_EQ(bits(got.cost), bits(want.cost)) << where;
    EXPECT_EQ(got.iterations, want.iterations) << where;
}

// Fit points take their T60 from `cp::tEff`. `tMax` is the maximum over the seven band centres,
// not over the fit points.
FitTarget targetOf(const cp::CaseDef& c, double fs, double delay) {
    FitTarget t;
    t.fs = fs;
    t.delay = delay;
    for (int i = 0; i < kFitPoints; ++i)
        t.t60[static_cast<std::size_t>(i)] = cp::tEff(fitPoint(i, fs), c.params.decay, c.lowDecay, c.materialOffset);
    for (int j = 0; j < 7; ++j) t.tMax = std::max(t.tMax, cp::tEff(bandCentre(j), c.params.decay, c.lowDecay, c.materialOffset));
    return t;
}

// Every design case's decay target at every host rate, on a short and a long line, each count
// of high cuts grown from the reference's fit with one cut fewer.
TEST(FullFitReference, EveryFitEqualsThePlainFitBitForBit) {
    const auto cases = testing::designCases();
    const double delays[] = {0.011, 0.061};   // seconds
    std::size_t which = 0;
    for (const double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const double seconds : delays) {
            // One case per rate and delay, walking through the table, keeps the run short.
            const testing::NamedCase& nc = cases[which++ % cases.size()];
            // The delay is rounded to whole samples; for example, 0.011 s at 44.1 kHz gives 485.
            const FitTarget t = targetOf(nc.c, fs, std::round(seconds * fs));
            LineFit fewer;
            for (int n = 1; n <= 3; ++n) {
                const LineFit want = plainFitAfter(t, n, fewer);
                const std::string where = nc.name + " " + std::to_string(fs) + " " + std::to_string(t.delay) + " cuts " + std::to_string(n);
                expectSameBits(fullFitAfter(t, n, fewer), want, where);
                // The next count grows from the reference's fit, so the library and the reference
                // start from identical inputs.
                fewer = want;
            }
        }
}

// Targets that drive the search onto its bounds, stall it at once or leave no start at all.
TEST(FullFitReference, EdgeTargetsEqualThePlainFitBitForBit) {
    FitTarget flat;   // frequency-independent: every cut goes to zero
    flat.fs = 48000.0;
    // Delay in samples, about 31 ms at 48 kHz.
    flat.delay = 1500.0;
    flat.tMax = 1.7;
    flat.t60.fill(1.7);
    FitTarget steep = flat;   // a cliff above 2 kHz pushes the amounts towards their upper bound
    for (int i = 0; i < kFitPoints; ++i)
        if (fitPoint(i, 48000.0) > 2000.0) steep.t60[static_cast<std::size_t>(i)] = 0.05;
    // 0.45 × 2000 = 900 Hz, under the lowest corner of 1000.
    FitTarget low = steep;   // 0.45 fs below every candidate corner
    low.fs = 2000.0;
    for (const FitTarget* t : {&flat, &steep, &low}) {
        LineFit fewer;
        for (int n = 1; n <= 3; ++n) {
            const LineFit want = plainFitAfter(*t, n, fewer);
            expectSameBits(fullFitAfter(*t, n, fewer), want, std::to_string(t->fs) + " " + std::to_string(t->t60[23]) + " cuts " + std::to_string(n));
            fewer = want;
        }
    }
}

} // namespace
} // namespace qv::rvb::room::design::att
