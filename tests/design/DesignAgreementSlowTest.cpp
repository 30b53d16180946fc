// Whole designs with the fast kernels against the same designs with the plain ones (radix-2 band
// split, library cosine, double resampling taps): the same structure (lane keys, counts, delays,
// signs, orders, pulse positions) and every other gain, coefficient and time within 1e-6 relative
// (equaliser coefficients relative to their stage). The fitted line filters agree by what they do
// instead of by their coefficients: each line's magnitude response within 0.001 dB on the
// third-octave grid from the 20 Hz band (1000 x 2^(-17/3) Hz) up to 0.45 fs, and the decay time
// each line gives in every octave band 125 Hz..8 kHz within 1e-4 relative.

#include "DesignCases.h"

#include "qv/design/DesignRoom.h"
#include "qv/design/ReferenceKernels.h"
#include "qv/design/cp/S1Cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <string>

namespace qv::rvb::room {
namespace {

bool near(double a, double b) { return a == b || std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

#define EXPECT_CLOSE(a, b) EXPECT_TRUE(near((a), (b))) << #a << ": " << (a) << " vs " << (b)

// Equaliser stages: coefficients that cancel to nearly 0 (a band at unity gain) are compared
// against the stage's largest coefficient.
template <typename Stage, typename Member>
void expectStage(const Stage& a, const Stage& b, std::initializer_list<Member> members) {
    double scale = 0.0;
    for (auto m : members) scale = std::max({scale, std::fabs(static_cast<double>(a.*m)), std::fabs(static_cast<double>(b.*m))});
    for (auto m : members) EXPECT_LE(std::fabs(static_cast<double>(a.*m) - b.*m), 1e-6 * scale) << a.*m << " vs " << b.*m;
}

void expectSv(const SV& a, const SV& b) {
    expectStage(a, b, {&SV::g, &SV::k, &SV::m0, &SV::m1, &SV::m2, &SV::a1, &SV::a2, &SV::a3, &SV::ic1, &SV::ic2});
}

void expectSos(const Sos& a, const Sos& b) { expectStage(a, b, {&Sos::b0, &Sos::b1, &Sos::b2, &Sos::a1, &Sos::a2, &Sos::s1, &Sos::s2}); }

// Magnitude in dB of one pass through line l (its gain and sections) at f. A section is
// direct + through z^-1 / (1 - feed z^-1).
double lineDb(const Fdn16Coefs& f, std::size_t l, double freq, double fs) {
    const std::complex<double> zInv = std::polar(1.0, -2.0 * M_PI * freq / fs);
    std::complex<double> h = f.gain[l];
    for (std::size_t s = 0; s < static_cast<std::size_t>(f.stages); ++s) {
        const double through = static_cast<double>(f.secOut[s][l]) * f.secIn[s][l];
        h *= static_cast<double>(f.secDirect[s][l]) + through * zInv / (1.0 - static_cast<double>(f.secFeed[s][l]) * zInv);
    }
    return 20.0 * std::log10(std::abs(h));
}

void expectLinesAgree(const Fdn16Coefs& a, const Fdn16Coefs& b, double fs) {
    for (std::size_t l = 0; l < 16; ++l) {
        for (int k = -17; 1000.0 * std::exp2(k / 3.0) <= 0.45 * fs; ++k) {   // 20 Hz up
            const double freq = 1000.0 * std::exp2(k / 3.0);
            EXPECT_NEAR(lineDb(a, l, freq, fs), lineDb(b, l, freq, fs), 1e-3) << "line " << l << " at " << freq << " Hz";
        }
        // A pass loses 60 delay / (fs T) dB.
        const double seconds = 60.0 * a.delay[l] / fs;
        for (int k = -3; k <= 3; ++k) {
            const double freq = 1000.0 * std::exp2(k);
            const double ta = seconds / -lineDb(a, l, freq, fs), tb = seconds / -lineDb(b, l, freq, fs);
            EXPECT_LE(std::fabs(ta - tb), 1e-4 * tb) << "line " << l << " at " << freq << " Hz: " << ta << " vs " << tb << " s";
        }
    }
}

void expectEarlyAgree(const RoomDesignRT& a, const RoomDesignRT& b) {
    EXPECT_EQ(a.laneKeyCount, b.laneKeyCount);
    EXPECT_EQ(a.laneKeys, b.laneKeys);
    ASSERT_EQ(a.early.laneCount, b.early.laneCount);
    EXPECT_EQ(a.early.pathLanes, b.early.pathLanes);
    EXPECT_EQ(a.early.mergedLanes, b.early.mergedLanes);
    for (int i = 0; i < a.early.laneCount; ++i) {
        const EarlyLane& x = a.early.lanes[static_cast<std::size_t>(i)];
        const EarlyLane& y = b.early.lanes[static_cast<std::size_t>(i)];
        EXPECT_EQ(x.key, y.key);
        EXPECT_EQ(x.capsule, y.capsule);
        EXPECT_EQ(x.source, y.source);
        EXPECT_EQ(x.delay, y.delay);
        EXPECT_CLOSE(x.b0, y.b0);
        EXPECT_CLOSE(x.pole, y.pole);
        EXPECT_CLOSE(x.gainDry, y.gainDry);
        EXPECT_CLOSE(x.gainScatter, y.gainScatter);
    }
    EXPECT_EQ(a.early.scatterDelays, b.early.scatterDelays);
    EXPECT_EQ(a.early.scatterPre, b.early.scatterPre);
    EXPECT_CLOSE(a.early.allpassGain, b.early.allpassGain);
    EXPECT_CLOSE(a.early.windowEnd, b.early.windowEnd);
    ASSERT_EQ(a.direct.tapCount, b.direct.tapCount);
    for (int i = 0; i < a.direct.tapCount; ++i) {
        const DirectTap& x = a.direct.taps[static_cast<std::size_t>(i)];
        const DirectTap& y = b.direct.taps[static_cast<std::size_t>(i)];
        EXPECT_EQ(x.capsule, y.capsule);
        EXPECT_EQ(x.source, y.source);
        EXPECT_EQ(x.delay, y.delay);
        EXPECT_CLOSE(x.gain, y.gain);
        EXPECT_CLOSE(x.b0, y.b0);
        EXPECT_CLOSE(x.pole, y.pole);
    }
}

void expectLateAgree(const LateLoad& a, const LateLoad& b, double fs) {
    ASSERT_EQ(a.tapCount, b.tapCount);
    EXPECT_EQ(a.tapDelay, b.tapDelay);
    for (std::size_t t = 0; t < static_cast<std::size_t>(a.tapCount); ++t) {
        EXPECT_CLOSE(a.tapGain[t], b.tapGain[t]);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_CLOSE(a.tapWeights[t][i], b.tapWeights[t][i]);
    }
    EXPECT_EQ(a.predelaySpan, b.predelaySpan);
    ASSERT_EQ(a.eqMidCount, b.eqMidCount);
    ASSERT_EQ(a.eqSideCount, b.eqSideCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.eqMidCount); ++i) expectSv(a.eqMid[i], b.eqMid[i]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.eqSideCount); ++i) expectSv(a.eqSide[i], b.eqSide[i]);
    EXPECT_EQ(a.diffuserDelay, b.diffuserDelay);
    EXPECT_CLOSE(a.diffuserGain, b.diffuserGain);

    const Fdn16Coefs& f = a.fdn;
    const Fdn16Coefs& g = b.fdn;
    EXPECT_EQ(f.delay, g.delay);
    ASSERT_EQ(f.stages, g.stages);
    EXPECT_EQ(f.sign, g.sign);
    EXPECT_EQ(f.injectMid, g.injectMid);
    EXPECT_EQ(f.injectSide, g.injectSide);
    for (std::size_t l = 0; l < 16; ++l) {
        EXPECT_CLOSE(f.outL[l], g.outL[l]);
        EXPECT_CLOSE(f.outR[l], g.outR[l]);
    }
    expectLinesAgree(f, g, fs);

    ASSERT_EQ(a.bridgeOn, b.bridgeOn);
    ASSERT_EQ(a.bridgeEqMidCount, b.bridgeEqMidCount);
    ASSERT_EQ(a.bridgeEqSideCount, b.bridgeEqSideCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.bridgeEqMidCount); ++i) expectSos(a.bridgeEqMid[i], b.bridgeEqMid[i]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.bridgeEqSideCount); ++i) expectSos(a.bridgeEqSide[i], b.bridgeEqSide[i]);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_CLOSE(a.bridgeEdges[i], b.bridgeEdges[i]);
    EXPECT_EQ(a.bridgeSpan, b.bridgeSpan);
    ASSERT_EQ(a.pulseCount, b.pulseCount);
    for (std::size_t l = 0; l < 4; ++l)
        for (std::size_t p = 0; p < static_cast<std::size_t>(a.pulseCount[l]); ++p) {
            EXPECT_EQ(a.pulseDelay[l][p], b.pulseDelay[l][p]);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_CLOSE(a.pulseWeights[l][p][k], b.pulseWeights[l][p][k]);
        }

    ASSERT_EQ(a.cohEdgeCount, b.cohEdgeCount);
    EXPECT_EQ(a.cohBandCount, b.cohBandCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.cohEdgeCount); ++i) EXPECT_CLOSE(a.cohEdges[i], b.cohEdges[i]);
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.cohBandCount); ++i) {
        EXPECT_CLOSE(a.cohSame[i], b.cohSame[i]);
        EXPECT_CLOSE(a.cohCross[i], b.cohCross[i]);
    }
    EXPECT_CLOSE(a.maxDecayS, b.maxDecayS);
    EXPECT_CLOSE(a.decayRung, b.decayRung);
}

struct Row {
    std::size_t caseIndex;   // into designCases(); past the end: the default case
    double fs;
};

class DesignAgreement : public ::testing::TestWithParam<Row> {};

TEST_P(DesignAgreement, FastKernelsAgreeWithPlainOnes) {
    const auto cases = design::testing::designCases();
    const Row row = GetParam();
    const design::cp::CaseDef c = row.caseIndex < cases.size() ? cases[row.caseIndex].c : design::cp::CaseDef{};
    auto fast = std::make_unique<RoomDesignRT>();
    auto plain = std::make_unique<RoomDesignRT>();
    {
        design::cp::S1Cache cache;
        ASSERT_TRUE(designRoom(c, row.fs, {}, *fast, nullptr, &cache));
    }
    {
        const design::ReferenceKernels reference;
        design::cp::S1Cache cache;
        ASSERT_TRUE(designRoom(c, row.fs, {}, *plain, nullptr, &cache));
    }
    EXPECT_EQ(fast->fs, plain->fs);
    expectEarlyAgree(*fast, *plain);
    expectLateAgree(fast->late, plain->late, row.fs);
}

std::vector<Row> rows() {
    std::vector<Row> r;
    const std::size_t n = design::testing::designCases().size();
    for (std::size_t i = 0; i <= n; ++i) r.push_back({i, 48000.0});
    for (double fs : {44100.0, 96000.0}) {
        r.push_back({n, fs});   // the default room
        r.push_back({4, fs});   // Chamber
        r.push_back({6, fs});   // the 8 s extreme
    }
    for (std::size_t i : {1, 5}) r.push_back({i, 96000.0});   // Vocal Booth, Small Hall: two high cuts at 96 kHz
    r.push_back({n, 47999.0});   // float phase table
    return r;
}

std::string rowName(const ::testing::TestParamInfo<Row>& p) {
    const auto cases = design::testing::designCases();
    std::string name = p.param.caseIndex < cases.size() ? cases[p.param.caseIndex].name : std::string("default");
    name += "_" + std::to_string(static_cast<int>(p.param.fs));
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DesignAgreement, ::testing::ValuesIn(rows()), rowName);

} // namespace
} // namespace qv::rvb::room
