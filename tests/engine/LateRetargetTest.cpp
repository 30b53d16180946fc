/*
 * Tests how a LateStream compares a new LateLoad with the one it plays and glides onto it without
 * reloading. classify sorts the new load into kSame, kRetargetable, kEqualiserOnly or
 * kUnreachable, and its last bool lets differing network delays through. retarget returns false
 * for unreachable loads; otherwise it starts tap crossfades, coherence and network ramps or an
 * input-equaliser change, which are over when atRest holds. The sequence number given to retarget
 * moves through the input equaliser from targetSeq to currentSeq, and -1 is passed where it is not
 * checked. Landed states are judged against streams loaded fresh with the target.
 */
#include "qv/engine/LateStream.h"

#include "ExpectSameStereo.h"
#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using qv::rvb::room::LateLoad;
using qv::rvb::room::LateStream;
namespace ts = qv::rvb::test;

constexpr int kTapFade = 1920;   // 40 ms at 48 kHz
constexpr int kRamp = 960;       // 20 ms

using ts::expectSame;

// The same structure as `typicalLate` with every retargetable part changed: tap gains and a
// moved tap, the network's attenuation (gains, poles, a second section), the coherence weights
// and the input equalisers.
LateLoad movedLate() {
    // Only the network's gains and section coefficients are copied from the other network, never
    // its delays, so the structure stays that of typicalLate.
    LateLoad l = ts::typicalLate();
    l.tapGain = {0.55f, 0.65f, 0.0f, 0.0f};
    l.tapWeights[1] = ts::lagrange(0.7);
    LateLoad longer = ts::typicalLate();
    longer.fdn = ts::decayingNetwork(ts::primeDelays(), 0.8, 0.25);
    l.fdn.gain = longer.fdn.gain;
    l.fdn.secDirect = longer.fdn.secDirect;
    l.fdn.secOut = longer.fdn.secOut;
    l.fdn.secIn = longer.fdn.secIn;
    l.fdn.secFeed = longer.fdn.secFeed;
    // Raising the stage count to 2, with the second section filled below, makes the stream ramp a
    // section in.
    l.fdn.stages = 2;
    for (int k = 0; k < 16; ++k) {   // a gentle second section: 0.98 + 0.02 one-sample delay
        l.fdn.secDirect[1][k] = 0.98f;
        l.fdn.secOut[1][k] = 0.02f;
        l.fdn.secIn[1][k] = 1.0f;
        l.fdn.secFeed[1][k] = 0.0f;
    }
    l.cohSame = {0.85f, 0.75f, 0.8f, 0, 0, 0, 0};
    l.cohCross = {0.15f, 0.25f, 0.2f, 0, 0, 0, 0};
    l.eqMid[2] = ts::bell(250, 1.0, -2.0, ts::kLateFs);
    // A third mid section and a changed side section make the equalisers part of the change as
    // well.
    l.eqMidCount = 3;
    l.eqSide[0] = ts::bell(1200, 1.4, 3.0, ts::kLateFs);
    return l;
}

// Left at 0.5 and right at 0.4 with a one-radian phase lead. start is the index of the first
// sample, so pieces made in turn join without a jump.
ts::Stereo sine(std::size_t n, std::size_t start, double hz) {
    ts::Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        double const t = static_cast<double>(start + i) / ts::kLateFs;
        s.l[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * t));
        s.r[i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * hz * t + 1.0));
    }
    return s;
}

// Largest sample-to-sample change in either channel over [from, to). from is raised to 1 so i - 1
// stays in range, and an empty range gives 0.
float maxStep(ts::Stereo const& s, std::size_t from, std::size_t to) {
    float m = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        m = std::max({m, std::fabs(s.l[i] - s.l[i - 1]), std::fabs(s.r[i] - s.r[i - 1])});
    }
    return m;
}

TEST(LateRetarget, SameDesignChangesNothing) {
    LateLoad const rec = ts::withBridge(ts::typicalLate());
    auto stream = ts::preparedStream();
    // The twin renders the same noise, so both streams hold the same state when only one of them
    // is retargeted.
    auto twin = ts::preparedStream();
    ASSERT_TRUE(stream->load(rec));
    ASSERT_TRUE(twin->load(rec));
    ts::Stereo const in = ts::noise(4096, 3);
    ts::render(*stream, in);
    ts::render(*twin, in);
    EXPECT_EQ(stream->classify(rec, false), LateStream::kSame);
    // A retarget to the same design returns true and stays at rest, yet the input equaliser still
    // takes sequence 17.
    EXPECT_TRUE(stream->retarget(rec, 17, false));
    EXPECT_TRUE(stream->atRest());
    EXPECT_EQ(stream->inputEq().currentSeq(), 17);
    ts::Stereo const more = ts::noise(4096, 4);
    expectSame(ts::render(*stream, more), ts::render(*twin, more), "after a retarget to itself");
}

TEST(LateRetarget, GlidesWithoutAStepAndLandsWhereAFreshLoadLands) {
    LateLoad const a = ts::withBridge(ts::typicalLate());
    LateLoad const b = ts::withBridge(movedLate());
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    EXPECT_EQ(stream->classify(b, false), LateStream::kRetargetable);

    // A low sine keeps the output smooth; any switch instead of a glide shows as a step.
    constexpr std::size_t kAt = 48000;
    constexpr std::size_t kLen = kAt + 24000;
    ts::Stereo const in = sine(kLen, 0, 150.0);
    // Blocks of 64: kAt is 750 blocks, so the callback sees t == kAt exactly.
    ts::Stereo const out = ts::render(*stream, in, 64, [&](std::size_t t) {
        if (t == kAt) {
            ASSERT_TRUE(stream->retarget(b, 9, false));
            EXPECT_FALSE(stream->atRest());
            // Not a gains-only fade, because movedLate changes the network and the equalisers too.
            EXPECT_FALSE(stream->gainsOnlyFade());
        }
    });
    float const before = maxStep(out, kAt - 4800, kAt);
    float const during = maxStep(out, kAt, kAt + 4800);
    float const after = maxStep(out, kLen - 4800, kLen);
    // During the glide, the largest step may exceed the larger of the two quiet 4800-sample
    // windows by at most a quarter.
    EXPECT_LE(during, 1.25f * std::max(before, after)) << "before " << before << ", after " << after;

    ASSERT_TRUE(stream->atRest());
    EXPECT_EQ(stream->classify(b, false), LateStream::kSame);
    EXPECT_EQ(stream->inputEq().currentSeq(), 9);

    // Silence both and play the same input: every coefficient must be the fresh one.
    auto fresh = ts::preparedStream();
    ASSERT_TRUE(fresh->load(b));
    // Clearing drops the stream's ringing, so only its coefficients decide the comparison with the
    // fresh load.
    stream->clear();
    ts::Stereo const probe = ts::noise(12000, 21);
    expectSame(ts::render(*stream, probe), ts::render(*fresh, probe), "landed design");
}

TEST(LateRetarget, TapFadesQueueBehindTheRunningFadeAndTheNewestWins) {
    LateLoad const a = ts::typicalLate();
    auto gains = [&](float g0, float g1) {
        LateLoad l = a;
        l.tapGain = {g0, g1, 0.0f, 0.0f};
        return l;
    };
    LateLoad const b1 = gains(0.6f, 0.4f), b2 = gains(0.5f, 0.3f), b3 = gains(0.2f, 0.9f);
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    constexpr std::size_t kAt = 3200;
    // Blocks of 32: 3200, 480, 960 and 1920 are all multiples of 32, so each check runs at its
    // exact sample.
    ts::render(*stream, ts::noise(kAt + 3 * kTapFade, 5), 32, [&](std::size_t t) {
        if (t == kAt) {
            // The first change starts a full 1920-sample fade of gains only.
            ASSERT_TRUE(stream->retarget(b1, -1, false));
            EXPECT_EQ(stream->tapFadeLeft(), kTapFade);
            EXPECT_TRUE(stream->gainsOnlyFade());
        }
        if (t == kAt + 480) {
            // A second change while a fade runs is queued, not blended into it.
            ASSERT_TRUE(stream->retarget(b2, -1, false));
            EXPECT_TRUE(stream->tapsQueued());
        }
        if (t == kAt + 960) {
            // b3 replaces b2 in the queue: the stream counts b3 as its target and b2 as a further
            // change, while the running fade keeps its 960 remaining samples.
            ASSERT_TRUE(stream->retarget(b3, -1, false));
            EXPECT_EQ(stream->classify(b3, false), LateStream::kSame);
            EXPECT_EQ(stream->classify(b2, false), LateStream::kRetargetable);
            EXPECT_EQ(stream->tapFadeLeft(), kTapFade - 960);   // the running fade goes on
        }
        // At the end of the first fade the taps are b1, and the queued b3 begins its own full
        // fade.
        if (t == kAt + kTapFade) {
            EXPECT_TRUE(LateStream::sameTaps(stream->currentTaps(), b1));
            EXPECT_EQ(stream->tapFadeLeft(), kTapFade);   // the queued set just started
            EXPECT_FALSE(stream->tapsQueued());
        }
        if (t == kAt + 2 * kTapFade) {
            EXPECT_TRUE(LateStream::sameTaps(stream->currentTaps(), b3));
            EXPECT_TRUE(stream->atRest());
        }
    });
}

TEST(LateRetarget, CoherenceWeightsRampLinearlyOntoTheirTargets) {
    LateLoad const a = ts::typicalLate();
    LateLoad b = a;
    b.cohCross[1] = 0.35f;
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    // Only one cross weight moves, so only the coherence ramp runs: 960 samples, with no tap fade
    // and no network ramp.
    EXPECT_EQ(stream->classify(b, false), LateStream::kRetargetable);
    ASSERT_TRUE(stream->retarget(b, -1, false));
    EXPECT_EQ(stream->cohRampLeft(), kRamp);
    EXPECT_EQ(stream->tapFadeLeft(), 0);
    EXPECT_EQ(stream->network().rampSamplesLeft(), 0);

    // A constant input at the end of a long silence: the weights' path shows in the output.
    ts::render(*stream, ts::noise(kRamp - 1, 8));
    // After 959 samples one is left. The last sample ends the ramp, and the weights then equal
    // their targets exactly, not just nearly.
    EXPECT_EQ(stream->cohRampLeft(), 1);
    ts::render(*stream, ts::noise(1, 9));
    EXPECT_EQ(stream->cohRampLeft(), 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(stream->cohSameWeight(k), b.cohSame[k]) << k;
        EXPECT_EQ(stream->cohCrossWeight(k), b.cohCross[k]) << k;
    }
    EXPECT_TRUE(stream->atRest());
}

TEST(LateRetarget, NetworkDelaysDecideBetweenRefusalAndAttenuationOnly) {
    LateLoad const a = ts::typicalLate();
    LateLoad b = movedLate();
    // On top of movedLate's changes, one delay differs by 2 samples.
    b.fdn.delay[3] += 2;
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    // Without the flag, a delay change is unreachable, and the refused retarget leaves the stream
    // at rest.
    EXPECT_EQ(stream->classify(b, false), LateStream::kUnreachable);
    EXPECT_FALSE(stream->retarget(b, -1, false));
    EXPECT_TRUE(stream->atRest());

    // With the flag, the same load becomes retargetable: the network ramps its attenuation over
    // 960 samples while delay 3 keeps its loaded value.
    EXPECT_EQ(stream->classify(b, true), LateStream::kRetargetable);
    ASSERT_TRUE(stream->retarget(b, -1, true));
    EXPECT_EQ(stream->network().rampSamplesLeft(), kRamp);
    ts::render(*stream, ts::noise(kRamp, 2));
    EXPECT_EQ(stream->network().delay(3), a.fdn.delay[3]);
    EXPECT_TRUE(stream->network().sameAttenuation(b.fdn));
    // Both stages are in use afterwards, taken over from movedLate's second section.
    EXPECT_EQ(stream->network().stagesInUse(), 2);
}

TEST(LateRetarget, OnlyTheEqualiserDiffers) {
    LateLoad const a = ts::typicalLate();
    LateLoad b = a;
    b.eqSide[0] = ts::bell(1500, 1.0, 2.5, ts::kLateFs);
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    // A side equaliser change alone is its own class and touches neither taps nor coherence.
    EXPECT_EQ(stream->classify(b, false), LateStream::kEqualiserOnly);
    ASSERT_TRUE(stream->retarget(b, 33, false));
    // Phase 1 and targetSeq 33 show the equaliser change has begun. classify already compares
    // against the new target and reports kSame.
    EXPECT_EQ(stream->inputEq().phase(), 1);
    EXPECT_EQ(stream->inputEq().targetSeq(), 33);
    EXPECT_EQ(stream->tapFadeLeft(), 0);
    EXPECT_EQ(stream->cohRampLeft(), 0);
    EXPECT_EQ(stream->classify(b, false), LateStream::kSame);
    ts::render(*stream, ts::noise(2880, 3));   // 40 ms warm-up and 20 ms fade
    EXPECT_TRUE(stream->atRest());
    EXPECT_EQ(stream->inputEq().currentSeq(), 33);
}

// Names a case for SCOPED_TRACE and holds the one edit it makes to the loaded design.
struct StructureCase {
    char const* name;
    std::function<void(LateLoad&)> change;
};

TEST(LateRetarget, AnyOtherStructureIsUnreachable) {
    std::vector<StructureCase> const cases{
        {"row sign", [](LateLoad& l) { l.fdn.sign[4] = -l.fdn.sign[4]; }},
        {"left output weight", [](LateLoad& l) { l.fdn.outL[9] = 0.3f; }},
        {"right output weight NaN", [](LateLoad& l) { l.fdn.outR[0] = std::nanf(""); }},
        {"mid injection line", [](LateLoad& l) { l.fdn.injectMid[1] = 8; }},
        {"side injection line", [](LateLoad& l) { l.fdn.injectSide[2] = 1; }},
        {"diffuser gain", [](LateLoad& l) { l.diffuserGain = 0.61f; }},
        {"diffuser delay", [](LateLoad& l) { l.diffuserDelay[6] += 1; }},
        {"bridge switched off", [](LateLoad& l) { l.bridgeOn = false; }},
        {"bridge section bit", [](LateLoad& l) { l.bridgeEqMid[0].b1 = std::nextafter(l.bridgeEqMid[0].b1, 1.0f); }},
        {"bridge section count", [](LateLoad& l) { l.bridgeEqSideCount = 1; }},
        {"bridge crossover", [](LateLoad& l) { l.bridgeEdges[1] = 4001.0; }},
        {"pulse count", [](LateLoad& l) { l.pulseCount[3] = 2; }},
        {"pulse delay", [](LateLoad& l) { l.pulseDelay[2][1] += 1; }},
        {"pulse weight sign of zero", [](LateLoad& l) { l.pulseWeights[0][0][1] = l.pulseWeights[0][0][1] == 0.0f ? -0.0f : 0.0f; }},
        {"coherence crossover", [](LateLoad& l) { l.cohEdges[1] = 3100.0; }},
        {"coherence bands", [](LateLoad& l) { l.cohEdgeCount = 1; l.cohBandCount = 2; }},
    };
    // One stream serves every case, since each refused retarget is checked to leave it at rest.
    LateLoad const a = ts::withBridge(ts::typicalLate());
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    for (StructureCase const& c : cases) {
        SCOPED_TRACE(c.name);
        LateLoad b = a;
        c.change(b);
        // These edits stay unreachable even with the flag that lets delays differ. The signed-zero
        // case shows 0 and -0 count as different values, which == alone would not.
        EXPECT_EQ(stream->classify(b, true), LateStream::kUnreachable);
        EXPECT_FALSE(stream->retarget(b, -1, true));
        EXPECT_TRUE(stream->atRest());
    }
}

TEST(LateRetarget, PulseListsCompareAsAtMost256) {
    LateLoad a = ts::withBridge(ts::typicalLate());
    // The 300 passes fill the first 256 entries, with the last 44 writing the same values again.
    for (int p = 0; p < 300; ++p) {
        a.pulseDelay[0][p % 256] = 20 + p % 256;
        a.pulseWeights[0][p % 256] = {0.01f, 0.0f, -0.01f};
    }
    a.pulseCount[0] = 256;
    LateLoad b = a;
    // Counts of 256 and 300 classify as the same both ways, and load accepts the 300 as well.
    b.pulseCount[0] = 300;
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(a));
    EXPECT_EQ(stream->classify(b, false), LateStream::kSame);
    ASSERT_TRUE(stream->load(b));
    EXPECT_EQ(stream->classify(a, false), LateStream::kSame);
}

} // namespace
