#include "att/LmFit.h"

#include "qv/design/att/AirAbsorption.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace qv::rvb::room::design::att::detail {
namespace {

constexpr int kMaxIterations = 400;
constexpr int kMaxTries = 12;
constexpr double kMinPivot = 1e-300;

// Two doubles side by side, each lane computed exactly as it would be alone.
using VD = double __attribute__((vector_size(16)));
static_assert(kMaxParams == 8, "a row of the normal equations is four vectors");

VD load(const double* p) {
    VD v;
    std::memcpy(&v, p, sizeof(VD));
    return v;
}

void store(double* p, VD v) { std::memcpy(p, &v, sizeof(VD)); }

// Solves M d = rhs in place by Gauss-Jordan elimination with partial pivoting (the first row
// with the largest pivot magnitude). False when a pivot is too small.
bool solve(std::array<std::array<double, kMaxParams>, kMaxParams>& M, ParamVec& rhs, int n) {
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(M[r][c]) > std::abs(M[piv][c])) piv = r;
        if (!(std::abs(M[piv][c]) >= kMinPivot)) return false;
        if (piv != c) {
            std::swap(M[piv], M[c]);
            std::swap(rhs[piv], rhs[c]);
        }
        const double inv = 1.0 / M[c][c];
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

} // namespace

FitProblem::FitProblem(const FitTarget& target, int highCount)
    : fs_(target.fs), sections_(1 + std::clamp(highCount, 1, 3)) {
    offsetDb_ = 60.0 * target.delay / (target.tMax * target.fs);
    minLogFc_ = std::log(100.0);
    maxLogFc_ = std::log(0.45 * target.fs);
    for (int i = 0; i < kFitPoints; ++i) {
        const auto k = static_cast<std::size_t>(i);
        cosW_[k] = std::cos(2.0 * M_PI * fitPoint(i, fs_) / fs_);
        want_[k] = 60.0 * target.delay / (target.t60[k] * target.fs);
    }
}

void FitProblem::project(ParamVec& p) const {
    for (int j = 0; j < params(); ++j) {
        const auto k = static_cast<std::size_t>(j);
        const double lo = j % 2 == 0 ? minLogFc_ : 0.0;
        p[k] = std::max(std::min(p[k], upperBound(j)), lo);
    }
}

void FitProblem::sectionMags(const ParamVec& p, int s, Mags& m) const {
    const auto k = static_cast<std::size_t>(2 * s);
    magsOf(sectionCoefs({p[k], p[k + 1]}, s == 0, fs_), m);
}

void FitProblem::magsOf(const SectionCoefs& c, Mags& m) const {
    Mags ac;
    allPassOf(c.rho, ac);
    magsFrom(c, ac, m);
}

// sectionMag2Cos written out with its point-independent terms hoisted, the same operations in
// the same order (so bit for bit the same), in loops the compiler vectorises. The clamped
// all-pass term depends on rho alone, so a change of amount reuses it.
void FitProblem::allPassOf(double rho, Mags& ac) const {
    const double rr = rho * rho;
    const double num = rr + 1.0, den = 1.0 + rr, twoRho = 2.0 * rho;
    for (std::size_t i = 0; i < kFitPoints; ++i) {
        const double cw = cosW_[i];
        ac[i] = std::clamp((num * cw - twoRho) / (den - twoRho * cw), -1.0, 1.0);
    }
}

void FitProblem::magsFrom(const SectionCoefs& c, const Mags& ac, Mags& m) const {
    const double base = c.k0 * c.k0 + c.k1 * c.k1, cross = 2.0 * c.k0 * c.k1;
    for (std::size_t i = 0; i < kFitPoints; ++i) m[i] = base + cross * ac[i];
}

void FitProblem::residualsFrom(const SectionMags& mags, Residuals& r) const {
    // Products over the sections first (vectorised, the same order per point), then the log10s.
    Mags m = mags[0];
    for (int s = 1; s < sections_; ++s)
        for (std::size_t i = 0; i < kFitPoints; ++i) m[i] *= mags[static_cast<std::size_t>(s)][i];
    Mags logs;
    residualsOf(m, logs, r);
}

void FitProblem::residualsOf(const Mags& product, Mags& logs, Residuals& r) const {
    // The log10 calls apart, so that the rest of the per-point arithmetic vectorises.
    for (std::size_t i = 0; i < kFitPoints; ++i) logs[i] = std::log10(product[i]);
    for (std::size_t i = 0; i < kFitPoints; ++i) {
        const double a = offsetDb_ - 10.0 * logs[i];
        r[i] = (a - want_[i]) / want_[i];
    }
}

void FitProblem::allMags(const ParamVec& p, SectionMags& mags) const {
    for (int s = 0; s < sections_; ++s) sectionMags(p, s, mags[static_cast<std::size_t>(s)]);
}

void FitProblem::residualsRenewing(const ParamVec& p, int s, SectionMags& mags, Residuals& r) const {
    sectionMags(p, s, mags[static_cast<std::size_t>(s)]);
    residualsFrom(mags, r);
}

void FitProblem::residuals(const ParamVec& p, Residuals& r) const {
    SectionMags mags;
    for (int s = 0; s < sections_; ++s) sectionMags(p, s, mags[static_cast<std::size_t>(s)]);
    residualsFrom(mags, r);
}

double FitProblem::cost(const ParamVec& p) const {
    Residuals r;
    residuals(p, r);
    double c = 0.0;
    for (double v : r) c += v * v;
    return c;
}

void FitProblem::finish(Eval& e) const {
    Mags m = e.mags[0];
    for (int s = 1; s < sections_; ++s)
        for (std::size_t i = 0; i < kFitPoints; ++i) m[i] *= e.mags[static_cast<std::size_t>(s)][i];
    residualsOf(m, e.logs, e.r);
    double c = 0.0;
    for (double v : e.r) c += v * v;
    e.cost = c;
}

void FitProblem::evaluate(const ParamVec& p, Eval& e) const {
    e.p = p;
    for (int s = 0; s < sections_; ++s) {
        const auto k = static_cast<std::size_t>(2 * s), ss = static_cast<std::size_t>(s);
        e.coefs[ss] = sectionCoefs({p[k], p[k + 1]}, s == 0, fs_);
        allPassOf(e.coefs[ss].rho, e.allPass[ss]);
        magsFrom(e.coefs[ss], e.allPass[ss], e.mags[ss]);
    }
    finish(e);
}

void FitProblem::evaluateNear(const ParamVec& p, const Eval& near, Eval& e) const {
    // sectionCoefs is its two halves, each a function of one parameter alone: an unchanged
    // parameter (the same bits, as on a bound) gives the same half.
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    e.p = p;
    for (int s = 0; s < sections_; ++s) {
        const auto k = static_cast<std::size_t>(2 * s), ss = static_cast<std::size_t>(s);
        const bool sameFc = same(p[k], near.p[k]), sameDb = same(p[k + 1], near.p[k + 1]);
        if (sameFc && sameDb) {
            e.coefs[ss] = near.coefs[ss];
            e.allPass[ss] = near.allPass[ss];
            e.mags[ss] = near.mags[ss];
            continue;
        }
        SectionCoefs c;
        if (sameDb) {
            c.k0 = near.coefs[ss].k0;
            c.k1 = near.coefs[ss].k1;
        } else {
            setSectionAmount(c, p[k + 1], s == 0);
        }
        if (sameFc) {
            c.rho = near.coefs[ss].rho;
            e.allPass[ss] = near.allPass[ss];
        } else {
            c.rho = sectionRho(p[k], fs_);
            allPassOf(c.rho, e.allPass[ss]);
        }
        e.coefs[ss] = c;
        magsFrom(c, e.allPass[ss], e.mags[ss]);
    }
    finish(e);
}

void FitProblem::jacobian(const ParamVec& p, Residuals& r, std::array<Residuals, kMaxParams>& J) const {
    Eval e;
    evaluate(p, e);
    r = e.r;
    jacobianAt(e, J);
}

void FitProblem::jacobianAt(const Eval& e, std::array<Residuals, kMaxParams>& J) const {
    // The products before each section, in the order the full product takes them.
    std::array<Mags, kMaxSections> before;
    for (int s = 1; s < sections_; ++s) {
        const auto ss = static_cast<std::size_t>(s);
        if (s == 1)
            before[ss] = e.mags[0];
        else
            for (std::size_t i = 0; i < kFitPoints; ++i) before[ss][i] = before[ss - 1][i] * e.mags[ss - 1][i];
    }
    Mags base = e.mags[0];
    for (int s = 1; s < sections_; ++s)
        for (std::size_t i = 0; i < kFitPoints; ++i) base[i] *= e.mags[static_cast<std::size_t>(s)][i];
    const ParamVec& p = e.p;
    for (int j = 0; j < params(); ++j) {
        const auto jj = static_cast<std::size_t>(j);
        double h = 1e-6 * std::max(std::abs(p[jj]), 1.0);
        if (p[jj] + h > upperBound(j)) h = -h;
        const auto s = static_cast<std::size_t>(j / 2);
        // A step in the corner changes only rho, one in the amount only k0 and k1.
        SectionCoefs c = e.coefs[s];
        Mags m;
        if (j % 2 == 0) {
            c.rho = sectionRho(p[jj] + h, fs_);
            magsOf(c, m);
        } else {
            setSectionAmount(c, p[jj] + h, s == 0);
            magsFrom(c, e.allPass[s], m);
        }
        if (s > 0)
            for (std::size_t i = 0; i < kFitPoints; ++i) m[i] = before[s][i] * m[i];
        for (auto t = s + 1; t < static_cast<std::size_t>(sections_); ++t)
            for (std::size_t i = 0; i < kFitPoints; ++i) m[i] *= e.mags[t][i];
        // A point whose product did not move keeps its log10.
        Mags logs;
        for (std::size_t i = 0; i < kFitPoints; ++i)
            logs[i] = std::bit_cast<std::uint64_t>(m[i]) == std::bit_cast<std::uint64_t>(base[i]) ? e.logs[i] : std::log10(m[i]);
        for (std::size_t i = 0; i < kFitPoints; ++i) {
            const double a = offsetDb_ - 10.0 * logs[i];
            const double rq = (a - want_[i]) / want_[i];
            J[jj][i] = (rq - e.r[i]) / h;
        }
    }
}

LmResult lm(const FitProblem& problem, ParamVec start) {
    const int n = problem.params();
    LmResult out;
    problem.project(start);
    // The evaluation at the current point and one for the tries; an accepted try swaps them.
    FitProblem::Eval evals[2];
    FitProblem::Eval* cur = &evals[0];
    FitProblem::Eval* cand = &evals[1];
    problem.evaluate(start, *cur);
    out.p = cur->p;
    out.cost = cur->cost;
    double lambda = 1e-3;
    std::array<Residuals, kMaxParams> J;
    for (int it = 0; it < kMaxIterations; ++it) {
        problem.jacobianAt(*cur, J);
        const Residuals& r = cur->r;
        ParamVec g{};
        // The normal equations with J transposed: a row of A is a vector of independent sums
        // (each over the points in order, as written out one by one), kept in registers.
        std::array<ParamVec, kFitPoints> Jt{};
        for (int a = 0; a < n; ++a)
            for (std::size_t i = 0; i < kFitPoints; ++i) Jt[i][static_cast<std::size_t>(a)] = J[static_cast<std::size_t>(a)][i];
        std::array<ParamVec, kMaxParams> A{};
        for (int a = 0; a <= n; ++a) {   // a == n: the gradient, J times r
            const auto aa = static_cast<std::size_t>(a);
            VD s0 = {}, s1 = {}, s2 = {}, s3 = {};
            for (std::size_t i = 0; i < kFitPoints; ++i) {
                const double ja = a < n ? Jt[i][aa] : r[i];
                const VD jv = {ja, ja};
                s0 += load(&Jt[i][0]) * jv;
                s1 += load(&Jt[i][2]) * jv;
                s2 += load(&Jt[i][4]) * jv;
                s3 += load(&Jt[i][6]) * jv;
            }
            ParamVec& row = a < n ? A[aa] : g;
            store(&row[0], s0);
            store(&row[2], s1);
            store(&row[4], s2);
            store(&row[6], s3);
        }
        bool improved = false;
        for (int t = 0; t < kMaxTries; ++t) {
            auto M = A;
            ParamVec d{};
            for (int a = 0; a < n; ++a) {
                M[a][a] = A[a][a] + lambda * A[a][a] + 1e-12;
                d[a] = -g[a];
            }
            if (solve(M, d, n)) {
                ParamVec next = cur->p;
                for (int a = 0; a < n; ++a) next[a] += d[a];
                problem.project(next);
                problem.evaluateNear(next, *cur, *cand);
                if (cand->cost < cur->cost) {
                    improved = true;
                    break;
                }
            }
            lambda *= 4.0;
        }
        if (!improved) {
            out.iterations = it;
            return out;
        }
        const double gain = cur->cost - cand->cost;
        std::swap(cur, cand);
        out.p = cur->p;
        out.cost = cur->cost;
        if (gain < 1e-14 * std::max(cur->cost, 1e-30)) {
            out.iterations = it + 1;
            return out;
        }
        lambda = std::max(lambda / 3.0, 1e-12);
    }
    out.iterations = kMaxIterations;
    return out;
}

} // namespace qv::rvb::room::design::att::detail
