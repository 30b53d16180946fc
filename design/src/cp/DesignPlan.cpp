/*
 * Builds the S1 plan for one case from the scene model. First it fixes the delays, then it runs
 * three independent jobs: the delay design, the unit responses and the coherence targets, each
 * taken from the cache when one is given. Next it sets the time spans and the whole-sample
 * predelay and places the taps. Per-tap levels are then written into a PlanWork, which the
 * late-energy, tap-weight and late-EQ steps fill in turn, before the bridge plan.
 */
#include "PlanWork.h"
#include "TapLayout.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/cp/Coherence.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/PrefetchS1.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

// Per tap and band, the mid and side rows' two level entries and two curves are each combined as
// 0.25 x (first + second). These are weighted by the squared sum and diff gains. at() throws if a
// tap's row is absent from the unit response.
void tapLevels(const sb::SceneModel& model, const S1Plan& p, const UnitResp& u, detail::PlanWork& w) {
    w.unitLen = u.lengthMs;
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t) {
        const BandLevels& lm = u.levels.at(p.rowM[t]);
        const BandLevels& ls = u.levels.at(p.rowS[t]);
        const BandCurves& cm = u.curves.at(p.rowM[t]);
        const BandCurves& cs = u.curves.at(p.rowS[t]);
        for (std::size_t b = 0; b < 9; ++b) {
            const double gM2 = model.sumGain[b] * model.sumGain[b];
            const double gS2 = model.diffGain[b] * model.diffGain[b];
            w.levelM[t][b] = 0.25 * (lm[0][b] + lm[1][b]);
            w.levelS[t][b] = 0.25 * (ls[0][b] + ls[1][b]);
            w.level[t][b] = gM2 * w.levelM[t][b] + gS2 * w.levelS[t][b];
            std::vector<double>& env = w.unitEnv[t][b];
            env.resize(static_cast<std::size_t>(u.lengthMs));
            for (std::size_t k = 0; k < env.size(); ++k)
                env[k] = 0.25 * gM2 * (cm[0][b][k] + cm[1][b][k]) + 0.25 * gS2 * (cs[0][b][k] + cs[1][b][k]);
        }
    }
}

} // namespace

S1Plan designPlan(const sb::SceneModel& model, const CaseDef& c, const S1Opts& opts) {
    S1Plan p;
    p.fs = opts.fs;
    p.predelayMs = c.params.predelayMs;

    const DecayTarget T = [&c](double f) { return tEff(f, c.params.decay, c.lowDecay, c.materialOffset); };
    // The unit responses depend on the delays alone and the coherence targets on the capsules
    // alone, so both are made while the line fits run.
    const DesignC delays = designS1Delays(c.params, p.fs, 20261019);
    // L is computed before the jobs because job 1 needs it, and it depends only on the delays and
    // the span ends.
    const std::int32_t L = unitLengthMs(fitSpanEnds(model), delays);
    std::shared_ptr<const UnitResp> unit;
    // Each job writes its own variable (p.design, unit or p.coh), so the three share no output.
    runSection(3, [&](std::int32_t job) {
        if (job == 0)
            p.design = opts.cache ? *opts.cache->design(c, p.fs, T) : designS1(c.params, p.fs, T, 20261019);
        else if (job == 1)
            unit = opts.cache ? opts.cache->unit(delays, L) : std::make_shared<const UnitResp>(measureUnit(delays, unitRows(), L));
        else
            p.coh = opts.cache ? opts.cache->coherence(model.frame.caps) : cohTargets(model.frame.caps);
    });

    p.tapFromMs = model.frame.order2Ms;
    p.tapToMs = model.frame.lastReflMs;
    p.fitFromMs = model.mixMs;
    p.lenMs = model.endMs;
    // The small offset keeps a value a hair above a whole ms from rounding up: 12.0000000000001
    // gives 12, while 12.3 gives 13.
    p.spanStartMs = static_cast<std::int32_t>(std::ceil(p.tapToMs - 1e-12));

    p.predelayMs = detail::wholeSamplePredelay(p.fs, p.predelayMs);
    // For example, fs 48000 and 10 ms give 480 + 1 = 481.
    p.predelayPos = std::lround(p.fs * p.predelayMs / 1000.0) + 1;

    // For example, maxDelayMs 30 and tapToMs 80 give ceil(170) = 170 ms, and the tail never starts
    // before 50 ms.
    p.tailFromMs = std::max(50, static_cast<std::int32_t>(std::ceil(3.0 * p.design.maxDelayMs + p.tapToMs - 1e-12)));
    detail::placeTaps(p);
    p.spanEndMs = fitSpanEnds(model);

    detail::PlanWork work;
    tapLevels(model, p, *unit, work);
    // The levels and envelopes now live in work, so this plan's reference to the unit response is
    // released.
    unit.reset();
    detail::lateEnergy(model, opts, p, work);
    detail::tapWeights(model, opts, p, work);
    detail::lateEqFit(model, p, work);
    detail::bridgePlan(model, p);
    return p;
}

} // namespace qv::rvb::room::design::cp
