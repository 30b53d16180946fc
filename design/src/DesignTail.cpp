#include "qv/design/DesignTail.h"

#include "cp/TapLayout.h"

#include "qv/design/EarlyDesign.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/Delays.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room {

double tailSeconds(const RoomDesignRT& r) noexcept {
    const double span = static_cast<double>(std::max(r.late.predelaySpan, r.late.bridgeSpan));
    return span / (r.fs > 0.0 ? r.fs : 48000.0) + 1.6 * r.late.maxDecayS;
}

// Mirrors what designRoom writes into predelaySpan, bridgeSpan and maxDecayS, step for step
// (the design tables check the two agree).
double predictTailSeconds(const design::cp::CaseDef& c, double fs) {
    design::cp::CaseDef q = c;
    q.params.predelayMs = quantizePredelayMs(q.params.predelayMs);
    const design::a1::Frame frame = design::a1::solve(q.params);

    // The late taps, as the plan at fs places them.
    design::cp::S1Plan p;
    p.fs = fs;
    p.tapFromMs = frame.order2Ms;
    p.tapToMs = frame.lastReflMs;
    p.predelayMs = design::cp::detail::wholeSamplePredelay(fs, q.params.predelayMs);
    p.predelayPos = std::lround(fs * p.predelayMs / 1000.0) + 1;
    design::cp::detail::placeTaps(p);
    std::int64_t tapSpan = 0;
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t)
        tapSpan = std::max(tapSpan, static_cast<std::int64_t>(std::floor(p.tapPos[t])) + 3);
    const std::int64_t predelaySpan = 136 + tapSpan;

    // The bridge is on when the network's shortest line, counted from the earliest second-order
    // reflection, reaches more than 5 ms past the latest reflection. Its window is 50 ms: the
    // scene model always runs at least 50 ms past the start of the mixed field.
    std::int64_t bridgeSpan = 0;
    const std::vector<std::int32_t> delays =
        design::att::makeDelays(fs, {q.params.width, q.params.depth, q.params.height}, q.params.decay, 0.15);
    const double minDelay = delays.empty() ? 0.0 : *std::min_element(delays.begin(), delays.end());
    const double a = p.tapFromMs, b = p.tapToMs;
    if (minDelay * 1000.0 / fs + a - b > 5.0) {
        const auto toMs = static_cast<std::int64_t>(std::ceil(a - 1e-12)) + 50;
        const long perMs = std::lround(fs / 1000.0);
        const bool whole = std::lround(fs) % 1000 == 0;
        const std::int64_t reach =
            whole ? toMs * perMs : static_cast<std::int64_t>(std::ceil(static_cast<double>(toMs) * fs / 1000.0));
        bridgeSpan = p.predelayPos + reach + 136;
    }

    double maxDecay = 0.0;
    for (int band = 0; band < 7; ++band)
        maxDecay = std::max(
            maxDecay, design::cp::tEff(design::att::bandCentre(band), q.params.decay, q.lowDecay, q.materialOffset));
    return static_cast<double>(std::max(predelaySpan, bridgeSpan)) / fs + 1.6 * maxDecay;
}

} // namespace qv::rvb::room
