#include "att/LmFit.h"

#include "qv/rvb/room/design/att/AirAbsorption.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::att::detail {
namespace {

constexpr int kMaxIterations = 400;
constexpr int kMaxTries = 12;
constexpr double kMinPivot = 1e-300;

// Solves M d = rhs in place by Gauss-Jordan elimination with partial pivoting (the first row
// with the largest pivot magnitude). False when a pivot is too small.
bool solve(std::array<std::array<double, kMaxParams>, kMaxParams>& M, ParamVec& rhs, int n) {
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(M[r][c]) > std::abs(M[piv][c])) piv = r;
        if (!(std::abs(M[piv][c]) >= kMinPivot)) return false;
        std::swap(M[piv], M[c]);
        std::swap(rhs[piv], rhs[c]);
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
    // sectionMag2Cos written out with its point-independent terms hoisted, the same operations in
    // the same order (so bit for bit the same), in a loop the compiler vectorises.
    const double rr = c.rho * c.rho;
    const double num = rr + 1.0, den = 1.0 + rr, twoRho = 2.0 * c.rho;
    const double base = c.k0 * c.k0 + c.k1 * c.k1, cross = 2.0 * c.k0 * c.k1;
    for (std::size_t i = 0; i < kFitPoints; ++i) {
        const double cw = cosW_[i];
        const double ac = std::clamp((num * cw - twoRho) / (den - twoRho * cw), -1.0, 1.0);
        m[i] = base + cross * ac;
    }
}

void FitProblem::residualsFrom(const SectionMags& mags, Residuals& r) const {
    // Products over the sections first (vectorised, the same order per point), then the log10s.
    Mags m = mags[0];
    for (int s = 1; s < sections_; ++s)
        for (std::size_t i = 0; i < kFitPoints; ++i) m[i] *= mags[static_cast<std::size_t>(s)][i];
    for (std::size_t i = 0; i < kFitPoints; ++i) {
        const double a = offsetDb_ - 10.0 * std::log10(m[i]);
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

void FitProblem::jacobian(const ParamVec& p, Residuals& r, std::array<Residuals, kMaxParams>& J) const {
    SectionMags mags;
    std::array<SectionCoefs, kMaxSections> coefs;
    for (int s = 0; s < sections_; ++s) {
        const auto k = static_cast<std::size_t>(2 * s);
        coefs[static_cast<std::size_t>(s)] = sectionCoefs({p[k], p[k + 1]}, s == 0, fs_);
        magsOf(coefs[static_cast<std::size_t>(s)], mags[static_cast<std::size_t>(s)]);
    }
    residualsFrom(mags, r);
    for (int j = 0; j < params(); ++j) {
        const auto jj = static_cast<std::size_t>(j);
        double h = 1e-6 * std::max(std::abs(p[jj]), 1.0);
        if (p[jj] + h > upperBound(j)) h = -h;
        const auto s = static_cast<std::size_t>(j / 2);
        // A step in the corner changes only rho, one in the amount only k0 and k1.
        SectionCoefs c = coefs[s];
        if (j % 2 == 0)
            c.rho = sectionRho(p[jj] + h, fs_);
        else
            setSectionAmount(c, p[jj] + h, s == 0);
        const Mags keep = mags[s];
        magsOf(c, mags[s]);
        Residuals rq;
        residualsFrom(mags, rq);
        mags[s] = keep;
        for (std::size_t i = 0; i < kFitPoints; ++i) J[jj][i] = (rq[i] - r[i]) / h;
    }
}

LmResult lm(const FitProblem& problem, ParamVec start) {
    const int n = problem.params();
    LmResult out;
    out.p = start;
    problem.project(out.p);
    out.cost = problem.cost(out.p);
    double lambda = 1e-3;
    Residuals r;
    std::array<Residuals, kMaxParams> J;
    for (int it = 0; it < kMaxIterations; ++it) {
        problem.jacobian(out.p, r, J);
        std::array<std::array<double, kMaxParams>, kMaxParams> A{};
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
        for (int t = 0; t < kMaxTries; ++t) {
            auto M = A;
            ParamVec d{};
            for (int a = 0; a < n; ++a) {
                M[a][a] = A[a][a] + lambda * A[a][a] + 1e-12;
                d[a] = -g[a];
            }
            if (solve(M, d, n)) {
                next = out.p;
                for (int a = 0; a < n; ++a) next[a] += d[a];
                problem.project(next);
                nextCost = problem.cost(next);
                if (nextCost < out.cost) {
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
        const double gain = out.cost - nextCost;
        out.p = next;
        out.cost = nextCost;
        if (gain < 1e-14 * std::max(nextCost, 1e-30)) {
            out.iterations = it + 1;
            return out;
        }
        lambda = std::max(lambda / 3.0, 1e-12);
    }
    out.iterations = kMaxIterations;
    return out;
}

} // namespace qv::rvb::room::design::att::detail
