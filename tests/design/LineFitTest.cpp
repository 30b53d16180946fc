/*
 * Tests the attenuation line fit: evaluating a fit with fittedAttDb, fitting targets with fullFit,
 * and the Levenberg-Marquardt internals in detail, namely projection onto the bounds, the
 * forward-difference Jacobian and the residuals. targetOf turns a known fit into a target that the
 * fit meets exactly. roomTarget builds a target from targetT for a room, and expectInBounds checks
 * that each used section lies inside the parameter box. Exact comparisons (EXPECT_EQ on doubles)
 * pin down that the different evaluation paths produce identical bits.
 */
#include "att/LmFit.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/LineFit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::design::att {
namespace {

constexpr double kFs = 48000.0;
// The line delay, in samples, used by every target here.
constexpr double kDelay = 1500.0;

// The target a given fit meets exactly: decay times from its own attenuation at the fit points.
FitTarget targetOf(const LineFit& fit, double fs = kFs, double delay = kDelay) {
    FitTarget t;
    t.fs = fs;
    t.delay = delay;
    // A decay time follows from the attenuation per pass: T = 60 * delay / (dB * fs). For 0.75 dB
    // with 1500 samples at 48 kHz this gives 90000 / 36000 = 2.5 s. The offset is the smallest
    // attenuation, because every section only cuts, so it gives the longest decay.
    t.tMax = 60.0 * delay / (fit.offsetDb * fs);
    for (int i = 0; i < kFitPoints; ++i)
        t.t60[static_cast<std::size_t>(i)] = 60.0 * delay / (fittedAttDb(fit, fitPoint(i, fs), fs) * fs);
    return t;
}

FitTarget roomTarget(double T1k, double lowDecay, double fs = kFs) {
    FitTarget t;
    t.fs = fs;
    t.delay = kDelay;
    for (int i = 0; i < kFitPoints; ++i) t.t60[static_cast<std::size_t>(i)] = targetT(fitPoint(i, fs), T1k, lowDecay);
    // tMax is taken as the largest targetT over the 7 band centres, not over the fit points.
    for (int b = 0; b < 7; ++b) t.tMax = std::max(t.tMax, targetT(bandCentre(b), T1k, lowDecay));
    return t;
}

void expectInBounds(const LineFit& fit, double fs) {
    // The low section and up to three high sections. The loop below checks the first highCount + 1
    // of them: logFc must lie in [log 100, log(0.45 fs)] and rootDb in [0, sqrt 160].
    const Section* all[] = {&fit.low, &fit.high[0], &fit.high[1], &fit.high[2]};
    for (int s = 0; s <= fit.highCount; ++s) {
        EXPECT_GE(all[s]->logFc, std::log(100.0)) << s;
        EXPECT_LE(all[s]->logFc, std::log(0.45 * fs)) << s;
        EXPECT_GE(all[s]->rootDb, 0.0) << s;
        EXPECT_LE(all[s]->rootDb, std::sqrt(160.0)) << s;
    }
}

TEST(FittedAttenuation, OffsetPlusTheCutsOfTheUsedSections) {
    LineFit fit;
    fit.offsetDb = 0.3;
    fit.low = {std::log(3000.0), 0.0};
    fit.high[0] = {std::log(500.0), 0.0};
    // With rootDb 0 no section cuts anything, so only the 0.3 dB offset remains at every
    // frequency.
    for (double f : {20.0, 1000.0, 20000.0}) EXPECT_NEAR(fittedAttDb(fit, f, kFs), 0.3, 1e-15) << f;

    fit.low = {std::log(150.0), std::sqrt(6.0)};     // 6 dB low cut
    fit.high[0] = {std::log(4000.0), std::sqrt(9.0)};   // 9 dB high cut
    fit.high[1] = {std::log(8000.0), std::sqrt(20.0)};  // ignored while highCount is 1
    // At DC the low cut gives its full 6 dB on top of the offset; at Nyquist the 9 dB high cut
    // applies instead, and with highCount 2 the second section adds 20 dB, giving 29.3.
    EXPECT_NEAR(fittedAttDb(fit, 0.0, kFs), 6.3, 1e-12);
    EXPECT_NEAR(fittedAttDb(fit, kFs / 2.0, kFs), 9.3, 1e-12);
    fit.highCount = 2;
    EXPECT_NEAR(fittedAttDb(fit, kFs / 2.0, kFs), 29.3, 1e-12);
    // Every section only cuts.
    for (double f = 25.0; f < 24000.0; f *= 1.5) EXPECT_GE(fittedAttDb(fit, f, kFs), 0.3) << f;
}

TEST(FullFit, RecoversAFitThatMeetsItsTargetExactly) {
    LineFit truth;
    // 60 * 1500 / (2.5 * 48000) = 0.75 dB per pass, which is a 2.5 s decay at the offset.
    truth.offsetDb = 60.0 * kDelay / (2.5 * kFs);
    truth.low = {std::log(160.0), std::sqrt(0.8)};
    truth.high[0] = {std::log(5000.0), std::sqrt(2.5)};
    const FitTarget target = targetOf(truth);
    const LineFit fit = fullFit(target, 1);
    EXPECT_EQ(fit.highCount, 1);
    EXPECT_NEAR(fit.offsetDb, truth.offsetDb, 1e-15);
    EXPECT_LT(fit.cost, 1e-12);
    EXPECT_GT(fit.iterations, 0);
    EXPECT_LT(fit.iterations, 400);
    for (int i = 0; i < kFitPoints; ++i) {
        const double f = fitPoint(i, kFs);
        // The tolerance is relative: 1e-5 of the true attenuation at each fit point.
        EXPECT_NEAR(fittedAttDb(fit, f, kFs), fittedAttDb(truth, f, kFs), 1e-5 * fittedAttDb(truth, f, kFs)) << f;
    }
    expectInBounds(fit, kFs);
}

TEST(FullFit, FrequencyIndependentDecayNeedsNoCuts) {
    FitTarget t;
    t.fs = kFs;
    t.delay = kDelay;
    t.tMax = 1.7;
    // The same 1.7 s at every fit point, so the offset alone can meet the target and the high cuts
    // should stay near zero for 1, 2 or 3 sections.
    t.t60.fill(1.7);
    for (int n : {1, 2, 3}) {
        const LineFit fit = fullFit(t, n);
        EXPECT_LT(fit.cost, 1e-12) << n;
        EXPECT_NEAR(fittedAttDb(fit, 1000.0, kFs), fit.offsetDb, 1e-5) << n;
        for (int s = 0; s < n; ++s) EXPECT_LT(fit.high[static_cast<std::size_t>(s)].rootDb, 1e-2) << n;
    }
}

TEST(FullFit, MoreHighCutsFitARoomAtLeastAsWell) {
    for (double fs : {44100.0, 96000.0}) {
        const FitTarget t = roomTarget(2.0, 1.5, fs);
        const LineFit f1 = fullFit(t, 1), f2 = fullFit(t, 2), f3 = fullFit(t, 3);
        EXPECT_EQ(f3.highCount, 3);
        EXPECT_TRUE(std::isfinite(f1.cost));
        // Each extra section may only lower the cost, up to a relative rounding slack of 1e-9.
        EXPECT_LE(f2.cost, f1.cost * (1.0 + 1e-9)) << fs;
        EXPECT_LE(f3.cost, f2.cost * (1.0 + 1e-9)) << fs;
        EXPECT_LT(f3.cost, 0.05) << fs;
        for (const LineFit* f : {&f1, &f2, &f3}) expectInBounds(*f, fs);
        // Unused sections stay at zero.
        EXPECT_EQ(f1.high[1].logFc, 0.0);
        EXPECT_EQ(f2.high[2].rootDb, 0.0);
        // The same target gives the same fit.
        const LineFit again = fullFit(t, 3);
        // Exact equality: a repeated fit must follow the same path to the same bits.
        EXPECT_EQ(again.cost, f3.cost);
        EXPECT_EQ(again.high[2].logFc, f3.high[2].logFc);
    }
}

TEST(FullFit, NoCandidateCornerBelowTheLimitLeavesNoFit) {
    FitTarget t = roomTarget(1.0, 1.0, 2000.0);   // 0.45 fs = 900 Hz < 1 kHz
    const LineFit fit = fullFit(t, 1);
    EXPECT_EQ(fit.cost, std::numeric_limits<double>::infinity());
    // No iterations are run, and the sections keep their zero defaults.
    EXPECT_EQ(fit.iterations, 0);
    EXPECT_EQ(fit.high[0].rootDb, 0.0);
    EXPECT_EQ(fit.low.logFc, 0.0);
}

TEST(LevenbergMarquardt, ProjectsItsStartAndOnlyImproves) {
    const FitTarget target = roomTarget(1.2, 2.0);
    const detail::FitProblem problem(target, 1);
    // Corners above 0.45 fs and negative amounts are pulled back onto the bounds.
    detail::ParamVec p{std::log(50.0), -1.0, 30.0, 50.0};
    problem.project(p);
    EXPECT_EQ(p[0], std::log(100.0));
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[2], std::log(0.45 * kFs));
    EXPECT_EQ(p[3], std::sqrt(160.0));

    // A start at both upper bounds: the differences step inwards and the result stays feasible.
    const detail::LmResult res = detail::lm(problem, {std::log(200.0), 0.1, 30.0, 50.0});
    // The LM start is unprojected, yet its result must beat the cost of the projected start p.
    EXPECT_LT(res.cost, problem.cost(p));
    EXPECT_LE(res.p[2], std::log(0.45 * kFs));
    EXPECT_LE(res.p[3], std::sqrt(160.0));
    EXPECT_GT(res.iterations, 0);
    // The reported cost must be exactly the cost recomputed at the returned point.
    EXPECT_EQ(res.cost, problem.cost(res.p));
    // Already converged: a restart cannot improve and stops at once with the same point.
    const detail::LmResult again = detail::lm(problem, res.p);
    EXPECT_LE(again.iterations, 1);
    EXPECT_LE(again.cost, res.cost);
}

TEST(LevenbergMarquardt, JacobianColumnsMatchFullEvaluations) {
    const detail::FitProblem problem(roomTarget(3.0, 1.0), 3);
    // Parameter 6, log(21600), equals log(0.45 * 48000), which is exactly the upper corner bound.
    const detail::ParamVec p{std::log(180.0), 0.7, std::log(3000.0), 1.5, std::log(9000.0), 2.0, std::log(21600.0), 1.0};
    detail::Residuals r, rq;
    std::array<detail::Residuals, detail::kMaxParams> J;
    problem.jacobian(p, r, J);
    for (int j = 0; j < problem.params(); ++j) {
        const auto jj = static_cast<std::size_t>(j);
        // The test rebuilds each forward difference with the step rule it expects the Jacobian to
        // use, 1e-6 * max(|p|, 1), and flips the step sign at an upper bound. EXPECT_EQ then
        // demands the same bits, so any change to the step rule breaks this test.
        double h = 1e-6 * std::max(std::abs(p[jj]), 1.0);
        if (p[jj] + h > problem.upperBound(j)) h = -h;   // parameter 6 sits at its upper bound
        detail::ParamVec q = p;
        q[jj] += h;
        problem.residuals(q, rq);
        for (std::size_t i = 0; i < kFitPoints; ++i) EXPECT_EQ(J[jj][i], (rq[i] - r[i]) / h) << j << " " << i;
    }
}

// The residuals written out from the public section formulas; every way the problem evaluates
// them (whole, or sweeping one section over kept magnitudes) gives the same bits.
TEST(LevenbergMarquardt, ResidualsEqualThePlainFormulaBitForBit) {
    // One decay time at 1 kHz for each section count, indexed by highs - 1.
    const double t1k[] = {0.4, 3.0, 8.0};
    for (const double fs : {44100.0, 48000.0, 96000.0})
        for (int highs = 1; highs <= 3; ++highs) {
            const FitTarget target = roomTarget(t1k[highs - 1], 2.0, fs);
            const detail::FitProblem problem(target, highs);
            detail::ParamVec p{std::log(180.0), 0.7, std::log(3000.0), 1.5, std::log(9000.0), 2.0, std::log(15000.0), 1.0};
            detail::FitProblem::SectionMags mags;
            // allMags caches the magnitudes of every section at the start point. residualsRenewing
            // then recomputes only the section numbered highs, the last one, whose rootDb is swept
            // below.
            problem.allMags(p, mags);
            for (const double last : {0.0, 0.3, 5.0, detail::FitProblem::kMaxRootDb}) {
                p[static_cast<std::size_t>(2 * highs + 1)] = last;
                detail::Residuals whole, swept;
                problem.residuals(p, whole);
                problem.residualsRenewing(p, highs, mags, swept);
                for (int i = 0; i < kFitPoints; ++i) {
                    const auto k = static_cast<std::size_t>(i);
                    // The angular frequency in radians per sample for fit point i.
                    const double w = 2.0 * M_PI * fitPoint(i, fs) / fs;
                    double m = sectionMag2(sectionCoefs({p[0], p[1]}, true, fs), w);
                    for (int s = 1; s <= highs; ++s) {
                        const auto j = static_cast<std::size_t>(2 * s);
                        m *= sectionMag2(sectionCoefs({p[j], p[j + 1]}, false, fs), w);
                    }
                    const double want = 60.0 * target.delay / (target.t60[k] * fs);
                    // The relative error of the attenuation in dB: offset minus the product of
                    // section gains in dB, minus the wanted attenuation, all divided by the wanted
                    // attenuation.
                    const double plain = (problem.offsetDb() - 10.0 * std::log10(m) - want) / want;
                    EXPECT_EQ(whole[k], plain) << fs << " " << highs << " " << i;
                    EXPECT_EQ(swept[k], plain) << fs << " " << highs << " " << i;
                }
            }
        }
}

} // namespace
} // namespace qv::rvb::room::design::att
