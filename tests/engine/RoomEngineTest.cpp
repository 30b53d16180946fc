#include "qv/engine/RoomEngine.h"
#include "qv/engine/SanitisedInput.h"
#include "qv/design/DesignRoom.h"

#include "EarlyTestLoads.h"
#include "EngineTestRecords.h"
#include "EqTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using qv::rvb::room::DirectLoad;
using qv::rvb::room::EarlyLoad;
using qv::rvb::room::LateLoad;
using qv::rvb::room::OutputParams;
using qv::rvb::room::RoomEngine;
namespace ts = qv::rvb::test;

// Records the length of every span it sees, and leaves the wet signal alone.
struct SpanLog final : qv::rvb::room::PostEqHook {
    std::vector<int> spans;
    void process(float*, float*, int n) noexcept override { spans.push_back(n); }
    bool active() const noexcept override { return true; }
};

ts::Stereo render(RoomEngine& e, ts::Stereo const& in, int block) {
    ts::Stereo out(in.l.size());
    for (std::size_t t = 0; t < in.l.size(); t += block) {
        int const n = static_cast<int>(std::min<std::size_t>(block, in.l.size() - t));
        e.run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n);
    }
    return out;
}

OutputParams params(double mix, double directDb = -HUGE_VAL) {
    OutputParams p;
    p.mix = mix;
    p.directDb = directDb;
    p.postEqOn = false;
    return p;
}

// One early lane on the left; lanes of different keys lie far apart, so that one replacing the
// other crossfades.
EarlyLoad oneLane(std::uint32_t key) { return ts::earlyLoad(ts::plainLane(key, 0, 0, 200.0 * key, 0.5f)); }

TEST(RoomEngine, SpansEndOn128AndOnTheSliceWhileARecordIsPending) {
    struct Case {
        double fs;
        std::vector<int> afterOffer;   // spans of a 200-sample block starting at 130
    };
    Case const cases[] = {
        {44100.0, {30, 96, 74}},    // slice 32: taken over at 160
        {96000.0, {62, 64, 74}},    // slice 64: at 192
        {192000.0, {126, 74}},      // slice 128: at 256
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fs);
        auto e = ts::preparedEngine(c.fs);
        ASSERT_TRUE(e->loadDesign(*ts::handDesign(c.fs, oneLane(1), DirectLoad{}, ts::typicalLate())));
        SpanLog log;
        e->attachPostEq(&log);
        ts::Stereo const in = ts::noise(300, 1);
        ts::Stereo out(300);
        e->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 300);
        EXPECT_EQ(log.spans, (std::vector<int>{128, 128, 44}));

        auto f = ts::preparedEngine(c.fs);
        ASSERT_TRUE(f->loadDesign(*ts::handDesign(c.fs, oneLane(1), DirectLoad{}, ts::typicalLate())));
        f->attachPostEq(&log);
        f->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 130);
        qv::rvb::room::EarlyDesignRT r;
        r.fs = c.fs;
        r.valid = true;
        r.early = oneLane(2);
        r.hash = qv::rvb::room::earlyContentHash(r.early, r.direct);
        r.seq = 2;
        f->offerEarly(r);
        log.spans.clear();
        f->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 200);
        EXPECT_EQ(log.spans, c.afterOffer);
        EXPECT_TRUE(f->earlyStream().fading());
        EXPECT_EQ(f->currentSeq, 2);
    }
}

TEST(RoomEngine, NewerEarlyPartsWinAndTheLatePartIsAlwaysAdopted) {
    double const fs = 48000.0;
    auto earlyRecord = [&](std::uint32_t key, std::int64_t seq) {
        qv::rvb::room::EarlyDesignRT r;
        r.fs = fs;
        r.valid = true;
        r.early = oneLane(key);
        r.hash = qv::rvb::room::earlyContentHash(r.early, r.direct);
        r.seq = seq;
        return r;
    };
    LateLoad quieter = ts::typicalLate();
    quieter.tapGain[0] = 0.2f;   // reachable: a tap crossfade
    struct Case {
        char const* name;
        std::int64_t fullSeq, earlySeq;
        bool earlyOfferedLast;
        std::uint32_t expectKey;
    };
    Case const cases[] = {
        {"same seq, early offered later", 3, 3, true, 5},
        {"same seq, full offered later", 3, 3, false, 4},
        {"early newer", 3, 4, false, 5},
        {"early older than the full record", 4, 3, true, 4},
    };
    for (Case const& c : cases) {
        auto e = ts::preparedEngine(fs);
        ASSERT_TRUE(e->loadDesign(*ts::handDesign(fs, oneLane(1), DirectLoad{}, ts::typicalLate())));
        auto full = ts::handDesign(fs, oneLane(4), DirectLoad{}, quieter, c.fullSeq);
        auto early = earlyRecord(5, c.earlySeq);
        if (c.earlyOfferedLast) {
            e->offerFull(*full, 7);
            e->offerEarly(early);
        } else {
            e->offerEarly(early);
            e->offerFull(*full, 7);
        }
        render(*e, ts::noise(64, 2), 64);
        EXPECT_EQ(e->currentEarlyHash, qv::rvb::room::earlyContentHash(oneLane(c.expectKey), DirectLoad{})) << c.name;
        EXPECT_EQ(e->lateBank().stream(0).tapFadeLeft() > 0, true) << c.name;
    }
    // A lone early record older than what plays changes nothing.
    auto e = ts::preparedEngine(fs);
    ASSERT_TRUE(e->loadDesign(*ts::handDesign(fs, oneLane(1), DirectLoad{}, ts::typicalLate(), 6)));
    e->offerEarly(earlyRecord(9, 5));
    render(*e, ts::noise(64, 2), 64);
    EXPECT_FALSE(e->earlyStream().fading());
    EXPECT_EQ(e->currentSeq, 6);
}

TEST(RoomEngine, EqualPowerMixAndBypass) {
    double const fs = 48000.0;
    auto design = ts::fullDesign(fs);
    ASSERT_TRUE(design);
    ts::Stereo const in = ts::noise(14400, 3);
    auto wetEngine = ts::preparedEngine(fs);
    ASSERT_TRUE(wetEngine->loadDesign(*design));
    wetEngine->setOutput(params(1.0), true);
    ts::Stereo const wet = render(*wetEngine, in, 256);

    struct Case {
        char const* name;
        OutputParams p;
        double dry, wet;
    };
    OutputParams bypass = params(0.7);
    bypass.bypass = true;
    bypass.outputDb = -20.0;
    OutputParams level = params(0.5);
    level.outputDb = -6.0;
    double const h = std::cos(std::numbers::pi / 4);
    double const l6 = std::pow(10.0, -6.0 / 20.0);
    Case const cases[] = {
        {"mix 0", params(0.0), 1.0, 0.0},
        {"mix 0.5", params(0.5), h, h},
        {"mix 1", params(1.0), 0.0, 1.0},
        {"mix above 1", params(3.0), 0.0, 1.0},
        {"negative mix", params(-0.1), 1.0, 0.0},
        {"output level", level, h * l6, h * l6},
        {"bypass ignores mix and output level", bypass, 1.0, 0.0},
    };
    for (Case const& c : cases) {
        auto e = ts::preparedEngine(fs);
        ASSERT_TRUE(e->loadDesign(*design));
        e->setOutput(params(0.25), true);
        e->setOutput(c.p, false);   // through the 50 ms ramps and the smoother
        ts::Stereo const out = render(*e, in, 256);
        // 50 ms of ramp, then the smoother lands within 1e-9 about 104 ms later.
        for (std::size_t i = 9600; i < in.l.size(); ++i) {
            if (c.dry == 1.0 && c.wet == 0.0) {
                ASSERT_EQ(out.l[i], in.l[i]) << c.name << " at " << i;
                ASSERT_EQ(out.r[i], in.r[i]) << c.name << " at " << i;
            } else if (c.dry == 0.0 && c.wet == 1.0) {
                ASSERT_EQ(out.l[i], wet.l[i]) << c.name << " at " << i;
                ASSERT_EQ(out.r[i], wet.r[i]) << c.name << " at " << i;
            } else {
                ASSERT_NEAR(out.l[i], c.dry * in.l[i] + c.wet * wet.l[i], 1e-5) << c.name << " at " << i;
                ASSERT_NEAR(out.r[i], c.dry * in.r[i] + c.wet * wet.r[i], 1e-5) << c.name << " at " << i;
            }
        }
        EXPECT_TRUE(e->outputStage().steady()) << c.name;
    }
}

TEST(RoomEngine, DirectSoundJoinsTheWetSignalAndTheWetGainScalesIt) {
    double const fs = 48000.0;
    LateLoad silentLate = ts::typicalLate();
    silentLate.tapCount = 0;   // the network gets no input
    DirectLoad direct;
    direct.taps[direct.tapCount++] = ts::directTap(0, 0, 10.0, 0.5f);
    direct.taps[direct.tapCount++] = ts::directTap(1, 1, 20.0, 0.25f);
    auto design = ts::handDesign(fs, ts::earlyLoad(), direct, silentLate);
    ts::Stereo const in = ts::noise(4800, 4);
    double const h = std::cos(std::numbers::pi / 4);
    struct Case {
        char const* name;
        double mix, directDb, dry, wet, direct;
    };
    Case const cases[] = {
        {"mix 1, direct at 0 dB", 1.0, 0.0, 0.0, 1.0, 1.0},
        {"mix 1, direct at -6 dB", 1.0, -6.0, 0.0, 1.0, std::pow(10.0, -6.0 / 20.0)},
        {"mix 0.5", 0.5, 0.0, h, h, 1.0},
        {"mix 0 silences it", 0.0, 0.0, 1.0, 0.0, 1.0},
        {"direct off", 1.0, -HUGE_VAL, 0.0, 1.0, 0.0},
        {"direct NaN", 1.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 0.0},
    };
    for (Case const& c : cases) {
        auto e = ts::preparedEngine(fs);
        ASSERT_TRUE(e->loadDesign(*design));
        e->setOutput(params(c.mix, c.directDb), true);
        ts::Stereo const out = render(*e, in, 100);
        for (std::size_t i = 20; i < in.l.size(); ++i) {
            double const wl = c.direct * 0.5 * in.l[i - 10];
            double const wr = c.direct * 0.25 * in.r[i - 20];
            ASSERT_NEAR(out.l[i], c.dry * in.l[i] + c.wet * wl, 1e-6) << c.name << " at " << i;
            ASSERT_NEAR(out.r[i], c.dry * in.r[i] + c.wet * wr, 1e-6) << c.name << " at " << i;
        }
    }
}

TEST(RoomEngine, StereoWidthOfTheWetSignal) {
    double const fs = 48000.0;
    auto design = ts::fullDesign(fs);
    ts::Stereo const in = ts::noise(4800, 5);
    auto widthOut = [&](double stereo) {
        auto e = ts::preparedEngine(fs);
        EXPECT_TRUE(e->loadDesign(*design));
        OutputParams p = params(1.0);
        p.stereo = stereo;
        e->setOutput(p, true);
        return render(*e, in, 128);
    };
    ts::Stereo const narrow = widthOut(0.0), asDesigned = widthOut(1.0), wide = widthOut(1.5), wider = widthOut(4.0);
    double sideEnergy = 0.0;
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        ASSERT_EQ(narrow.l[i], narrow.r[i]) << i;
        float const mid = (asDesigned.l[i] + asDesigned.r[i]) * 0.5f;
        float const side = (asDesigned.l[i] - asDesigned.r[i]) * 0.5f;
        ASSERT_NEAR(wide.l[i], mid + 1.5f * side, 1e-6) << i;
        ASSERT_NEAR(wide.r[i], mid - 1.5f * side, 1e-6) << i;
        ASSERT_EQ(wider.l[i], wide.l[i]) << i;
        sideEnergy += side * side;
    }
    EXPECT_GT(sideEnergy, 1e-3);
}

TEST(RoomEngine, NonFiniteAndHugeInputLeaveNoNonFiniteState) {
    double const fs = 48000.0;
    auto design = ts::fullDesign(fs);
    float const bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e38f};
    for (float const value : bad) {
        SCOPED_TRACE(value);
        auto e = ts::preparedEngine(fs);
        ASSERT_TRUE(e->loadDesign(*design));
        e->setOutput(params(0.5, 0.0), true);
        render(*e, ts::noise(4800, 6), 64);
        ts::Stereo poison = ts::noise(256, 7);
        for (std::size_t i = 0; i < 256; i += 3) poison.l[i] = poison.r[(i + 1) % 256] = value;
        render(*e, poison, 64);
        ts::Stereo const after = render(*e, ts::noise(96000, 8), 64);
        double energy = 0.0;
        for (std::size_t i = 0; i < after.l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
            energy += after.l[i] * after.l[i];
        }
        EXPECT_GT(energy, 1.0);
    }
}

// The input pass in every form: a non-finite sample becomes +0, a finite one is clamped to
// +-1e6 (signed zeros, subnormals and the limits themselves pass as they are), the same bits in
// each form, for lengths that leave every remainder of the eight-wide steps.
TEST(SanitisedInput, EveryFormClampsAndSilencesAlike) {
    float const inf = std::numeric_limits<float>::infinity();
    float const cases[][2] = {// input, expected
                              {0.25f, 0.25f},
                              {-0.0f, -0.0f},
                              {0.0f, 0.0f},
                              {1e-40f, 1e-40f},
                              {-1e-40f, -1e-40f},
                              {1e6f, 1e6f},
                              {-1e6f, -1e6f},
                              {1.0000001e6f, 1e6f},
                              {-3e38f, -1e6f},
                              {inf, 0.0f},
                              {-inf, 0.0f},
                              {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                              {-std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    std::vector<qv::rvb::WaveKernel> forms{qv::rvb::WaveKernel::four};
    if (qv::rvb::runs(qv::rvb::WaveKernel::eight)) forms.push_back(qv::rvb::WaveKernel::eight);
    for (int n = 0; n <= 37; ++n) {
        std::vector<float> in(static_cast<std::size_t>(n)), want(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            auto const& c = cases[(i * 7 + static_cast<std::size_t>(n)) % std::size(cases)];
            in[i] = c[0];
            want[i] = c[1];
        }
        for (auto form : forms) {
            SCOPED_TRACE(testing::Message() << (form == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", " << n);
            std::vector<float> out(in.size() + 1, 7.0f);   // the sample past the end stays
            qv::rvb::sanitiseInput(form, in.data(), out.data(), n);
            // Bit for bit (-0 and +0 apart); an empty run has no bytes to compare.
            EXPECT_TRUE(n == 0 || std::memcmp(out.data(), want.data(), want.size() * sizeof(float)) == 0);
            EXPECT_EQ(out.back(), 7.0f);
        }
    }
}

#if defined(__SSE2__) || defined(__x86_64__)
TEST(RoomEngine, CallersFloatingPointModeIsRestoredAndDoesNotChangeTheOutput) {
    double const fs = 48000.0;
    auto design = ts::fullDesign(fs);
    ts::Stereo const in = ts::noise(48000, 9, 1e-3f);
    unsigned const saved = _mm_getcsr();
    std::vector<ts::Stereo> outs;
    for (unsigned const mode : {saved & ~0x8040u, saved | 0x8040u}) {
        auto e = ts::preparedEngine(fs);
        ASSERT_TRUE(e->loadDesign(*design));
        e->setOutput(params(1.0, 0.0), true);
        ts::Stereo out(in.l.size());
        for (std::size_t t = 0; t < in.l.size(); t += 512) {
            int const n = static_cast<int>(std::min<std::size_t>(512, in.l.size() - t));
            _mm_setcsr(mode);
            e->run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n);
            unsigned const after = _mm_getcsr();
            _mm_setcsr(saved);
            ASSERT_EQ(after & 0xFFC0u, mode & 0xFFC0u);   // control bits, not the sticky flags
        }
        outs.push_back(out);
    }
    for (std::size_t i = 0; i < in.l.size(); ++i) {
        ASSERT_EQ(outs[0].l[i], outs[1].l[i]) << i;
        ASSERT_EQ(outs[0].r[i], outs[1].r[i]) << i;
    }
}
#endif

TEST(RoomEngine, RefusesForeignRecordsAndPreparesAgainForAnotherRate) {
    auto e = ts::preparedEngine(48000.0);
    auto at96 = ts::fullDesign(96000.0);
    EXPECT_FALSE(e->loadDesign(*at96));   // designed for another rate
    EXPECT_FALSE(e->hasDesign);
    auto invalid = ts::fullDesign(48000.0);
    invalid->valid = false;
    EXPECT_FALSE(e->loadDesign(*invalid));
    // Records offered before any design loaded change nothing and cost nothing.
    e->offerFull(*ts::fullDesign(48000.0), 1);
    ts::Stereo const in = ts::noise(1000, 14);
    ts::Stereo const beforeDesign = render(*e, in, 100);
    for (float v : beforeDesign.l) ASSERT_TRUE(std::isfinite(v));

    e->prepare(96000.0, qv::rvb::room::RoomLimits{});
    EXPECT_EQ(e->sliceLength(), 64);
    ASSERT_TRUE(e->loadDesign(*at96));
    e->setOutput(params(1.0, 0.0), true);
    ts::Stereo const out = render(*e, ts::noise(48000, 15), 512);
    double energy = 0.0;
    for (float v : out.l) energy += v * v;
    EXPECT_GT(energy, 1.0);
}

TEST(RoomEngine, RendersInPlaceAsIntoSeparateBuffers) {
    double const fs = 48000.0;
    auto design = ts::fullDesign(fs);
    ts::Stereo const in = ts::noise(4000, 13);
    auto a = ts::preparedEngine(fs);
    auto b = ts::preparedEngine(fs);
    ASSERT_TRUE(a->loadDesign(*design));
    ASSERT_TRUE(b->loadDesign(*design));
    a->setOutput(params(0.5, -3.0), true);
    b->setOutput(params(0.5, -3.0), true);
    ts::Stereo const separate = render(*a, in, 100);
    ts::Stereo inPlace = in;
    for (std::size_t t = 0; t < in.l.size(); t += 100) {
        b->run(inPlace.l.data() + t, inPlace.r.data() + t, inPlace.l.data() + t, inPlace.r.data() + t, 100);
    }
    EXPECT_EQ(inPlace.l, separate.l);
    EXPECT_EQ(inPlace.r, separate.r);
}

TEST(RoomEngine, SettlesAfterEveryHandOver) {
    double const fs = 48000.0;
    auto e = ts::preparedEngine(fs);
    ASSERT_TRUE(e->loadDesign(*ts::fullDesign(fs)));
    e->setOutput(params(0.3, -3.0), true);
    render(*e, ts::noise(4800, 10), 128);
    EXPECT_TRUE(e->settled());
    auto c = ts::defaultCase();
    c.params.sourceX = 0.8;
    LateLoad late = ts::withBridge(ts::typicalLate());
    late.diffuserDelay[2] = 40;   // another structure: a second late stream
    e->offerFull(*ts::fullDesign(fs, c, late, 2), 2);
    e->setOutput(params(0.6, -6.0), false);
    render(*e, ts::noise(64, 11), 64);
    EXPECT_FALSE(e->settled());
    EXPECT_EQ(e->lateBank().activeSlot(), 1);
    render(*e, ts::noise(96000, 12), 128);
    EXPECT_TRUE(e->settled());
}

// A late stream start and an early take-over due at the same boundary: the early part is taken
// over there and the stream starts 32 samples later, at every host block size; a late change
// alone starts at once. Neither the gap nor the fades put a step into the output.
TEST(RoomEngine, LateStartFollowsAnEarlyTakeOverBy32Samples) {
    struct Case {
        double fs;
        bool earlyChanges;
        std::int64_t gap;
    };
    Case const cases[] = {{48000.0, true, 32}, {48000.0, false, 0}, {192000.0, true, 32}, {192000.0, false, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fs << (c.earlyChanges ? " early and late" : " late only"));
        auto room = ts::defaultCase();
        if (c.earlyChanges) room.params.listenerX = 0.3;
        LateLoad late = ts::withBridge(ts::typicalLate());
        late.diffuserDelay[2] = 40;   // another structure: a second late stream
        auto const from = ts::fullDesign(c.fs);
        auto const to = ts::fullDesign(c.fs, room, late, 2);
        auto const at = static_cast<std::size_t>(c.fs / 10) / 128 * 128;   // a slice boundary at every rate
        std::size_t const length = at + static_cast<std::size_t>(c.fs / 20);
        // A low tone: a step anywhere shows in the second difference far above the tone's own.
        ts::Stereo in(length);
        for (std::size_t i = 0; i < length; ++i) {
            in.l[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 150.0 * static_cast<double>(i) / c.fs));
            in.r[i] = 0.8f * in.l[i];
        }
        std::vector<ts::Stereo> outs;
        for (int block : {32, 100, 512}) {
            SCOPED_TRACE(block);
            auto e = ts::preparedEngine(c.fs);
            ASSERT_TRUE(e->loadDesign(*from));
            e->setOutput(params(0.5, -6.0), true);
            ts::Stereo out(length);
            for (std::size_t t = 0; t < length;) {
                if (t == at) {
                    e->offerFull(*to, 2);
                    // Up to the start: the early part fades already, the late field waits.
                    for (std::int64_t k = 0; k < c.gap; ++k, ++t) {
                        e->run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, 1);
                        ASSERT_EQ(e->earlyStream().fading(), true);
                        ASSERT_EQ(e->lateBank().activeSlot(), 0);
                    }
                }
                std::size_t const next = t < at ? at : length;
                auto const n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), next - t));
                e->run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n);
                t += static_cast<std::size_t>(n);
            }
            EXPECT_EQ(e->currentEarlyHash, to->earlyHash);
            EXPECT_EQ(e->lateBank().activeSlot(), 1);
            // The start is on the same sample at every block size.
            EXPECT_EQ(e->lateBank().slot(1).start, static_cast<std::int64_t>(at) + c.gap);
            outs.push_back(out);
        }
        auto roughest = [&](ts::Stereo const& out, std::size_t begin, std::size_t end) {
            float worst = 0.0f;
            for (std::size_t i = begin + 2; i < end; ++i) {
                for (auto const* y : {&out.l, &out.r}) {
                    worst = std::max(worst, std::abs((*y)[i] - 2.0f * (*y)[i - 1] + (*y)[i - 2]));
                }
            }
            return worst;
        };
        for (ts::Stereo const& out : outs) {
            float const before = roughest(out, at - static_cast<std::size_t>(c.fs / 40), at);
            float const during = roughest(out, at, length);
            EXPECT_LT(during, 2.0f * before);
        }
    }
}

// The default room's full design at `fs`, in an engine playing it all wet with Direct off, as the
// plug-in plays it by default apart from the mix.
struct AllWetDefaultRoom {
    explicit AllWetDefaultRoom(double rate) : fs(rate), design(std::make_unique<qv::rvb::room::RoomDesignRT>()) {
        std::string err;
        designed = qv::rvb::room::designRoom(ts::defaultCase(), fs, *design, &err);
        EXPECT_TRUE(designed) << err;
    }
    std::unique_ptr<RoomEngine> engine() const {
        auto e = ts::preparedEngine(fs);
        EXPECT_TRUE(designed && e->loadDesign(*design));
        OutputParams p;
        p.mix = 1.0;
        p.directDb = -HUGE_VAL;
        e->setOutput(p, true);
        return e;
    }
    double fs;
    std::unique_ptr<qv::rvb::room::RoomDesignRT> design;
    bool designed = false;
};

// The default room's full design at 48 kHz, rendered as the plug-in plays it by default (Direct
// off, built-in tone filter on, here all wet) from bursts of noise, gives known bits: an FNV-1a
// hash over two passes of both channels, the hash the engine benchmark prints. Any kernel form,
// block size and build must keep it; a change of the engine's arithmetic shows here first. The
// block sizes put spans below, at and just past the kernels' wave depths and the 32- and
// 128-sample grids.
TEST(RoomEngine, DefaultRoomRendersItsKnownBits) {
    AllWetDefaultRoom const room(48000.0);
    ASSERT_TRUE(room.designed);
    std::size_t const samples = 96 * 512;
    ts::Stereo in = ts::noise(samples, 7, 0.5f);
    for (std::size_t i = 0; i < samples; ++i) {
        if ((i / 12000) % 2 == 1) in.l[i] = in.r[i] = 0.0f;
    }
    auto fnv = [](std::uint64_t h, std::vector<float> const& x) {
        for (float v : x) {
            std::uint32_t b = 0;
            std::memcpy(&b, &v, sizeof b);
            for (int k = 0; k < 4; ++k) {
                h ^= (b >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
        return h;
    };
    for (int block : {512, 64, 37, 1, 31, 32, 33, 128, 129}) {
        auto const e = room.engine();
        std::uint64_t hash = 14695981039346656037ull;
        for (int pass = 0; pass < 2; ++pass) {
            ts::Stereo const out = render(*e, in, block);
            hash = fnv(fnv(hash, out.l), out.r);
        }
        EXPECT_EQ(hash, 0x0f88b0ca922b40bdull) << "blocks of " << block;
    }
}

// The default room's wet response keeps its top octaves at the low host rates, where part of the
// top model band lies past Nyquist: the energy from 4 to 10 kHz stays within 2.5 dB of the same
// room at 48 kHz (it came out 6 to 7 dB louder from 8 to 10 kHz at 24 and 25 kHz). At 22.05 kHz
// the top band is measured just under Nyquist, and 8 to 10 kHz comes out about 3 dB quieter.
TEST(RoomEngine, LowRatesKeepTheTopOctavesOfTheWetResponse) {
    struct Band { double lo, hi; };
    static constexpr Band kBands[] = {{4000.0, 8000.0}, {8000.0, 10000.0}};
    auto response = [](double fs) {
        auto const e = AllWetDefaultRoom(fs).engine();
        auto const n = static_cast<std::size_t>(fs * 1.5);
        ts::Stereo in = ts::noise(n, 7, 0.0f);
        in.l[0] = in.r[0] = 1.0f;
        std::vector<float> const h = render(*e, in, 512).l;
        std::vector<double> db;
        for (Band const& b : kBands) {
            double sum = 0.0;
            int count = 0;
            for (double f = b.lo; f < b.hi; f *= 1.005, ++count) sum += std::norm(qv::test::responseAt(h, f, fs));
            db.push_back(10.0 * std::log10(sum / count));
        }
        return db;
    };
    auto const reference = response(48000.0);
    for (double fs : {24000.0, 25000.0, 32000.0}) {
        auto const db = response(fs);
        for (std::size_t b = 0; b < db.size(); ++b)
            EXPECT_NEAR(db[b], reference[b], 2.5) << fs << " Hz, from " << kBands[b].lo << " Hz";
    }
}

} // namespace
