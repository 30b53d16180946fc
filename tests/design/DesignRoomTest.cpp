/*
 * Checks that room designs are refused outside the sample-rate range, that decay rungs round as
 * tabulated, and that state-variable stages reproduce the biquads they are converted from. Each
 * stage is checked by comparing a float engine-style impulse response with a double
 * transposed-form reference. packLate is run on a plan built by hand: the accepted plan is checked
 * field by field, then one fresh copy per case is spoiled to reach each refusal message. Whole
 * records from designRoom are compared byte for byte after different prefills, across repeat runs,
 * two threads sharing one S1Cache, and a reversed DesignPool.
 */
#include "DesignCases.h"
#include "LatePack.h"

#include "qv/design/DesignPool.h"
#include "qv/design/DesignRoom.h"
#include "qv/design/Fdn16OutputRows.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/Delays.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/FdnC.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

namespace qv::rvb::room {
namespace {

using design::cp::S1Plan;

// Returns the runtime_error message designRoom throws for a default case at this rate, or an empty
// string when the call returns without throwing.
std::string rateRefusal(double fs) {
    auto out = std::make_unique<RoomDesignRT>();
    try {
        designRoom(design::cp::CaseDef{}, fs, *out, nullptr);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(DesignRoom, RefusesRatesOutsideTheRange) {
    // NaN, infinity, zero and negative rates give the first message; finite positive rates just
    // outside either bound give the second.
    const std::string bad = "design: the sample rate is not a finite positive number";
    const std::string range = "design: the sample rate is outside 22050..192000 Hz";
    EXPECT_EQ(rateRefusal(std::numeric_limits<double>::quiet_NaN()), bad);
    EXPECT_EQ(rateRefusal(std::numeric_limits<double>::infinity()), bad);
    EXPECT_EQ(rateRefusal(0.0), bad);
    EXPECT_EQ(rateRefusal(-48000.0), bad);
    EXPECT_EQ(rateRefusal(22049.0), range);
    EXPECT_EQ(rateRefusal(192000.5), range);
}

TEST(DesignRoom, DecayRungs) {
    // Pairs of decay time and expected rung. A time exactly on a power of two moves up a rung (0.5
    // gives 1.0, 1.0 gives 2.0). From 4 s through 8 s the rung is 8.000000001, and above 8 s it is
    // 8.0.
    const std::pair<double, double> rungs[] = {{0.2, 0.5},  {0.5, 1.0},         {0.99, 1.0},        {1.0, 2.0},
                                               {3.9999, 4}, {4.0, 8.000000001}, {8.0, 8.000000001}, {8.1, 8.0}};
    for (const auto& [T, rung] : rungs) EXPECT_EQ(detail::decayRung(T), rung) << T;
}

// Impulse response of a trapezoidal state-variable stage as the engine runs it.
std::vector<double> svImpulse(const SV& s, int n) {
    // The stage runs in float, like the engine, so comparisons against the double reference need a
    // tolerance.
    std::vector<double> y(static_cast<std::size_t>(n));
    float ic1 = 0.0f, ic2 = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        // v3 is the input less the second state; v1 and v2 are the two integrator outputs solved
        // from it.
        const float v3 = x - ic2;
        const float v1 = s.a1 * ic1 + s.a2 * v3;
        const float v2 = ic2 + s.a2 * ic1 + s.a3 * v3;
        // Each state becomes twice the new output minus the old state, the trapezoidal update.
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        // The output mixes the input, v1 and v2 with m0, m1 and m2; m0 = 1 with m1 = m2 = 0 passes
        // the input unchanged.
        y[static_cast<std::size_t>(i)] = s.m0 * x + s.m1 * v1 + s.m2 * v2;
    }
    return y;
}

// Reference biquad in transposed direct form II and double precision; a1 and a2 enter with a minus
// sign, so the denominator is 1 + a1 z^-1 + a2 z^-2.
std::vector<double> biquadImpulse(const design::sb::Biq& b, int n) {
    std::vector<double> y(static_cast<std::size_t>(n));
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        const double v = b.b0 * x + s1;
        s1 = b.b1 * x - b.a1 * v + s2;
        s2 = b.b2 * x - b.a2 * v;
        y[static_cast<std::size_t>(i)] = v;
    }
    return y;
}

TEST(LatePack, StateVariableStagesRealiseTheirBiquads) {
    // The default section must convert to a pure pass-through: m0 = 1 and no v1 or v2 mix.
    const SV id = detail::svFromBiquad(design::sb::Biq{});
    EXPECT_EQ(id.g, 1.0f);
    EXPECT_EQ(id.k, 2.0f);
    EXPECT_EQ(id.m0, 1.0f);
    EXPECT_EQ(id.m1, 0.0f);
    EXPECT_EQ(id.m2, 0.0f);
    EXPECT_EQ(id.a1, 0.25f);
    // Sections from a fitted equaliser: low shelf, peaks and high shelf.
    design::sb::BandGains g{};
    // b % 4 cycles the exponent through -0.3, -0.1, 0.1 and 0.3, giving gains of about 0.501,
    // 0.794, 1.259 and 1.995 in turn across the bands.
    for (std::size_t b = 0; b < g.size(); ++b) g[b] = std::pow(10.0, (static_cast<double>(b % 4) - 1.5) / 5.0);
    for (const design::sb::Biq& b : design::sb::fitBandEq(g, nullptr, 48000.0)) {
        const std::vector<double> want = biquadImpulse(b, 400);
        const std::vector<double> got = svImpulse(detail::svFromBiquad(b), 400);
        // 2e-5 over 400 samples covers float rounding in the stage against the double reference.
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 2e-5) << i;
    }
    // The silent section stays silent.
    const std::vector<double> zero = svImpulse(detail::svFromBiquad(design::sb::Biq{0, 0, 0, 0, 0}), 50);
    for (double v : zero) EXPECT_EQ(v, 0.0);
}

// A plan by hand that packs: one tap, nine-section equalisers, a lossless 16-line network.
S1Plan handPlan() {
    S1Plan p;
    p.fs = 48000.0;
    p.tapCount = 1;
    // 1000.25 packs as integer delay 1000 with fraction 0.25.
    p.tapPos[0] = 1000.25;
    p.tapGain[0] = 1.0;
    p.tapSign[0] = -1;
    p.rowM = {3, 7, 9, 13};
    p.rowS = {6, 11, 12, 14};
    // Nine sections per list stay under the limit; the refusals below use eleven.
    p.eqM.assign(9, design::sb::Biq{});
    p.eqS.assign(9, design::sb::Biq{});
    p.bridgeEqM.assign(9, design::sb::Biq{});
    p.bridgeEqS.assign(9, design::sb::Biq{});
    p.design.delays = design::att::makeDelays(48000.0, {6.0, 7.0, 3.0}, 0.8, 0.15);
    p.design.seed = 20261019;
    p.coh = {0.9, 0.9, 0.5, 0.5, 0.1, 0.1, 0.1};
    p.predelayPos = 1;
    p.tapFromMs = 20.0;
    p.bridgeToMs = 70;
    // Zero residues with a 70 ms bridge fit within the pulse limit; the spoiled case lengthens
    // both.
    for (auto& r : p.bridgeResid) r.assign(100, 0.0);
    return p;
}

TEST(LatePack, RefusalsThroughHandMadePlans) {
    design::cp::CaseDef c;
    auto late = std::make_unique<LateLoad>();
    std::string err;
    ASSERT_TRUE(detail::packLate(handPlan(), c, 48000.0, true, *late, &err));
    EXPECT_EQ(late->tapCount, 1);
    EXPECT_EQ(late->tapDelay[0], 1000);
    // Third-order Lagrange weights for fraction x = 0.25 on the points -1, 0, 1 and 2 samples from
    // the integer delay, for example -(x)(x-1)(x-2)/6 for the first.
    EXPECT_EQ(late->tapWeights[0], (std::array<float, 4>{static_cast<float>(-0.25 * -0.75 * -1.75 / 6.0), static_cast<float>(1.25 * -0.75 * -1.75 / 2.0),
                                                         static_cast<float>(-1.25 * 0.25 * -1.75 / 2.0), static_cast<float>(1.25 * 0.25 * -0.75 / 6.0)}));
    // The packed gain is tapGain times tapSign: 1 × -1.
    EXPECT_EQ(late->tapGain[0], -1.0f);
    // Same form as in the designed-room test: 136 plus the last tap's integer delay plus 3.
    EXPECT_EQ(late->predelaySpan, 136 + 1000 + 3);
    // The hand plan sets delays but no line fits, and no attenuation sections are packed.
    EXPECT_EQ(late->fdn.stages, 0);
    // The seven coherence values hold three levels (0.9, 0.5, 0.1); the record has three bands and
    // two edges.
    EXPECT_EQ(late->cohEdgeCount, 2);
    EXPECT_EQ(late->cohBandCount, 3);
    // 353.553... is √(250 × 500).
    EXPECT_EQ(late->cohEdges[0], 353.5533905932738);
    // same² − cross² = √0.19 and 2·same·cross = 0.9. Then (same² + cross²)² = 0.19 + 0.81 = 1, so
    // the pair has unit power and 2·same·cross equals the coherence.
    EXPECT_FLOAT_EQ(late->cohSame[0] * late->cohSame[0] - late->cohCross[0] * late->cohCross[0], std::sqrt(1.0f - 0.81f));
    EXPECT_FLOAT_EQ(2.0f * late->cohSame[0] * late->cohCross[0], 0.9f);

    // One refusal case: the exact error text, and a function that breaks one rule in a fresh plan.
    struct Refusal {
        const char* message;
        void (*spoil)(S1Plan&);
    };
    const Refusal refusals[] = {
        {"late: more than 4 taps", [](S1Plan& p) { p.tapCount = 5; }},
        {"late: too many EQ stages", [](S1Plan& p) { p.eqM.assign(11, design::sb::Biq{}); }},
        {"late: too many EQ stages", [](S1Plan& p) { p.eqS.assign(11, design::sb::Biq{}); }},
        {"late: the FDN is not 16 lines", [](S1Plan& p) { p.design.delays.pop_back(); }},
        {"late: the FDN is not 16 lines", [](S1Plan& p) { p.design.delays.push_back(997); }},
        {"bridge: too many EQ stages", [](S1Plan& p) { p.bridgeEqM.assign(11, design::sb::Biq{}); }},
        {"bridge: too many pulses", [](S1Plan& p) {
             // A longer bridge with nonzero residues needs more pulses than the packed bridge
             // holds.
             p.bridgeToMs = 170;
             for (auto& r : p.bridgeResid) r.assign(200, 1e-3);
         }},
    };
    for (const Refusal& r : refusals) {
        // Each case spoils its own copy, so only one rule is broken at a time.
        S1Plan p = handPlan();
        r.spoil(p);
        // Cleared so a message left from an earlier case cannot pass the comparison.
        err.clear();
        EXPECT_FALSE(detail::packLate(p, c, 48000.0, true, *late, &err));
        EXPECT_EQ(err, r.message);
        // The same plan must still be refused when no error string is supplied.
        EXPECT_FALSE(detail::packLate(p, c, 48000.0, true, *late, nullptr));
    }
    // Without the bridge its lists are not looked at.
    S1Plan p = handPlan();
    p.bridgeEqM.assign(11, design::sb::Biq{});
    // With the bridge flag false, eleven bridge sections would otherwise be refused.
    EXPECT_TRUE(detail::packLate(p, c, 48000.0, false, *late, &err));
    EXPECT_FALSE(late->bridgeOn);
}

// Attenuation per pass of a packed line: gain x sections, against the fit it came from.
double packedAttDb(const Fdn16Coefs& fdn, std::size_t l, double f, double fs) {
    // zi is z^-1 on the unit circle at frequency f.
    const std::complex<double> zi = std::polar(1.0, -2.0 * M_PI * f / fs);
    // Power gain starts as the line gain squared; each section multiplies in |h|².
    double g = static_cast<double>(fdn.gain[l]) * fdn.gain[l];
    for (std::size_t s = 0; s < static_cast<std::size_t>(fdn.stages); ++s) {
        // Each section is a direct term plus a one-pole path: out·in·z^-1 / (1 − feed·z^-1).
        const std::complex<double> h = static_cast<double>(fdn.secDirect[s][l]) +
                                       static_cast<double>(fdn.secOut[s][l]) * fdn.secIn[s][l] * zi / (1.0 - static_cast<double>(fdn.secFeed[s][l]) * zi);
        g *= std::norm(h);
    }
    // Power gain turned into attenuation in dB; gain 1 with no stages gives 0 dB.
    return -10.0 * std::log10(g);
}

TEST(DesignRoom, WoodRoomRecord) {
    const design::cp::CaseDef c = design::testing::designCases()[0].c;
    auto a = std::make_unique<RoomDesignRT>();
    auto b = std::make_unique<RoomDesignRT>();
    // Different prefills mean the memcmp passes only if both designs write the same value into
    // every byte of the record.
    std::memset(static_cast<void*>(a.get()), 0x5A, sizeof(RoomDesignRT));
    std::memset(static_cast<void*>(b.get()), 0xA5, sizeof(RoomDesignRT));   // every byte is the design's own
    std::string err;
    ASSERT_TRUE(designRoom(c, 48000.0, *a, &err)) << err;
    ASSERT_TRUE(designRoom(c, 48000.0, *b, &err));
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(RoomDesignRT)), 0);
    const LateLoad& L = a->late;
    EXPECT_TRUE(a->valid);
    EXPECT_EQ(a->fs, 48000.0);
    EXPECT_GT(a->early.laneCount, 0);
    EXPECT_EQ(L.decayRung, 1.0);
    double maxDecay = 0.0;
    // The largest tEff over the seven band centres, made with the same calls, so equality can be
    // exact.
    for (int j = 0; j < 7; ++j)
        maxDecay = std::max(maxDecay, design::cp::tEff(design::att::bandCentre(j), c.params.decay, c.lowDecay, c.materialOffset));
    EXPECT_EQ(L.maxDecayS, maxDecay);
    ASSERT_GE(L.tapCount, 1);
    EXPECT_EQ(L.predelaySpan, 136 + L.tapDelay[static_cast<std::size_t>(L.tapCount - 1)] + 3);
    EXPECT_EQ(L.diffuserDelay, (std::array<std::int32_t, 8>{16, 24, 38, 58, 17, 27, 41, 61}));
    EXPECT_EQ(L.fdn.delay[0], 246);
    EXPECT_EQ(L.fdn.delay[15], 739);
    // The injection rows are the same as the hand plan's rowM and rowS.
    EXPECT_EQ(L.fdn.injectMid, (std::array<std::int32_t, 4>{3, 7, 9, 13}));
    EXPECT_EQ(L.fdn.injectSide, (std::array<std::int32_t, 4>{6, 11, 12, 14}));
    // Row signs follow from the seed alone.
    EXPECT_EQ(L.fdn.sign, design::cp::rowSigns(20261019));
    EXPECT_EQ(L.fdn.outL, kFdn16OutLeft);
    EXPECT_EQ(L.fdn.outR, kFdn16OutRight);
    // The packed sections realise the line fits: the decay the network was designed for.
    const design::cp::DesignC d = design::cp::designS1(
        c.params, 48000.0, [&](double f) { return design::cp::tEff(f, c.params.decay, c.lowDecay, c.materialOffset); }, 20261019);
    // One more packed stage than the fit's cut count.
    EXPECT_EQ(L.fdn.stages, d.order + 1);
    for (std::size_t l = 0; l < 16; ++l)
        for (double f : {60.0, 250.0, 1000.0, 4000.0, 12000.0})
            EXPECT_NEAR(packedAttDb(L.fdn, l, f, 48000.0), design::att::fittedAttDb(d.lines[l], f, 48000.0), 1e-4) << l << " " << f;
    for (std::int32_t s = 0; s < L.eqMidCount; ++s) EXPECT_GT(L.eqMid[static_cast<std::size_t>(s)].a1, 0.0f);
    // As in the hand plan: three bands between two edges.
    EXPECT_EQ(L.cohBandCount, L.cohEdgeCount + 1);
}

// Two designs at once, sharing one cache and the process-wide tables (band masks, transform
// twiddles, bridge normalisers), give the record a lone design gives.
TEST(DesignRoom, ConcurrentDesignsShareTheCache) {
    const design::cp::CaseDef c = design::testing::designCases()[0].c;
    std::array<std::unique_ptr<RoomDesignRT>, 3> r;
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = std::make_unique<RoomDesignRT>();
        // A different fill per record, so equal bytes afterwards come from the designs, not from
        // the fill.
        std::memset(static_cast<void*>(r[i].get()), static_cast<int>(i), sizeof(RoomDesignRT));
    }
    design::cp::S1Cache cache;
    std::array<bool, 2> ok{};
    std::thread t0([&] { ok[0] = designRoom(c, 44100.0, {}, *r[0], nullptr, &cache); });
    std::thread t1([&] { ok[1] = designRoom(c, 44100.0, {}, *r[1], nullptr, &cache); });
    t0.join();
    t1.join();
    // ok is read only after both joins, and each thread writes its own element.
    ASSERT_TRUE(ok[0] && ok[1]);
    // The third design uses no cache and is the lone reference for both threaded records.
    ASSERT_TRUE(designRoom(c, 44100.0, {}, *r[2], nullptr, nullptr));
    EXPECT_EQ(std::memcmp(r[0].get(), r[2].get(), sizeof(RoomDesignRT)), 0);
    EXPECT_EQ(std::memcmp(r[1].get(), r[2].get(), sizeof(RoomDesignRT)), 0);
}

// The design's sections on a pool, their jobs handed out in reverse, give the record of plain
// loops (every pool size and case: the slow agreement table).
TEST(DesignRoom, SectionsOnAPoolGiveThePlainRecord) {
    const design::cp::CaseDef c = design::testing::designCases()[0].c;
    design::DesignPool reversed(3, design::DesignPool::Order::descending);
    std::array<std::unique_ptr<RoomDesignRT>, 2> r;
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = std::make_unique<RoomDesignRT>();
        std::memset(static_cast<void*>(r[i].get()), static_cast<int>(i), sizeof(RoomDesignRT));
        // i = 0 passes null, the plain-loop reference; i = 1 passes the pool built with 3 and
        // descending order.
        const design::DesignPool::Use use(i == 0 ? nullptr : &reversed);
        // A fresh cache per design, so the second design reuses nothing from the first.
        design::cp::S1Cache cache;
        ASSERT_TRUE(designRoom(c, 48000.0, {}, *r[i], nullptr, &cache));
    }
    EXPECT_EQ(std::memcmp(r[1].get(), r[0].get(), sizeof(RoomDesignRT)), 0);
}

} // namespace
} // namespace qv::rvb::room
