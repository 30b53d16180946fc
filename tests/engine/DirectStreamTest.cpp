/*
 * Tests the direct stream, whose taps read one input side after a fractional delay, pass it
 * through a gain and a one-pole filter, and add it into one output. Each test prepares a 0.25 s
 * ring at kFs, loads a DirectLoad built by directLoad, then drives process in blocks. Some tests
 * retarget mid-run, which either glides the voices or crossfades to a new layout, or they defer a
 * load behind a running fade. Where two streams must agree, floats are compared by their bits, so
 * any rounding difference fails.
 */
#include "TestRate.h"
#include "qv/engine/DirectStream.h"

#include "EarlyTestLoads.h"
#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

using qv::rvb::room::DirectLoad;
using qv::rvb::room::DirectStream;
namespace ts = qv::rvb::test;

using qv::rvb::test::kFs;

// Every stream in these tests gets the same 0.25 s ring, so maxDelay is the same throughout.
std::unique_ptr<DirectStream> prepared() {
    auto s = std::make_unique<DirectStream>();
    s->prepare(kFs, 0.25);
    return s;
}

// Copies the taps in argument order, so tapCount equals the number of arguments and tap i keeps
// its position for later index-wise checks.
template <class... Taps>
DirectLoad directLoad(Taps... taps) {
    DirectLoad d;
    qv::rvb::room::DirectTap const all[] = {taps...};
    for (auto const& t : all) d.taps[d.tapCount++] = t;
    return d;
}

// Splits the input into blocks of block samples, with a shorter last block when the length is not
// a multiple; emit is passed through unchanged.
ts::Stereo run(DirectStream& s, ts::Stereo const& in, int block = 64, bool emit = true) {
    ts::Stereo out(in.l.size());
    for (std::size_t t = 0; t < in.l.size(); t += block) {
        int const n = static_cast<int>(std::min<std::size_t>(block, in.l.size() - t));
        s.process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n, false, emit);
    }
    return out;
}

// The span form of steady voices gives the per-sample form's bits, emitted or not, across
// blocks of odd lengths, through a glide (per sample) and a crossfade back to steady voices, with
// reads that wrap the ring.
TEST(DirectStream, SteadySpansGiveThePerSampleBits) {
    // Builds three taps whose delays are shifted by shift samples and whose first two gains scale
    // by gain; a shift of 0.5 keeps the layout, so it glides, while the single-tap load at k == 60
    // changes it and crossfades.
    auto taps = [](double shift, float gain) {
        qv::rvb::room::DirectTap a = ts::directTap(0, 0, 40.25 + shift, gain);
        qv::rvb::room::DirectTap b = ts::directTap(1, 1, 73.5 + shift, -0.7f * gain);
        qv::rvb::room::DirectTap c = ts::directTap(0, 1, 19.0 + shift, 0.3f);
        a.b0 = 0.6f;
        a.pole = 0.4f;
        b.b0 = 0.8f;
        b.pole = -0.2f;
        return directLoad(a, b, c);
    };
    auto fast = prepared();
    auto plain = prepared();
    plain->usePerSampleForm(true);
    for (DirectStream* s : {fast.get(), plain.get()}) ASSERT_TRUE(s->load(taps(0.0, 1.0f)));
    // 40000 samples run past the 16384-sample ring twice, so reads wrap around its end.
    ts::Stereo const in = ts::noise(40000, 4);   // past the ring's end twice
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64};
    std::size_t t = 0;
    for (int k = 0; t < in.l.size(); ++k) {
        if (k == 20 || k == 60) {   // a glide (a small move), then a crossfade (a new layout)
            for (DirectStream* s : {fast.get(), plain.get()}) {
                if (k == 20) s->retarget(taps(0.5, 0.8f));
                else s->retarget(directLoad(ts::directTap(1, 0, 25.75, 0.9f)));
            }
        }
        auto const n = std::min<std::size_t>(static_cast<std::size_t>(lengths[k % 7]), in.l.size() - t);
        // Every fifth block (k % 5 == 3) is processed without emitting, checking that both forms
        // still stay in step when nothing is written.
        bool const emit = k % 5 != 3;
        std::vector<float> out[4];
        // Prefilled with 1.5 so that both forms must also agree on what they leave in the buffer
        // when not emitting.
        for (auto& o : out) o.assign(n, 1.5f);
        fast->process(in.l.data() + t, in.r.data() + t, out[0].data(), out[1].data(), static_cast<int>(n), false, emit);
        plain->process(in.l.data() + t, in.r.data() + t, out[2].data(), out[3].data(), static_cast<int>(n), false, emit);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[2][i])) << t + i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[1][i]), std::bit_cast<std::uint32_t>(out[3][i])) << t + i;
        }
        t += n;
    }
    // By the end the crossfade at k == 60 has finished and the stream holds still.
    EXPECT_TRUE(fast->atRest());
}

// Idle spans (histories only) followed by rendering give the bits of a stream that ran silently
// throughout: the rebuilt states match the run ones, also when the rendering resumes with a glide
// or a crossfade, in blocks of odd lengths whose reads wrap the ring.
TEST(DirectStream, IdleSpansRebuildTheRunningStates) {
    // Tap of gain 0.9 with its own filter coefficients; the 7000.5-sample tap below makes the
    // idled stream's history reach far back in the ring.
    auto filtered = [](double delay, float b0, float pole, int capsule, int side) {
        qv::rvb::room::DirectTap t = ts::directTap(capsule, side, delay, 0.9f);
        t.b0 = b0;
        t.pole = pole;
        return t;
    };
    DirectLoad const start = directLoad(filtered(40.25, 0.6f, 0.4f, 0, 0), filtered(7000.5, 0.3f, 0.9f, 1, 1),
                                        filtered(19.0, 1.0f, 0.0f, 0, 1), filtered(3.75, 0.8f, -0.2f, 1, 0));
    DirectLoad const glide = directLoad(filtered(40.75, 0.5f, 0.45f, 0, 0), filtered(7000.0, 0.3f, 0.9f, 1, 1),
                                        filtered(19.5, 1.0f, 0.0f, 0, 1), filtered(4.0, 0.8f, -0.2f, 1, 0));
    DirectLoad const fade = directLoad(filtered(900.0, 0.7f, 0.3f, 1, 0));
    struct Case {
        char const* name;
        DirectLoad const* resume;   // retargeted as rendering resumes, or none
    };
    Case const cases[] = {{"steady", nullptr}, {"glide", &glide}, {"crossfade", &fade}};
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64};
    ts::Stereo const in = ts::noise(40000, 11);   // past the ring's end twice
    for (Case const& c : cases) {
        auto ran = prepared();
        auto idled = prepared();
        for (DirectStream* s : {ran.get(), idled.get()}) ASSERT_TRUE(s->load(start));
        std::size_t t = 0;
        int idleSpans = 0;
        for (int k = 0; t < in.l.size(); ++k) {
            auto const n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(lengths[k % 7]), in.l.size() - t));
            // Idle stretches of 20 blocks, each followed by 10 rendered ones.
            bool const rendering = k % 30 >= 20;
            if (k == 20 && c.resume != nullptr) {
                ran->retarget(*c.resume);
                idled->retarget(*c.resume);
            }
            std::vector<float> out[4];
            for (auto& o : out) o.assign(static_cast<std::size_t>(n), 1.5f);
            ran->process(in.l.data() + t, in.r.data() + t, out[0].data(), out[1].data(), n, false, rendering);
            // As the engine does: idle only while the voices hold still.
            if (!rendering && idled->holdsStill()) {
                idled->idle(in.l.data() + t, in.r.data() + t, n);
                ++idleSpans;
            } else {
                idled->process(in.l.data() + t, in.r.data() + t, out[2].data(), out[3].data(), n, false, rendering);
            }
            // Silent blocks are not compared: the idled stream's buffers are overwritten with the
            // run stream's, so only rendered blocks, which depend on the rebuilt states, can fail.
            if (!rendering) {
                out[2] = out[0];
                out[3] = out[1];
            }
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), std::bit_cast<std::uint32_t>(out[2][i])) << c.name << " " << t + i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[1][i]), std::bit_cast<std::uint32_t>(out[3][i])) << c.name << " " << t + i;
            }
            t += static_cast<std::size_t>(n);
        }
        // About 786 blocks (average length 356 / 7, about 51) are run, two thirds of them silent,
        // so more than 200 idle spans shows that the idle path was really taken.
        EXPECT_GT(idleSpans, 200) << c.name;
    }
}

TEST(DirectStream, AcceptsDelaysFromOneSampleToTheRingLessSlack) {
    auto s = prepared();
    // The longest accepted delay is the ring length less 132 samples of slack.
    double const top = 16384.0 - 132.0;   // ring of 0.25 s at 48 kHz
    ASSERT_EQ(s->maxDelay(), top);
    struct Case {
        char const* name;
        DirectLoad load;
        bool ok;
    };
    // A count of nine is rejected from the count alone, without any taps filled in.
    DirectLoad nine;
    nine.tapCount = 9;
    DirectLoad badSide = directLoad(ts::directTap(0, 2, 10.0));
    DirectLoad badOut = directLoad(ts::directTap(-1, 0, 10.0));
    Case const cases[] = {
        {"one sample", directLoad(ts::directTap(0, 0, 1.0)), true},
        {"longest", directLoad(ts::directTap(1, 1, top)), true},
        {"below one", directLoad(ts::directTap(0, 0, 0.999)), false},
        {"one beyond", directLoad(ts::directTap(0, 0, top + 1.0)), false},
        {"NaN", directLoad(ts::directTap(0, 0, std::numeric_limits<double>::quiet_NaN())), false},
        {"nine taps", nine, false},
        {"input side 2", badSide, false},
        {"output -1", badOut, false},
        {"no taps", DirectLoad{}, true},
    };
    // accepts and load must give the same verdict, and an empty load is valid.
    for (Case const& c : cases) {
        EXPECT_EQ(s->accepts(c.load), c.ok) << c.name;
        EXPECT_EQ(s->load(c.load), c.ok) << c.name;
    }
}

TEST(DirectStream, TapsDelayFilterAndRouteTheirSide) {
    auto s = prepared();
    qv::rvb::room::DirectTap filtered = ts::directTap(0, 1, 20.0, 0.5f);
    filtered.b0 = 0.25f;
    filtered.pole = 0.75f;
    ASSERT_TRUE(s->load(directLoad(ts::directTap(1, 0, 3.0, 2.0f), filtered)));
    ts::Stereo in(200);
    in.l[0] = 1.0f;
    in.r[10] = 1.0f;
    ts::Stereo const out = run(*s, in, 7);
    for (int i = 0; i < 200; ++i) {
        // The unfiltered tap reads the left side 3 samples late at gain 2 into the right output;
        // the filtered tap turns the right impulse at 10 into a decay on the left from 30, e.g.
        // 0.5 * 0.25 * 0.75 = 0.09375 at 31.
        EXPECT_EQ(out.r[i], i == 3 ? 2.0f : 0.0f) << i;
        double const want = i >= 30 ? 0.5 * 0.25 * std::pow(0.75, i - 30) : 0.0;
        EXPECT_NEAR(out.l[i], want, 1e-7) << i;
    }
}

TEST(DirectStream, GlideOrCrossfade) {
    // At 48 kHz the glide limit is 96 samples of delay change and the side-change tolerance 9.6
    // samples.
    double const jump = 0.002 * kFs, tol = 0.0002 * kFs;
    DirectLoad const base = directLoad(ts::directTap(0, 0, 100.0), ts::directTap(1, 1, 120.0));
    struct Case {
        char const* name;
        DirectLoad next;
        int decision;   // 0 glide, 1 linear fade, 2 sine fade
    };
    auto moved = [&](double by0, double by1) {
        DirectLoad d = base;
        d.taps[0].delay += by0;
        d.taps[1].delay += by1;
        return d;
    };
    DirectLoad swapped = base;
    std::swap(swapped.taps[0].capsule, swapped.taps[1].capsule);
    DirectLoad sideChangedNear = moved(0.5 * tol, 0.0);
    sideChangedNear.taps[0].source = 1;
    DirectLoad sideChangedFar = moved(1.5 * tol, 0.0);
    sideChangedFar.taps[0].source = 1;
    DirectLoad gains = base;
    gains.taps[1].gain = 0.2f;
    // Moves and gain-only changes glide; moves past the jump, dropped taps and side changes beyond
    // tolerance take the sine fade; swapped outputs or side changes within tolerance take the
    // linear fade.
    Case const cases[] = {
        {"moves within the jump", moved(jump, -0.5 * jump), 0},
        {"gain only", gains, 0},
        {"moves beyond the jump", moved(jump + 0.01, 0.0), 2},
        {"outputs swapped, delays unchanged", swapped, 1},
        {"side changed, delays within tolerance", sideChangedNear, 1},
        {"side changed, delays beyond tolerance", sideChangedFar, 2},
        {"tap dropped", directLoad(ts::directTap(0, 0, 100.0)), 2},
    };
    for (Case const& c : cases) {
        auto s = prepared();
        ASSERT_TRUE(s->load(base));
        run(*s, ts::noise(256, 1));
        s->retarget(c.next);
        // Encodes the stream's choice in the same 0, 1, 2 scheme as the cases.
        int const decision = !s->fading() ? 0 : (s->linearFade() ? 1 : 2);
        EXPECT_EQ(decision, c.decision) << c.name;
        // Half a second of noise lets the glide or fade finish, after which every voice sits
        // exactly on its new delay.
        run(*s, ts::noise(static_cast<std::size_t>(0.5 * kFs), 2));
        EXPECT_TRUE(s->atRest()) << c.name;
        for (int i = 0; i < c.next.tapCount; ++i) EXPECT_EQ(s->currentSet().voices[i].delay, c.next.taps[i].delay) << c.name;
    }
}

TEST(DirectStream, DeferredLoadFollowsTheFadeAndSilentRunsStillAdvance) {
    auto s = prepared();
    ASSERT_TRUE(s->load(directLoad(ts::directTap(0, 0, 10.0))));
    s->retarget(directLoad(ts::directTap(1, 0, 10.0)));
    ASSERT_TRUE(s->fading());
    s->defer(directLoad(ts::directTap(1, 0, 30.0)));
    // fadeLength plus one extra block, so the run covers the whole fade and the deferred load's
    // start.
    ts::Stereo in = ts::noise(static_cast<std::size_t>(s->fadeLength()) + 64, 9);
    ts::Stereo marked(in.l.size());
    std::fill(marked.l.begin(), marked.l.end(), 7.0f);
    std::fill(marked.r.begin(), marked.r.end(), 7.0f);
    for (std::size_t t = 0; t < in.l.size(); t += 64) {
        int const n = static_cast<int>(std::min<std::size_t>(64, in.l.size() - t));
        s->process(in.l.data() + t, in.r.data() + t, marked.l.data() + t, marked.r.data() + t, n, false, false);
    }
    // Runs without emitting must leave the marker value in every output sample while the fade
    // still advances.
    for (std::size_t i = 0; i < in.l.size(); ++i) ASSERT_TRUE(marked.l[i] == 7.0f && marked.r[i] == 7.0f) << i;
    EXPECT_FALSE(s->fading());
    EXPECT_FALSE(s->deferred());
    // The deferred load keeps the layout of the faded-in one and moves its delay by only 20
    // samples, so it takes effect as a glide towards 30.
    EXPECT_EQ(s->currentSet().voices[0].target, 30.0);   // the deferred load glides in
}

} // namespace
