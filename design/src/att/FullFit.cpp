/*
 * Fits a low cut plus one to three high cuts to an attenuation target. It runs the
 * Levenberg-Marquardt solver from many starting points and keeps the cheapest result. A fit with
 * more cuts is seeded from the fit with one cut fewer, so fullFit recurses down to a single cut.
 * The other starts come from a fixed ladder of corner frequencies, with the last section's amount
 * bisected so that fit point k8kPoint meets its target.
 */
#include "att/LmFit.h"
#include "qv/design/att/LineFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::rvb::room::design::att {
namespace {

using detail::FitProblem;
using detail::ParamVec;

constexpr double kCandidates[] = {1000.0, 2000.0, 4000.0, 6000.0, 8000.0, 12000.0, 16000.0, 24000.0, 40000.0, 60000.0};
constexpr std::size_t k8kPoint = 19;

// Keeps only candidates at or below 0.45 fs, the solver's upper corner bound. At fs = 48000 the
// limit is 21600, which leaves 1000 to 16000.
std::vector<double> candidateCorners(double fs) {
    std::vector<double> out;
    for (double f : kCandidates)
        if (f <= 0.45 * fs) out.push_back(f);
    return out;
}

// The amount of the start's last section that makes the fit meet the target at 8 kHz. Only the
// last section changes, so the others are evaluated once.
double bisectLast(const FitProblem& problem, ParamVec start) {
    const auto last = static_cast<std::size_t>(problem.params() - 1);
    double lo = 0.0, hi = FitProblem::kMaxRootDb;
    detail::Residuals r;
    FitProblem::SectionMags mags;
    problem.allMags(start, mags);
    // Sixty halvings shrink the interval below rounding. A negative residual means too little
    // attenuation at that point, so the amount has to rise.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        start[last] = mid;
        problem.residualsRenewing(start, problem.sections() - 1, mags, r);
        if (r[k8kPoint] < 0.0) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

ParamVec params(const LineFit& fit) {
    ParamVec p{};
    p[0] = fit.low.logFc;
    p[1] = fit.low.rootDb;
    for (std::size_t k = 0; k < 3; ++k) {
        p[2 + 2 * k] = fit.high[k].logFc;
        p[3 + 2 * k] = fit.high[k].rootDb;
    }
    return p;
}

ParamVec start(Section low, std::initializer_list<Section> highs) {
    LineFit f;
    f.low = low;
    std::size_t k = 0;
    for (const Section& s : highs) f.high[k++] = s;
    return params(f);
}

} // namespace

LineFit fullFit(const FitTarget& target, int highCount) {
    const int n = std::clamp(highCount, 1, 3);
    if (n == 1) return fullFitAfter(target, 1, LineFit{});
    return fullFitAfter(target, n, fullFit(target, n - 1));
}

LineFit fullFitAfter(const FitTarget& target, int highCount, const LineFit& fewer) {
    const int n = std::clamp(highCount, 1, 3);
    const FitProblem problem(target, n);
    LineFit fit;
    fit.offsetDb = problem.offsetDb();
    fit.highCount = n;

    const std::vector<double> corners = candidateCorners(target.fs);
    const Section lowStart{std::log(200.0), 0.1};
    const double ln2 = std::log(2.0);
    std::vector<ParamVec> starts;
    auto bisected = [&](ParamVec p) {
        // Index 2n+1 is the last section's amount, because n high cuts plus the low cut give 2n+2
        // parameters.
        p[static_cast<std::size_t>(2 * n + 1)] = bisectLast(problem, p);
        return p;
    };
    if (n == 1) {
        for (double F : corners) starts.push_back(bisected(start(lowStart, {{std::log(F), 0.0}})));
    } else if (n == 2) {
        const LineFit& fit1 = fewer;
        for (double q : {0.25, 0.5, 2.0, 4.0})
            starts.push_back(start(fit1.low, {fit1.high[0], {fit1.high[0].logFc + std::log(q), 0.5}}));
        // Only pairs whose second corner is above 1.9 times the first are used: 4000 with 8000
        // qualifies, 4000 with 6000 does not.
        for (double M : corners)
            for (double N : corners)
                if (N > 1.9 * M)
                    starts.push_back(bisected(start(lowStart, {{std::log(M), 1.0}, {std::log(N), 0.0}})));
    } else {
        const LineFit& fit2 = fewer;
        for (std::size_t k : {std::size_t{0}, std::size_t{1}})
            for (double shift : {-ln2, 0.0, ln2})
                starts.push_back(
                    start(fit2.low, {fit2.high[0], fit2.high[1], {fit2.high[k].logFc + shift, 0.5}}));
        // Two cuts at the full sqrt 160 amount, with a third at the same corner bisected.
        for (double F : corners) {
            const Section full{std::log(F), FitProblem::kMaxRootDb};
            starts.push_back(bisected(start(lowStart, {full, full, {std::log(F), 0.0}})));
        }
    }

    for (const ParamVec& s : starts) {
        const detail::LmResult res = detail::lm(problem, s);
        // Only a strictly lower cost replaces the current fit, so ties keep the earlier start and
        // a NaN cost is never taken.
        if (!(res.cost < fit.cost)) continue;
        fit.low = {res.p[0], res.p[1]};
        for (std::size_t k = 0; k < 3; ++k) fit.high[k] = {res.p[2 + 2 * k], res.p[3 + 2 * k]};
        fit.cost = res.cost;
        fit.iterations = res.iterations;
    }
    return fit;
}

} // namespace qv::rvb::room::design::att
