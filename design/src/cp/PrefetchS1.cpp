/*
 * Starts a scene's late design ahead of use. The delays are designed first, and the unit-response
 * length follows from the fit spans and those delays. The full design and the unit response are
 * then filled into the cache as the two jobs of one section.
 */
#include "qv/design/cp/PrefetchS1.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp {

std::array<std::int32_t, 7> fitSpanEnds(const sb::SceneModel& model) {
    // The small offset keeps a last reflection at a whole millisecond from rounding up one step.
    const sb::Spans s = sb::spansAt(model, static_cast<std::int32_t>(std::ceil(model.frame.lastReflMs - 1e-12)));
    std::array<std::int32_t, 7> ends{};
    for (std::size_t j = 0; j < ends.size(); ++j) ends[j] = std::min(s.end20[j], s.mixEnd60[j]);
    return ends;
}

std::int32_t unitLengthMs(const std::array<std::int32_t, 7>& spanEndMs, const DesignC& design) {
    const std::int32_t m = *std::max_element(spanEndMs.begin(), spanEndMs.end());
    // For example, span ends up to 300 ms and a 100 ms maximum delay give max(500, 1410) = 1410
    // ms; negative span ends count as zero.
    return std::max(std::max(m, 0) + 200, 3 * design.maxDelayMs + 1110);
}

void prefetchS1(const sb::SceneModel& model, const CaseDef& caseDef, double fs, S1Cache& cache) {
    const auto T = [&caseDef](double f) { return tEff(f, caseDef.params.decay, caseDef.lowDecay, caseDef.materialOffset); };
    // The unit responses need the delays only: they are measured while the line fits run.
    const DesignC delays = designS1Delays(caseDef.params, fs, 20261019);
    const std::int32_t L = unitLengthMs(fitSpanEnds(model), delays);
    runSection(2, [&](std::int32_t job) {
        if (job == 0) cache.design(caseDef, fs, T);
        else cache.unit(delays, L);
    });
}

} // namespace qv::rvb::room::design::cp
