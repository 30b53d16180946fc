/*
 * Tests the early-reflection stream against hand-built loads from EarlyTestLoads.h and real
 * designs from the early design. Each test makes a stream with prepared(), loads a design, then
 * renders blocks that add into zeroed outputs. The tests cover which loads fits and load refuse,
 * the exact delay a lane reads, and how retarget chooses between a glide, a linear crossfade and a
 * sine crossfade. They also check that the crossfade gains follow their curves, a glide ends
 * exactly like a fresh load, a second scatter change waits for the old tail, and the flush flag
 * zeroes tiny lane states.
 */
#include "TestRate.h"
#include "qv/design/EarlyDesign.h"
#include "qv/engine/EarlyStream.h"

#include "EarlyTestLoads.h"
#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using qv::rvb::room::EarlyLoad;
using qv::rvb::room::EarlyStream;
namespace ts = qv::rvb::test;

using qv::rvb::test::kFs;
// Exponent applied to the sine crossfade curve in CrossfadeGainsFollowTheirCurves: the expected
// gain is sin(...) raised to this power.
constexpr double kExp = 1.4948676426993133;

std::unique_ptr<EarlyStream> prepared() {
    auto s = std::make_unique<EarlyStream>();
    // The 32768-sample ring that FitsRefusesWhatTheBuffersCannotHold checks comes from this
    // prepare, so every test loads only after calling it.
    s->prepare(kFs, 0.6, 0.03);
    return s;
}

// Renders `in` in blocks, adding into a zeroed output.
ts::Stereo run(EarlyStream& s, ts::Stereo const& in, int block = 64) {
    // Starts at zero because process adds into the output, so the result holds only what the
    // stream contributes.
    ts::Stereo out(in.l.size());
    for (std::size_t t = 0; t < in.l.size(); t += block) {
        // The last block may be shorter: 100 samples in blocks of 64 run as 64, then 36.
        int const n = static_cast<int>(std::min<std::size_t>(block, in.l.size() - t));
        // The flag is true when the block ends on a multiple of 128 samples, so with blocks of 64
        // every second block flushes.
        s.process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n, (t + n) % 128 == 0);
    }
    return out;
}

ts::Stereo constant(std::size_t n, float v = 1.0f) {
    ts::Stereo s(n);
    std::fill(s.l.begin(), s.l.end(), v);
    std::fill(s.r.begin(), s.r.end(), v);
    return s;
}

// The lane delay bounds pin the longest lane delay below ring − 129: 32768 − 130 + 0.99 fits, but
// 32768 − 129 does not.
TEST(EarlyStream, FitsRefusesWhatTheBuffersCannotHold) {
    auto s = prepared();
    ASSERT_EQ(s->ring(), 32768u);
    EarlyLoad const base = ts::earlyLoad(ts::plainLane(1, 0, 0, 100.0));
    struct Case {
        char const* name;
        void (*change)(EarlyLoad&);
        bool fits;
    };
    // Each case changes one field of a one-lane load and says whether the stream must take it. The
    // labels give the limits: pre-delay up to 96, all-pass lengths from 1 to 1440, at most 192
    // lanes. A load with no lanes fits.
    Case const cases[] = {
        {"base", [](EarlyLoad&) {}, true},
        {"longest lane delay", [](EarlyLoad& e) { e.lanes[0].delay = 32768.0 - 130.0 + 0.99; }, true},
        {"lane delay one beyond", [](EarlyLoad& e) { e.lanes[0].delay = 32768.0 - 129.0; }, false},
        {"negative delay", [](EarlyLoad& e) { e.lanes[0].delay = -0.5; }, false},
        {"NaN delay", [](EarlyLoad& e) { e.lanes[0].delay = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"capsule 2", [](EarlyLoad& e) { e.lanes[0].capsule = 2; }, false},
        {"source -1", [](EarlyLoad& e) { e.lanes[0].source = -1; }, false},
        {"193 lanes", [](EarlyLoad& e) { e.laneCount = 193; }, false},
        {"negative lane count", [](EarlyLoad& e) { e.laneCount = -1; }, false},
        {"pre-delay at 2 ms", [](EarlyLoad& e) { e.scatterPre = 96; }, true},
        {"pre-delay beyond 2 ms", [](EarlyLoad& e) { e.scatterPre = 97; }, false},
        {"all-pass of 0", [](EarlyLoad& e) { e.scatterDelays[1][3] = 0; }, false},
        {"all-pass at 30 ms", [](EarlyLoad& e) { e.scatterDelays[0][0] = 1440; }, true},
        {"all-pass beyond 30 ms", [](EarlyLoad& e) { e.scatterDelays[0][0] = 1441; }, false},
        {"window beyond the ring", [](EarlyLoad& e) { e.windowEnd = 0.68; }, false},
        {"NaN window", [](EarlyLoad& e) { e.windowEnd = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"no lanes", [](EarlyLoad& e) { e.laneCount = 0; }, true},
    };
    for (Case const& c : cases) {
        // Each case starts from a fresh copy of base, so changes never stack, although the same
        // stream is reused.
        EarlyLoad e = base;
        c.change(e);
        EXPECT_EQ(s->fits(e), c.fits) << c.name;
        // load must refuse exactly what fits refuses.
        EXPECT_EQ(s->load(e), c.fits) << c.name;
    }
}

TEST(EarlyStream, LaneReadsItsDelayUpToTheLongestThatFits) {
    auto s = prepared();
    for (double const delay : {0.0, 57.0, 32638.0}) {
        // Lane key 1 sends the left input to the right output at gain 0.5, so an impulse must come
        // out only at out.r[delay]. 32638 = 32768 − 130 is the longest whole-sample delay that
        // fits.
        ASSERT_TRUE(s->load(ts::earlyLoad(ts::plainLane(1, 1, 0, delay, 0.5f))));
        // The input is a whole ring long, so an impulse delayed by 32638 samples still lands
        // inside the output.
        ts::Stereo in(32768);
        in.l[0] = 1.0f;
        ts::Stereo const out = run(*s, in, 128);
        for (std::size_t i = 0; i < in.l.size(); ++i) {
            ASSERT_EQ(out.r[i], i == static_cast<std::size_t>(delay) ? 0.5f : 0.0f) << delay << " at " << i;
            ASSERT_EQ(out.l[i], 0.0f);
        }
    }
}

// Retargets from two lanes (left from the left input, right from the right) and reports the
// decision: 0 glide, 1 linear crossfade, 2 sine crossfade.
TEST(EarlyStream, GlideOrCrossfadeByIdentityDistanceAndScatterSettings) {
    // Jump and tolerance in samples: 2 ms and 0.2 ms, which is 96 and 9.6 at the 48 kHz implied by
    // the 96-sample jump noted below.
    double const jump = 0.002 * kFs, tol = 0.0002 * kFs;
    // Lane key 1 sends the left input to the left output at a delay of 500; lane key 2 sends the
    // right input to the right output at 700.
    EarlyLoad const base = ts::earlyLoad(ts::plainLane(1, 0, 0, 500.0), ts::plainLane(2, 1, 1, 700.0));
    struct Case {
        char const* name;
        void (*change)(EarlyLoad&, double jump, double tol);
        int decision;
    };
    Case const cases[] = {
        {"moves by half the jump", [](EarlyLoad& e, double j, double) { e.lanes[0].delay += 0.5 * j; }, 0},
        {"moves by exactly the jump", [](EarlyLoad& e, double j, double) { e.lanes[1].delay -= j; }, 0},
        {"gains and filter only", [](EarlyLoad& e, double, double) { e.lanes[0].gainDry = 0.3f; e.lanes[1].pole = 0.2f; }, 0},
        {"moves beyond the jump", [](EarlyLoad& e, double j, double) { e.lanes[0].delay += j + 0.01; }, 2},
        {"key changes", [](EarlyLoad& e, double, double) { e.lanes[0].key = 9; }, 2},
        {"input side changes", [](EarlyLoad& e, double, double) { e.lanes[0].source = 1; }, 2},
        {"output changes", [](EarlyLoad& e, double, double) { e.lanes[1].capsule = 0; }, 2},
        {"lane added", [](EarlyLoad& e, double, double) { e.lanes[e.laneCount++] = ts::plainLane(3, 0, 1, 900.0); }, 2},
        {"scatter gain only", [](EarlyLoad& e, double, double) { e.allpassGain = 0.5f; }, 1},
        {"scatter change, lane within tolerance", [](EarlyLoad& e, double, double t) { e.scatterPre = 5; e.lanes[0].delay += 0.9 * t; }, 1},
        {"scatter change, lane beyond tolerance", [](EarlyLoad& e, double, double t) { e.scatterPre = 5; e.lanes[0].delay += 1.1 * t; }, 2},
    };
    for (Case const& c : cases) {
        auto s = prepared();
        ASSERT_TRUE(s->load(base));
        // Noise before the retarget gives the lanes and the scatter unit state to glide or fade
        // from.
        run(*s, ts::noise(256, 3));
        EarlyLoad next = base;
        c.change(next, jump, tol);
        s->retarget(next);
        // A stream that is not fading after retarget has glided.
        int const decision = !s->fading() ? 0 : (s->linearFade() ? 1 : 2);
        EXPECT_EQ(decision, c.decision) << c.name;
        bool const scatterChanged = next.allpassGain != base.allpassGain || next.scatterPre != base.scatterPre;
        // fadingScat() is non-negative exactly when the all-pass gain or the pre-delay changed.
        EXPECT_EQ(s->fadingScat() >= 0, scatterChanged) << c.name;
        run(*s, ts::noise(static_cast<std::size_t>(0.5 * kFs), 4));   // a 2 ms glide takes 0.45 s
        // Every case, whether it glides or fades, must be at rest after half a second.
        EXPECT_TRUE(s->atRest()) << c.name;
    }
}

TEST(EarlyStream, CrossfadeGainsFollowTheirCurves) {
    // The crossfade length is 40 ms in samples.
    int const len = static_cast<int>(std::lround(0.04 * kFs));
    {
        SCOPED_TRACE("sine: old lane on the left, new lane on the right");
        auto s = prepared();
        // The new lane has a different key and output, so retarget takes the sine crossfade,
        // decision 2 in the table above.
        ASSERT_TRUE(s->load(ts::earlyLoad(ts::plainLane(1, 0, 0, 10.0))));
        // A constant 1 through a 10-sample delay makes each lane's output equal to its gain from
        // the fade's first sample.
        run(*s, constant(64));
        s->retarget(ts::earlyLoad(ts::plainLane(2, 1, 0, 10.0)));
        ASSERT_TRUE(s->fading());
        ASSERT_FALSE(s->linearFade());
        // Blocks of 37 split the fade unevenly across blocks. The extra 64 samples check that the
        // gains hold at 0 and 1 after the fade.
        ts::Stereo const out = run(*s, constant(static_cast<std::size_t>(len) + 64), 37);
        for (int i = 0; i < len + 64; ++i) {
            double const t = std::min(static_cast<double>(i) / len, 1.0);
            // At i = len/2 both outputs should be sin(π/4)^kExp.
            ASSERT_NEAR(out.l[i], std::pow(std::sin((1.0 - t) * std::numbers::pi / 2), kExp), 1e-6) << i;
            ASSERT_NEAR(out.r[i], std::pow(std::sin(t * std::numbers::pi / 2), kExp), 1e-6) << i;
        }
        EXPECT_FALSE(s->fading());
    }
    {
        SCOPED_TRACE("linear: the persisting lane fades from gain 1 to gain 0");
        auto s = prepared();
        EarlyLoad a = ts::earlyLoad(ts::plainLane(1, 0, 0, 10.0));
        ASSERT_TRUE(s->load(a));
        run(*s, constant(64));
        // The same lane is kept at gain 0, so only the old copy sounds: out.l = 1 − i/len, for
        // example 0.5 at len/2.
        a.lanes[0].gainDry = 0.0f;
        a.allpassGain = 0.4f;   // forces a crossfade
        s->retarget(a);
        ASSERT_TRUE(s->linearFade());
        ts::Stereo const out = run(*s, constant(static_cast<std::size_t>(len)), 64);
        for (int i = 0; i < len; ++i) ASSERT_NEAR(out.l[i], 1.0 - static_cast<double>(i) / len, 1e-6) << i;
    }
}

TEST(EarlyStream, PersistingLaneGlidesWithoutAStepAndLandsLikeAFreshLoad) {
    EarlyLoad const from = ts::earlyLoad(ts::plainLane(7, 0, 0, 200.0), ts::plainLane(8, 1, 1, 300.25, 0.5f));
    EarlyLoad to = from;
    // Lane 0 moves by 50.5 samples and changes gain. Lane 1 moves by 10.25 samples. Both moves are
    // within the jump, so the retarget must glide.
    to.lanes[0].delay = 250.5;   // within the 96-sample jump
    to.lanes[0].gainDry = 0.6f;
    to.lanes[1].delay = 290.0;
    std::size_t const total = 24000;
    ts::Stereo in(total);
    for (std::size_t i = 0; i < total; ++i) {
        in.l[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kFs));
        in.r[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 300.0 * static_cast<double>(i) / kFs));
    }
    auto glide = prepared();
    ASSERT_TRUE(glide->load(from));
    auto fresh = prepared();
    // The reference stream holds the target design from the start.
    ASSERT_TRUE(fresh->load(to));
    ts::Stereo out(total), ref(total);
    // A unit sine at 440 Hz changes by at most 2π·440/fs per sample. A step at the retarget or
    // during the glide would break the bound checked below, which allows a 5 % margin.
    double const maxStep = 2.0 * std::numbers::pi * 440.0 / kFs;   // largest step of the input
    for (std::size_t t = 0; t < total; t += 32) {
        if (t == 1024) {
            // Retargets only the glide stream, at sample 1024.
            glide->retarget(to);
            ASSERT_FALSE(glide->fading());
        }
        glide->process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, 32, (t + 32) % 128 == 0);
        fresh->process(in.l.data() + t, in.r.data() + t, ref.l.data() + t, ref.r.data() + t, 32, (t + 32) % 128 == 0);
    }
    for (std::size_t i = 1; i < total; ++i) ASSERT_LE(std::abs(out.l[i] - out.l[i - 1]), 1.05 * maxStep) << i;
    ASSERT_TRUE(glide->atRest());
    // 50.5 samples at 0.0044 per sample take 11478 samples; from then on the two agree exactly.
    for (std::size_t i = 1024 + 11500; i < total; ++i) {
        ASSERT_EQ(out.l[i], ref.l[i]) << i;
        ASSERT_EQ(out.r[i], ref.r[i]) << i;
    }
}

TEST(EarlyStream, SecondScatterChangeWaitsForTheOldTail) {
    auto s = prepared();
    EarlyLoad a = ts::earlyLoad(ts::plainLane(1, 0, 0, 10.0));
    // A scatter gain lets the lane feed the scatter unit, whose tail the second change must wait
    // for.
    a.lanes[0].gainScatter = 0.5f;
    ASSERT_TRUE(s->load(a));
    run(*s, ts::noise(1024, 5));
    EarlyLoad b = a;
    b.allpassGain = 0.5f;
    s->retarget(b);
    ASSERT_TRUE(s->fading());
    // The scatter tail lasts 80 ms in samples.
    int const tail = static_cast<int>(std::lround(0.08 * kFs));
    EarlyLoad c = a;
    c.allpassGain = 0.4f;
    int sample = 0;
    bool asked = false;
    int startedAt = -1;
    // Runs until the waiting fade starts, giving up after two tails.
    while (sample < 2 * tail && startedAt < 0) {
        if (!asked && !s->fading()) {
            s->retarget(c);   // the first fade is over, its old unit still rings out
            // The second request is held as pending instead of starting a fade.
            EXPECT_TRUE(s->pendingFade());
            EXPECT_FALSE(s->fading());
            asked = true;
        }
        ts::Stereo const in = ts::noise(32, static_cast<unsigned>(sample));
        ts::Stereo out(32);
        // The flush flag stays false here, so only the tail's timing decides when the fade starts.
        s->process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 32, false);
        sample += 32;
        // Records the first sample of the first block after which a fade is running.
        if (asked && s->fading()) startedAt = sample - 32;
    }
    ASSERT_TRUE(asked);
    // The tail ends at the block that reaches 80 ms; the waiting fade starts with the next.
    EXPECT_EQ(startedAt, (tail + 31) / 32 * 32);
}

TEST(EarlyStream, FlushZeroesTinyLaneStates) {
    for (bool const flush : {false, true}) {
        auto s = prepared();
        EarlyLoad e = ts::earlyLoad(ts::plainLane(1, 0, 0, 0.0));
        // A one-pole lane with delay 0, so a tiny input leaves a decaying state rather than
        // passing through once.
        e.lanes[0].b0 = 0.5f;
        e.lanes[0].pole = 0.5f;
        ASSERT_TRUE(s->load(e));
        std::vector<float> in(128, 0.0f), zero(128, 0.0f), outL(128, 0.0f), outR(128, 0.0f);
        in[100] = 1e-25f;   // after 27 samples the state is below 1e-30 and still normal
        s->process(in.data(), in.data(), outL.data(), outR.data(), 128, flush);
        // Clears the output, because process adds into it.
        std::fill(outL.begin(), outL.end(), 0.0f);
        // A single zero-input sample can only show the carried state. With flush that state was
        // zeroed, so the output is exactly 0; without flush it is not.
        s->process(zero.data(), zero.data(), outL.data(), outR.data(), 1, false);
        EXPECT_EQ(outL[0] == 0.0f, flush);
    }
}

TEST(EarlyStream, RealDesignsLoadGlideAndSettle) {
    qv::rvb::room::design::cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    auto first = std::make_unique<qv::rvb::room::EarlyDesignRT>();
    ASSERT_TRUE(qv::rvb::room::designEarly(c, kFs, {}, *first, nullptr));
    ASSERT_GT(first->early.laneCount, 100);
    auto s = prepared();
    ASSERT_TRUE(s->load(first->early));
    ts::Stereo const a = run(*s, ts::noise(9600, 6));

    // The first design's lane keys go to the second design, so lanes keep their identity and the
    // retarget can glide.
    std::vector<std::uint32_t> keep(first->laneKeys.begin(), first->laneKeys.begin() + first->laneKeyCount);
    c.params.listenerX += 0.01;
    auto second = std::make_unique<qv::rvb::room::EarlyDesignRT>();
    ASSERT_TRUE(qv::rvb::room::designEarly(c, kFs, keep, *second, nullptr));
    ASSERT_TRUE(s->fits(second->early));
    s->retarget(second->early);
    // One second of noise at 48 kHz. The stream must stay finite, carry energy and come to rest.
    ts::Stereo const b = run(*s, ts::noise(48000, 7));
    double energy = 0.0;
    for (std::size_t i = 0; i < b.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(b.l[i]) && std::isfinite(b.r[i]));
        energy += b.l[i] * b.l[i] + b.r[i] * b.r[i];
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_TRUE(s->atRest());
}

} // namespace
