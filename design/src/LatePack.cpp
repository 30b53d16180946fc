/*
 * Packs a late-reverb plan into a LateLoad record. packLate goes block by block: taps with
 * four-point Lagrange weights, input equalisers turned from biquads into state-variable stages,
 * two chains of four diffuser delays, the 16-line feedback network with its attenuation sections,
 * the optional bridge, then merged coherence bands. It stops at the first block that exceeds its
 * capacity, and the blocks before it stay written.
 */
#include "LatePack.h"

#include "BridgePulses.h"

#include "qv/design/Fdn16OutputRows.h"
#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/LineFit.h"
#include "qv/design/cp/Coherence.h"
#include "qv/design/cp/Diffusers.h"
#include "qv/design/cp/FdnC.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::detail {
namespace {

// Returns false so callers can refuse in one line. It skips the copy when err and msg are the same
// string.
bool fail(std::string* err, const std::string& msg) {
    if (err && err != &msg) *err = msg;
    return false;
}

void packNetwork(const design::sb::FdnDesign& d, Fdn16Coefs& fdn) {
    // Sections are order + 1, capped at the record's maximum; a design with no lines gets none.
    const std::int32_t stages = d.lines.empty() ? 0 : std::min(d.order + 1, Fdn16Coefs::kMaxStages);
    fdn.stages = stages;
    const std::array<float, 16> signs = design::cp::rowSigns(d.seed);
    fdn.outL = kFdn16OutLeft;
    fdn.outR = kFdn16OutRight;
    for (std::size_t l = 0; l < 16; ++l) {
        fdn.delay[l] = d.delays[l];
        fdn.sign[l] = signs[l];
        // Offset in dB becomes a linear gain, e.g. 6 dB → 0.501; without lines every gain is 1.
        fdn.gain[l] = d.lines.empty() ? 1.0f : static_cast<float>(std::pow(10.0, -d.lines[l].offsetDb / 20.0));
        for (std::size_t s = 0; s < static_cast<std::size_t>(Fdn16Coefs::kMaxStages); ++s) {
            // Every slot starts as pass-through (direct 1, others 0), so stages at or above
            // `stages` leave the signal unchanged.
            fdn.secDirect[s][l] = 1.0f;
            fdn.secOut[s][l] = fdn.secIn[s][l] = fdn.secFeed[s][l] = 0.0f;
            if (static_cast<std::int32_t>(s) >= stages) continue;
            // Stage s uses a high section while s < order and s < 3, and the low section
            // otherwise, e.g. order 2 gives high, high, low.
            const bool high = static_cast<std::int32_t>(s) < d.order && s < 3;
            const design::att::SectionCoefs c =
                high ? design::att::sectionCoefs(d.lines[l].high[s], false, d.fs) : design::att::sectionCoefs(d.lines[l].low, true, d.fs);
            // Splits k1 evenly between output and input so that secOut·secIn = k1(1 − rho²), and
            // secDirect = k0 − rho·k1.
            const double root = std::sqrt(std::fabs(c.k1)) * std::sqrt(std::max(1.0 - c.rho * c.rho, 0.0));
            fdn.secDirect[s][l] = static_cast<float>(c.k0 - c.rho * c.k1);
            fdn.secOut[s][l] = static_cast<float>((c.k1 < 0.0 ? -1.0 : 1.0) * root);
            fdn.secIn[s][l] = static_cast<float>(root);
            fdn.secFeed[s][l] = static_cast<float>(c.rho);
        }
    }
}

} // namespace

// m0 is the gain at Nyquist (H(−1)) and m0 + m2 the gain at DC (H(1)). G is held above zero so its
// square root stays real.
SV svFromBiquad(const design::sb::Biq& s) {
    const double A = 1.0 - s.a1 + s.a2;
    const double G = std::max(1e-30, (1.0 + s.a1 + s.a2) / A);
    const double g = std::sqrt(G);
    const double k = (2.0 - 2.0 * s.a2) / A / g;
    const double m0 = (s.b0 - s.b1 + s.b2) / A;
    const double m1 = (2.0 * s.b0 - 2.0 * s.b2) / A / g - k * m0;
    const double m2 = (s.b0 + s.b1 + s.b2) / A / G - m0;
    SV v;
    v.g = static_cast<float>(g);
    v.k = static_cast<float>(k);
    v.m0 = static_cast<float>(m0);
    v.m1 = static_cast<float>(m1);
    v.m2 = static_cast<float>(m2);
    // Per-sample coefficients of the trapezoidal update, computed in float from the rounded g and
    // k; the state starts at zero.
    v.a1 = 1.0f / ((v.g + v.k) * v.g + 1.0f);
    v.a2 = v.a1 * v.g;
    v.a3 = v.g * v.a2;
    v.ic1 = v.ic2 = 0.0f;
    return v;
}

// Rounds up to the next rung, e.g. 1.3 → 2, exactly 4 → 8.000000001, 9 → 8.
double decayRung(double T) {
    if (T < 0.5) return 0.5;
    if (T < 1.0) return 1.0;
    if (T < 2.0) return 2.0;
    if (T < 4.0) return 4.0;
    if (T < 8.000000001) return 8.000000001;
    return 8.0;
}

bool packLate(const design::cp::S1Plan& plan, const design::cp::CaseDef& c, double fs, bool bridgeOn, LateLoad& late,
              std::string* err) {
    // Checked before anything is written.
    if (plan.tapCount > LateLoad::kMaxTaps) return fail(err, "late: more than 4 taps");
    late.tapCount = plan.tapCount;
    std::int64_t span = 0;
    for (std::size_t t = 0; t < static_cast<std::size_t>(plan.tapCount); ++t)
        span = std::max(span, static_cast<std::int64_t>(std::floor(plan.tapPos[t])) + 3);
    late.predelaySpan = 136 + span;
    late.maxDecayS = 0.0;
    // The largest effective decay time over the seven band centres.
    for (int b = 0; b < 7; ++b)
        late.maxDecayS = std::max(late.maxDecayS, design::cp::tEff(design::att::bandCentre(b), c.params.decay, c.lowDecay, c.materialOffset));
    late.decayRung = decayRung(c.params.decay);

    for (std::size_t t = 0; t < static_cast<std::size_t>(plan.tapCount); ++t) {
        const double p = plan.tapPos[t];
        const auto d = static_cast<std::int32_t>(std::floor(p));
        // Integer delay plus weights for the fractional part, e.g. 37.25 → delay 37, weights for
        // 0.25.
        const std::array<double, 4> w = design::a1::lagrange4(p - d);
        late.tapDelay[t] = d;
        for (std::size_t i = 0; i < 4; ++i) late.tapWeights[t][i] = static_cast<float>(w[i]);
        late.tapGain[t] = static_cast<float>(plan.tapSign[t] * plan.tapGain[t]);
    }

    // Checked after the taps are already written.
    if (plan.eqM.size() > LateLoad::kMaxEqStages || plan.eqS.size() > LateLoad::kMaxEqStages)
        return fail(err, "late: too many EQ stages");
    late.eqMidCount = static_cast<std::int32_t>(plan.eqM.size());
    late.eqSideCount = static_cast<std::int32_t>(plan.eqS.size());
    for (std::size_t s = 0; s < plan.eqM.size(); ++s) late.eqMid[s] = svFromBiquad(plan.eqM[s]);
    for (std::size_t s = 0; s < plan.eqS.size(); ++s) late.eqSide[s] = svFromBiquad(plan.eqS[s]);

    for (std::int32_t chain : {0, 1}) {
        const std::vector<std::int32_t> d = design::cp::delaysSamples(design::cp::preDelaysMs(chain), fs);
        // Chain 0 fills slots 0–3, chain 1 slots 4–7.
        for (std::size_t i = 0; i < 4; ++i) late.diffuserDelay[4 * static_cast<std::size_t>(chain) + i] = d[i];
    }
    late.diffuserGain = 0.6f;

    // packNetwork indexes 16 delays, so the size is checked first.
    if (plan.design.delays.size() != 16) return fail(err, "late: the FDN is not 16 lines");
    packNetwork(plan.design, late.fdn);
    for (std::size_t t = 0; t < 4; ++t) {
        late.fdn.injectMid[t] = plan.rowM[t];
        late.fdn.injectSide[t] = plan.rowS[t];
    }

    late.bridgeOn = bridgeOn;
    // The bridge block is filled only when enabled, and its own error message is passed back.
    if (bridgeOn && !bridgeFrom(plan, fs, late, err)) return false;

    const design::cp::CohGroups groups = design::cp::cohMerged(plan.coh, 0.02);
    if (groups.edges.size() > LateLoad::kMaxCohEdges) return fail(err, "coherence: too many bands");
    late.cohEdgeCount = static_cast<std::int32_t>(groups.edges.size());
    for (std::size_t e = 0; e < groups.edges.size(); ++e) late.cohEdges[e] = groups.edges[e];
    late.cohBandCount = static_cast<std::int32_t>(groups.values.size());
    for (std::size_t b = 0; b < groups.values.size(); ++b) {
        // Mixing with cos h and sin h, where h = asin(c)/2, gives 2·sin h·cos h = c as the
        // channels' correlation, e.g. c = 1 → both 0.7071.
        const double half = std::asin(groups.values[b]) / 2.0;
        late.cohSame[b] = static_cast<float>(std::cos(half));
        late.cohCross[b] = static_cast<float>(std::sin(half));
    }
    return true;
}

} // namespace qv::rvb::room::detail
