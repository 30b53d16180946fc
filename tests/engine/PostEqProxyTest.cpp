#include "qv/engine/PostEqProxy.h"
#include "qv/engine/RoomEngine.h"

#include "EarlyTestLoads.h"
#include "EngineTestRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qv::rvb::room::PostEqProxy;
namespace ts = qv::rvb::test;

// Steady-state gain in dB of the tone filter for a sine at f.
double gainDb(double f, double fs) {
    PostEqProxy p;
    p.prepare(fs);
    int const n = static_cast<int>(fs);   // one second: every section has settled
    std::vector<float> l(static_cast<std::size_t>(n)), r(l.size());
    for (int i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / fs));
    for (int i = 0; i < n; i += 128) p.process(l.data() + i, r.data() + i, std::min(128, n - i));
    double peak = 0.0;
    for (int i = n / 2; i < n; ++i) peak = std::max(peak, static_cast<double>(std::abs(l[i])));
    return 20.0 * std::log10(peak);
}

TEST(PostEqProxy, CutsLowsDipsLowMidsAndLowersTheTop) {
    for (double const fs : {44100.0, 96000.0}) {
        SCOPED_TRACE(fs);
        EXPECT_LT(gainDb(40.0, fs), -15.0);         // below the 140 Hz high-pass
        EXPECT_NEAR(gainDb(320.0, fs), -2.6, 0.4);  // the dip (the high-pass adds a little)
        EXPECT_NEAR(gainDb(2000.0, fs), 0.0, 0.3);
        EXPECT_NEAR(gainDb(19000.0, fs), -3.0, 0.3);   // the high shelf
    }
}

// Both channels in one vector give each channel's own per-sample bits: rates that give other
// coefficients, spans of 1, 3, 31 and 128 with the states carried from span to span, and the
// left and right inputs apart (a swapped lane would show).
TEST(PostEqProxy, VectorFormGivesThePlainFormsBits) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> rate(8000.0, 192000.0);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (double const fs : {44100.0, 48000.0, 96000.0, rate(rng), rate(rng), rate(rng)}) {
        SCOPED_TRACE(fs);
        PostEqProxy fast, plain;
        fast.prepare(fs);
        plain.prepare(fs);
        std::size_t const total = 4 * (1 + 3 + 31 + 128);
        std::vector<float> l(total), r(total);
        for (std::size_t i = 0; i < total; ++i) {
            l[i] = u(rng);
            r[i] = 0.25f * u(rng);
        }
        std::vector<float> fl = l, fr = r, pl = l, pr = r;
        std::size_t at = 0;
        for (int round = 0; round < 4; ++round) {
            for (int n : {1, 3, 31, 128}) {
                fast.process(fl.data() + at, fr.data() + at, n);
                plain.processPlain(pl.data() + at, pr.data() + at, n);
                at += static_cast<std::size_t>(n);
            }
        }
        for (std::size_t i = 0; i < total; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fl[i]), std::bit_cast<std::uint32_t>(pl[i])) << "left " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fr[i]), std::bit_cast<std::uint32_t>(pr[i])) << "right " << i;
        }
    }
}

// The built-in filter runs on the wet signal only when no hook is attached and it is switched on.
TEST(PostEqProxy, RunsOnlyWithoutAHookAndWhenSwitchedOn) {
    double const fs = 48000.0;
    qv::rvb::room::LateLoad silentLate = ts::typicalLate();
    silentLate.tapCount = 0;
    qv::rvb::room::EarlyLoad early = ts::earlyLoad(ts::plainLane(1, 0, 0, 1.0));
    auto design = ts::handDesign(fs, early, qv::rvb::room::DirectLoad{}, silentLate);
    ts::Stereo const in = ts::noise(2048, 1);
    auto wetOf = [&](bool postEqOn, qv::rvb::room::PostEqHook* hook) {
        auto e = ts::preparedEngine(fs);
        EXPECT_TRUE(e->loadDesign(*design));
        qv::rvb::room::OutputParams p;
        p.mix = 1.0;
        p.postEqOn = postEqOn;
        e->setOutput(p, true);
        e->attachPostEq(hook);
        ts::Stereo out(in.l.size());
        e->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), static_cast<int>(in.l.size()));
        return out;
    };
    struct Idle final : qv::rvb::room::PostEqHook {
        void process(float*, float*, int) noexcept override {}
        bool active() const noexcept override { return false; }
    } idle;
    ts::Stereo const off = wetOf(false, nullptr), on = wetOf(true, nullptr), hooked = wetOf(true, &idle);
    double diff = 0.0;
    for (std::size_t i = 1; i < in.l.size(); ++i) {
        ASSERT_EQ(off.l[i], in.l[i - 1]) << i;   // the lane alone: the input one sample late
        ASSERT_EQ(hooked.l[i], off.l[i]) << i;
        diff += std::abs(on.l[i] - off.l[i]);
    }
    EXPECT_GT(diff, 1.0);
}

} // namespace
