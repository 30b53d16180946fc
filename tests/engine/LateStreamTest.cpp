/*
 * Checks a late-reverberation stream against expectations built by hand: when the first network
 * outputs arrive and with what weights, a band-split bridge path rebuilt from its parts, bridge
 * retirement, sliced clearing, priming, refusal of out-of-range records, decay to exact silence,
 * and independence from block size. Each test builds a LateLoad record, mostly from the shared
 * test records, and loads it into a freshly prepared stream. It then renders stereo through
 * ts::render and compares the result with a reference computed in the test or with a twin stream
 * fed the same input. A load must succeed before anything is rendered, and a refused record must
 * leave the previous design playing untouched.
 */
#include "qv/engine/EqStageKernels.h"
#include "qv/engine/SplitTree.h"
#include "qv/engine/LateStream.h"

#include "ExpectSameStereo.h"
#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using qv::rvb::room::LateLoad;
using qv::rvb::room::LateStream;
namespace ts = qv::rvb::test;

using ts::expectSame;

// Diffusers with gain 0 are pure delays of their length, so four of length 1 delay by 4.
LateLoad arrivalRecord() {
    // Builds a record whose output before the first recirculation can be predicted exactly:
    // zero-gain unit diffusers, a network with no stages and unit line gains, and a single
    // coherence band.
    LateLoad l;
    l.tapCount = 2;
    l.tapDelay = {100, 150, 0, 0};
    l.tapWeights[0] = {0.0f, 1.0f, 0.0f, 0.0f};   // exactly d samples old
    l.tapWeights[1] = {1.0f, 0.0f, 0.0f, 0.0f};   // d - 1 samples old
    l.tapGain = {0.8f, 0.5f, 0.0f, 0.0f};
    l.predelaySpan = 136 + 153;
    l.diffuserDelay.fill(1);
    l.diffuserGain = 0.0f;
    std::array<std::int32_t, 16> delays{};
    // Line lengths run from 400 (k = 0) to 581 (k = 15); odd k gain one extra sample, so the steps
    // alternate between 13 and 11.
    for (int k = 0; k < 16; ++k) delays[k] = 400 + 12 * k + (k % 2);
    l.fdn = ts::decayingNetwork(delays, 1.0, 1.0);
    // With no stages and unit line gains, the expected output below needs no filtering or decay
    // term.
    l.fdn.stages = 0;
    l.fdn.gain.fill(1.0f);
    // Only coherence band 0 is set, and the test below mixes with it as L = 0.7 netL + 0.2 netR
    // and R = 0.2 netL + 0.7 netR.
    l.cohSame[0] = 0.7f;
    l.cohCross[0] = 0.2f;
    return l;
}

TEST(LateStream, FirstArrivalsLandOnTheirDesignedSamplesWithTheirWeights) {
    LateLoad const rec = arrivalRecord();
    constexpr int kLatency = 4;   // the four unit diffusers
    constexpr int kWindow = 900;  // before the first recirculation (>= 4 + 99 + 2 * 400)
    struct Input { char const* name; float l, r; };
    // Left only, mono and right only drive the side term with each sign and with zero.
    for (Input const in : {Input{"left only", 1.0f, 0.0f}, Input{"mono", 1.0f, 1.0f}, Input{"right only", 0.0f, 1.0f}}) {
        SCOPED_TRACE(in.name);
        auto stream = ts::preparedStream();
        ASSERT_TRUE(stream->load(rec));
        // Mono gives mid 1 and side 0; left only gives mid 0.5 and side 0.5; right only gives mid
        // 0.5 and side -0.5.
        float const mid = 0.5f * (in.l + in.r);
        float const side = 0.5f * (in.l - in.r);
        std::vector<double> netL(kWindow, 0.0), netR(kWindow, 0.0);
        // Tap 0's weights pick the sample exactly 100 old; tap 1's pick the one 149 old (d - 1 of
        // 150).
        int const readAge[2] = {100, 149};
        for (int t = 0; t < 2; ++t) {
            for (int p = 0; p < 16; ++p) {
                // Each tap feeds every line with a Hadamard-row sign, chosen by the tap's mid and
                // side injection indices.
                double const h = ts::hadamardSign(p, rec.fdn.injectMid[t]) * static_cast<double>(mid)
                                 + ts::hadamardSign(p, rec.fdn.injectSide[t]) * static_cast<double>(side);
                // The injection is scaled by 0.25 and by the tap gain, so tap 0 with mono input
                // puts plus or minus 0.2 into each line.
                double const y = 0.25 * rec.tapGain[t] * h;
                // For example, mono input through tap 0 on the 400-sample line lands at 4 + 100 +
                // 400 = 504; the latest arrival, tap 1 on the 581-sample line, lands at 734,
                // inside the window.
                int const at = kLatency + readAge[t] + rec.fdn.delay[p];
                netL[at] += rec.fdn.outL[p] * y;
                netR[at] += rec.fdn.outR[p] * y;
            }
        }
        // A single impulse at sample 0 carries the chosen channel levels.
        ts::Stereo input(kWindow);
        input.l[0] = in.l;
        input.r[0] = in.r;
        ts::Stereo const out = ts::render(*stream, input, 128);
        for (int i = 0; i < kWindow; ++i) {
            double const wantL = 0.7 * netL[i] + 0.2 * netR[i];
            double const wantR = 0.2 * netL[i] + 0.7 * netR[i];
            ASSERT_NEAR(out.l[i], wantL, 1e-6) << "left at " << i;
            ASSERT_NEAR(out.r[i], wantR, 1e-6) << "right at " << i;
        }
    }
}

TEST(LateStream, BridgeAloneAddsBandSplitPulsesOfTheRawInput) {
    LateLoad rec = ts::withBridge(ts::typicalLate());
    // Both outputs are then compared with pulse sums taken from the bridge bands alone.
    rec.tapCount = 0;   // no taps: the network stays silent, only the bridge sounds
    rec.cohEdgeCount = 0;
    // One band with same 1 and cross 0 passes the bridge's sums through unmixed.
    rec.cohBandCount = 1;
    rec.cohSame[0] = 1.0f;
    rec.cohCross[0] = 0.0f;
    rec.pulseWeights[3][1] = {0.0f, 0.0f, 0.0f};   // a silent pulse adds nothing
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(rec));
    ts::Stereo const in = ts::noise(3000, 5);
    ts::Stereo const out = ts::render(*stream, in, 100);

    // Reference: the bridge equaliser and split run on the whole signal, pulses added late.
    qv::rvb::SplitTree treeMid, treeSide;
    // Split trees built from the record's two bridge edges give the three bands read below, at the
    // test rate.
    ASSERT_TRUE(treeMid.init(rec.bridgeEdges.data(), 2, 4, ts::kLateFs));
    ASSERT_TRUE(treeSide.init(rec.bridgeEdges.data(), 2, 4, ts::kLateFs));
    std::vector<float> bandMid[3], bandSide[3];
    // Only the mid path gets the first bridge EQ section; side reaches its tree unequalised. The
    // copy keeps its state across blocks.
    qv::rvb::Sos eq = rec.bridgeEqMid[0];
    // The reference runs in the same 100-sample blocks as the render above.
    for (std::size_t t = 0; t < in.l.size(); t += 100) {
        float mid[100], side[100];
        for (int i = 0; i < 100; ++i) {
            mid[i] = 0.5f * (in.l[t + i] + in.r[t + i]);
            side[i] = 0.5f * (in.l[t + i] - in.r[t + i]);
        }
        qv::rvb::runStage(eq, mid, 100);
        treeMid.run(mid, 100, false);
        treeSide.run(side, 100, false);
        for (int b = 0; b < 3; ++b) {
            bandMid[b].insert(bandMid[b].end(), treeMid.band(b), treeMid.band(b) + 100);
            bandSide[b].insert(bandSide[b].end(), treeSide.band(b), treeSide.band(b) + 100);
        }
    }
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        double want[2] = {0.0, 0.0};
        // Lists 0 and 1 sum into the left output, and lists 2 and 3 into the right; even lists
        // read the mid bands, odd lists the side bands.
        for (int list = 0; list < 4; ++list) {
            auto const& bands = list % 2 == 0 ? bandMid : bandSide;
            for (int p = 0; p < rec.pulseCount[list]; ++p) {
                // A pulse delayed by d samples adds nothing before sample d.
                long const at = static_cast<long>(i) - rec.pulseDelay[list][p];
                if (at < 0) continue;
                for (int b = 0; b < 3; ++b) want[list / 2] += rec.pulseWeights[list][p][b] * bands[b][at];
            }
        }
        ASSERT_NEAR(out.l[i], want[0], 2e-6) << "left at " << i;
        ASSERT_NEAR(out.r[i], want[1], 2e-6) << "right at " << i;
    }
}

TEST(LateStream, RetiringBridgeWaitsForQuietThenFadesOutForGood) {
    LateLoad rec = ts::withBridge(ts::typicalLate());
    // Without taps only the bridge sounds, so a zero output below means the bridge is off.
    rec.tapCount = 0;
    auto retiring = ts::preparedStream();
    auto twin = ts::preparedStream();
    ASSERT_TRUE(retiring->load(rec));
    ASSERT_TRUE(twin->load(rec));
    retiring->retireBridge(480, 2400);

    ts::Stereo const loud = ts::noise(4800, 9);
    // While the input is loud, the retiring stream matches one never told to retire, and its
    // bridge stays active.
    expectSame(ts::render(*retiring, loud), ts::render(*twin, loud), "loud input: full weight");
    EXPECT_TRUE(retiring->bridgeActive());

    // Forty spans of silence let the stream find quiet and finish the fade. After that the bridge
    // is neither active nor retiring, and the last span is exactly zero.
    ts::Stereo const silence(128 * 40);
    ts::Stereo const fading = ts::render(*retiring, silence);
    EXPECT_FALSE(retiring->bridgeActive());
    EXPECT_FALSE(retiring->bridgeRetiring());
    for (std::size_t i = fading.l.size() - 128; i < fading.l.size(); ++i) {
        ASSERT_EQ(fading.l[i], 0.0f) << i;
        ASSERT_EQ(fading.r[i], 0.0f) << i;
    }

    // Off for the rest of the stream's life: loud input no longer reaches the output.
    ts::Stereo const after = ts::render(*retiring, loud);
    for (std::size_t i = 0; i < after.l.size(); ++i) {
        ASSERT_EQ(after.l[i], 0.0f) << i;
        ASSERT_EQ(after.r[i], 0.0f) << i;
    }
}

TEST(LateStream, SlicedClearLeavesTheStreamAsFreshAsAFullClear) {
    LateLoad const rec = ts::withBridge(ts::typicalLate());
    auto used = ts::preparedStream();
    ASSERT_TRUE(used->load(rec));
    // Rendering noise first leaves state that the clear has to wipe.
    ts::render(*used, ts::noise(9000, 1));

    // A zero budget makes no progress on a dirty stream and reports that it is unfinished.
    EXPECT_FALSE(used->clearSlice(0));
    int calls = 0;
    while (!used->clearSlice(50000)) ++calls;
    // With a budget of 50000 per call, the clear takes more than three calls here.
    EXPECT_GT(calls, 3);
    EXPECT_TRUE(used->zeroed());
    // On an already zeroed stream, even a zero budget reports done.
    EXPECT_TRUE(used->clearSlice(0));
    ASSERT_TRUE(used->load(rec));   // takes the small reset only
    // Loading marks the stream as no longer zeroed.
    EXPECT_FALSE(used->zeroed());

    auto fresh = ts::preparedStream();
    ASSERT_TRUE(fresh->load(rec));
    ts::Stereo const in = ts::noise(6000, 2);
    // The cleared and reloaded stream must render sample-exactly like a fresh one.
    expectSame(ts::render(*used, in), ts::render(*fresh, in), "after sliced clear");

    // markDirty makes a clear necessary again.
    used->markDirty();
    EXPECT_TRUE(used->clearSlice(~std::uint64_t{0}));   // one call finishes with a large budget
}

// A stream primed ahead of the load, even over another record's priming or after a refused one,
// plays exactly as after a plain load.
TEST(LateStream, PrimedStartIsExactlyAPlainLoad) {
    LateLoad const rec = ts::withBridge(ts::typicalLate());
    // The other record differs in bridge edges, pulse lists and coherence bands, so priming with
    // it leaves state that rec must replace.
    LateLoad other = rec;
    other.bridgeEdges = {300.0, 2500.0};
    other.pulseCount[1] = 3;
    other.pulseDelay[0][0] += 5;
    other.cohEdgeCount = 1;
    other.cohBandCount = 2;
    other.cohEdges[0] = 900.0;
    other.cohSame[1] = 0.3f;
    LateLoad tooLong = rec;
    // This span exceeds the band ring, so priming with it is refused, and the load that follows
    // must still match the plain one.
    tooLong.bridgeSpan = 1 << 30;

    auto plain = ts::preparedStream();
    ASSERT_TRUE(plain->load(rec));
    ts::Stereo const in = ts::noise(6000, 4);
    ts::Stereo const want = ts::render(*plain, in);

    auto primed = ts::preparedStream();
    ASSERT_TRUE(primed->prime(other));
    ASSERT_TRUE(primed->prime(rec));
    EXPECT_FALSE(primed->prime(tooLong));
    // The second argument, true, loads on top of the priming; the result must match the plain load
    // exactly.
    ASSERT_TRUE(primed->load(rec, true));
    expectSame(ts::render(*primed, in), want, "primed");

    auto unprimed = ts::preparedStream();
    ASSERT_TRUE(unprimed->prime(other));
    ASSERT_TRUE(unprimed->load(rec));   // not primed with this record: sets the bridge up itself
    expectSame(ts::render(*unprimed, in), want, "primed with another record");
}

struct RefusalCase {
    char const* name;
    // Edits the record and may read the stream's capacities (ring, band ring, diffuser, network)
    // to step just past them.
    std::function<void(LateLoad&, LateStream const&)> change;
};

TEST(LateStream, RefusesRecordsOutOfRangeAndKeepsPlaying) {
    std::vector<RefusalCase> const cases{
        {"predelay span one above the ring", [](LateLoad& l, LateStream const& s) { l.predelaySpan = s.ringLength() + 1; }},
        {"five taps", [](LateLoad& l, LateStream const&) { l.tapCount = 5; }},
        {"negative tap count", [](LateLoad& l, LateStream const&) { l.tapCount = -1; }},
        {"tap delay negative", [](LateLoad& l, LateStream const&) { l.tapDelay[1] = -1; }},
        {"tap delay past the ring", [](LateLoad& l, LateStream const& s) { l.tapDelay[0] = static_cast<int>(s.ringLength()); }},
        {"bridge span above its ring", [](LateLoad& l, LateStream const& s) { l = ts::withBridge(l); l.bridgeSpan = s.bandRingLength() + 1; }},
        {"diffuser delay 0", [](LateLoad& l, LateStream const&) { l.diffuserDelay[5] = 0; }},
        {"diffuser delay above capacity", [](LateLoad& l, LateStream const& s) { l.diffuserDelay[2] = s.diffuserCapacity() + 1; }},
        {"eleven mid EQ stages", [](LateLoad& l, LateStream const&) { l.eqMidCount = 11; }},
        {"negative side EQ count", [](LateLoad& l, LateStream const&) { l.eqSideCount = -1; }},
        {"five network stages", [](LateLoad& l, LateStream const&) { l.fdn.stages = 5; }},
        {"injection line 16", [](LateLoad& l, LateStream const&) { l.fdn.injectSide[3] = 16; }},
        {"network delay above capacity", [](LateLoad& l, LateStream const& s) { l.fdn.delay[7] = s.network().capacity() + 1; }},
        {"eleven bridge sections", [](LateLoad& l, LateStream const&) { l = ts::withBridge(l); l.bridgeEqSideCount = 11; }},
        {"negative pulse count", [](LateLoad& l, LateStream const&) { l = ts::withBridge(l); l.pulseCount[2] = -1; }},
        {"pulse delay past the band ring", [](LateLoad& l, LateStream const& s) { l = ts::withBridge(l); l.pulseDelay[1][0] = static_cast<int>(s.bandRingLength()); }},
        {"seven coherence edges", [](LateLoad& l, LateStream const&) { l.cohEdgeCount = 7; l.cohBandCount = 8; }},
        {"band count not edges + 1", [](LateLoad& l, LateStream const&) { l.cohBandCount = 2; }},
    };
    LateLoad const playing = ts::typicalLate();
    for (RefusalCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream and its twin take the same noise, so their states match before the bad record
        // is offered.
        auto stream = ts::preparedStream();
        auto twin = ts::preparedStream();
        ASSERT_TRUE(stream->load(playing));
        ASSERT_TRUE(twin->load(playing));
        ts::Stereo const in = ts::noise(1024, 4);
        ts::render(*stream, in);
        ts::render(*twin, in);
        LateLoad bad = playing;
        c.change(bad, *stream);
        // Classify, retarget and load must all refuse every bad record.
        EXPECT_EQ(stream->classify(bad, false), LateStream::kUnreachable);
        EXPECT_FALSE(stream->retarget(bad, 1, true));
        EXPECT_FALSE(stream->load(bad));
        ts::Stereo const next = ts::noise(1024, 6);
        // The stream that refused must still play sample for sample like the twin.
        expectSame(ts::render(*stream, next), ts::render(*twin, next), "previous design keeps playing");
    }

    auto stream = ts::preparedStream();
    LateLoad edge = playing;
    // A predelay span equal to the ring length is accepted, while one sample more is refused in
    // the first case.
    edge.predelaySpan = stream->ringLength();
    EXPECT_TRUE(stream->load(edge));
}

TEST(LateStream, SilenceInGivesExactSilenceOutAfterTheTail) {
    // Flushing denormals to zero lets the decaying state reach exact zero.
    ts::FlushDenormalsForTest ftz;
    LateLoad const rec = ts::withBridge(ts::typicalLate());
    auto stream = ts::preparedStream();
    ASSERT_TRUE(stream->load(rec));
    ts::render(*stream, ts::noise(24000, 8));
    ts::Stereo const silence(128 * 375);   // 1 s of 0.5 s decay: far below -90 dB, not yet 0
    ts::Stereo out = ts::render(*stream, silence);
    int blocks = 0;
    auto blockSilent = [&] {
        for (std::size_t i = out.l.size() - 128; i < out.l.size(); ++i) {
            if (out.l[i] != 0.0f || out.r[i] != 0.0f) return false;
        }
        return true;
    };
    // Follow the tail in 1 s steps; with flush-to-zero every state must reach exact zero
    // (the network may still hold values too small to survive the output filters).
    while (!(blockSilent() && stream->network().storageEnergy() == 0.0) && blocks < 30) {
        out = ts::render(*stream, silence);
        ++blocks;
    }
    // blocks + 1 counts the seconds of silence rendered.
    ASSERT_TRUE(blockSilent()) << "still sounding after " << blocks + 1 << " s";
    ASSERT_EQ(stream->network().storageEnergy(), 0.0) << "after " << blocks + 1 << " s";
    // The first 20 input-EQ stages must hold exactly zero in both state values.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(stream->inputEq().currentStage(i).ic1, 0.0f);
        EXPECT_EQ(stream->inputEq().currentStage(i).ic2, 0.0f);
    }
    // One further second of silence must stay exactly zero throughout.
    out = ts::render(*stream, silence);
    for (std::size_t i = 0; i < out.l.size(); ++i) {
        ASSERT_EQ(out.l[i], 0.0f) << i;
        ASSERT_EQ(out.r[i], 0.0f) << i;
    }
}

TEST(LateStream, BlockSizeDoesNotChangeTheOutput) {
    LateLoad const rec = ts::withBridge(ts::typicalLate());
    auto a = ts::preparedStream();
    auto b = ts::preparedStream();
    ASSERT_TRUE(a->load(rec));
    ASSERT_TRUE(b->load(rec));
    // Forty spans of 128 samples split evenly into both span sizes.
    ts::Stereo const in = ts::noise(128 * 40, 12);
    // Same flush points (multiples of 128), different spans: every path is sample-exact.
    expectSame(ts::render(*b, in, 32), ts::render(*a, in, 128), "32-sample spans");
}

} // namespace
