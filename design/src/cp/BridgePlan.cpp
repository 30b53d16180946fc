// The bridge of the late plan: the diffuse energy that neither the early reflections nor the late
// field supply in the 50 ms after the earliest second-order reflection, per bridge group, and
// the bridge's mid and side equalisers (the source points' sum and difference balance).

#include "PlanWork.h"

#include "qv/design/sb/ModelBands.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp::detail {

void bridgePlan(const sb::SceneModel& model, S1Plan& p) {
    const double a = p.tapFromMs, b = p.tapToMs;
    p.bridgeSlackMs = p.design.minDelay * 1000.0 / p.fs + a - b;
    p.leanFiller = p.bridgeSlackMs > 5.0;
    p.bridgeFromMs = static_cast<std::int32_t>(std::ceil(a - 1e-12));
    p.bridgeToMs = std::min(p.bridgeFromMs + 50, p.lenMs);
    const auto len = static_cast<std::size_t>(std::max(p.lenMs, 0));
    for (auto& r : p.bridgeResid) r.assign(len, 0.0);
    for (std::int32_t k = std::max(p.bridgeFromMs, 0); k < p.bridgeToMs; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        for (int band = 0; band < 9; ++band) {
            const auto ub = static_cast<std::size_t>(band);
            p.bridgeResid[static_cast<std::size_t>(sb::bridgeGroupOf(band, 3))][uk] +=
                std::max(0.0, model.diffuse[ub][uk] - model.earlyEnergy[ub][uk] - p.lateEnv[ub][uk]);
        }
    }
    sb::BandGains m{}, s{};
    for (std::size_t band = 0; band < 9; ++band) {
        m[band] = model.sumGain[band] * model.sumGain[band];
        s[band] = model.diffGain[band] * model.diffGain[band];
    }
    p.bridgeEqM = sb::fitBandEq(m, nullptr, p.fs);
    p.bridgeEqS = sb::fitBandEq(s, nullptr, p.fs);
}

} // namespace qv::rvb::room::design::cp::detail
