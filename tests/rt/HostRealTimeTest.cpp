// Online, the engine host's process neither allocates, frees, locks nor throws while the workers'
// designs land: the interposer is armed over every whole process call of a session that changes
// the design inputs, the output settings, the user bands and the block size.

#include "qv/engine/RoomEngineHost.h"

#include "HostTestServices.h"
#include "RtInterposer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

namespace {

namespace ts = qv::rvb::test;

TEST(HostRealTime, ProcessStaysRealTimeSafeWhileDesignsLand) {
    ts::FakeDesigns fake;
    qv::room::RoomEngineHost host(fake.services());
    qv::room::Controls c{};
    std::array<qv::BandState, 8> bands{};
    double const fs = 48000.0;
    ASSERT_TRUE(host.prepare(fs, c, bands, false));

    constexpr int kMax = 512;
    ts::Stereo const in = ts::noise(kMax, 9);
    ts::Stereo out(kMax);
    std::array<int, 6> const sizes{64, 128, 1, 300, 512, 37};

    qv::rt::Counts total;
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int k = 0;
    for (; std::chrono::steady_clock::now() < end; ++k) {
        auto const s = host.stats();
        if (s.fullResults >= 40 && s.earlyResults >= 40) break;
        if (k % 5 == 0) {
            c.design.widthM = 5.0 + 0.01 * (k % 300);
            c.design.decayS = 0.6 + 0.001 * (k % 500);
        }
        if (k % 97 == 0) c.output.mixPct = c.output.mixPct == 25.0 ? 60.0 : 25.0;
        if (k % 211 == 0) c.output.postEqOn = !c.output.postEqOn;
        if (k % 131 == 0) {
            bands[0].on = !bands[0].on;
            bands[0].gainDb = 3.0;
        }
        int const n = sizes[static_cast<std::size_t>(k) % sizes.size()];
        qv::rt::resetCounts();
        {
            qv::rt::Armed const armed;
            host.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n, c, bands);
        }
        qv::rt::Counts const now = qv::rt::counts();
        total.allocations += now.allocations;
        total.releases += now.releases;
        total.locks += now.locks;
        total.throws += now.throws;
    }
    auto const s = host.stats();
    EXPECT_GE(s.fullResults, 40) << "after " << k << " blocks";
    EXPECT_GE(s.earlyResults, 40);
    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.releases, 0);
    EXPECT_EQ(total.locks, 0);
    EXPECT_EQ(total.throws, 0);
}

} // namespace
