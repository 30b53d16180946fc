// The engine host with its two workers under a stream of requests, meant for ThreadSanitizer.

#include "qv/engine/RoomEngineHost.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace {

namespace ts = qv::rvb::test;

TEST(HostStress, ThousandsOfRequestsLandInOrderAndTheLastOneWins) {
    ts::FakeDesigns fake;
    qv::room::RoomEngineHost host(fake.services());
    qv::room::Controls c{};
    std::array<qv::BandState, 8> const bands{};
    double const fs = 24000.0;   // the lowest rate whose buffers hold the test networks
    int const block = static_cast<int>(std::lround(fs / 60.0));   // one request per block
    ASSERT_TRUE(host.prepare(fs, c, bands, false));
    ts::Stereo const in = ts::noise(static_cast<std::size_t>(block), 3);
    ts::Stereo out(static_cast<std::size_t>(block));
    auto process = [&] { host.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), block, c, bands); };

    std::int64_t collected = 0, playing = 0;
    for (int k = 0; k < 3000; ++k) {
        c.design.widthM = 5.0 + 0.001 * (k % 997);
        c.design.decayS = 0.5 + 0.0001 * k;
        process();
        auto const s = host.stats();
        ASSERT_GE(s.lastCollectedFullStamp, collected);
        ASSERT_GE(s.playingSeq, playing);
        collected = s.lastCollectedFullStamp;
        playing = s.playingSeq;
    }
    EXPECT_EQ(host.stats().requests, 3000);
    ASSERT_TRUE(ts::waitFor([&] {
        process();
        auto const s = host.stats();
        return s.lastFullSeq == s.sequence && s.playingSeq == s.sequence;
    }));
    EXPECT_EQ(host.stats().failures, 0);
    EXPECT_DOUBLE_EQ(host.tailSeconds(), ts::fakeTail(c.design.decayS, fs));
    for (float v : out.l) ASSERT_TRUE(std::isfinite(v));
}

// A host that calls prepare, release and setOffline from its own thread while the audio thread
// renders (and switches offline itself): nothing races, no block renders with half-prepared
// buffers, and the designs follow the controls afterwards.
TEST(HostStress, PrepareReleaseAndOfflineSwitchesFromAnotherThreadWhileProcessRuns) {
    ts::FakeDesigns fake;
    qv::room::RoomEngineHost host(fake.services());
    std::array<qv::BandState, 8> const bands{};
    double const rates[] = {24000.0, 48000.0};   // the lowest rate whose buffers hold the test networks
    ASSERT_TRUE(host.prepare(rates[0], qv::room::Controls{}, bands, false));

    std::atomic<bool> stop{false}, nonFinite{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::mt19937 rng(7);
        ts::Stereo const in = ts::noise(512, 11);
        ts::Stereo out(512);
        qv::room::Controls c{};
        while (!stop.load()) {
            int const n = 1 + static_cast<int>(rng() % 512);
            c.design.widthM = 5.0 + 0.01 * static_cast<double>(rng() % 300);
            c.output.mixPct = static_cast<double>(rng() % 100);
            if (rng() % 16 == 0) host.setOffline(rng() % 2 == 0);
            host.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n, c, bands);
            for (int i = 0; i < n; ++i)
                if (!std::isfinite(out.l[static_cast<std::size_t>(i)])) nonFinite = true;
            ++blocks;
        }
    });
    std::mt19937 rng(5);
    for (int k = 0; k < 200; ++k) {
        switch (rng() % 3) {
        case 0: {
            qv::room::Controls c{};
            c.design.decayS = 0.5 + 0.01 * k;
            host.prepare(rates[rng() % 2], c, bands, rng() % 2 == 0);
            break;
        }
        case 1: host.release(); break;
        default: host.setOffline(rng() % 2 == 0); break;
        }
        int const target = blocks.load() + 3;
        ASSERT_TRUE(ts::waitFor([&] { return blocks.load() >= target; }));
    }
    stop = true;
    audio.join();
    EXPECT_FALSE(nonFinite.load());

    // Online again after the storm: the newest inputs are designed and taken over.
    qv::room::Controls c{};
    ASSERT_TRUE(host.prepare(rates[0], c, bands, false));
    c.design.decayS = 2.5;
    ts::Stereo const in = ts::noise(256, 3);
    ts::Stereo out(256);
    ASSERT_TRUE(ts::waitFor([&] {
        host.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256, c, bands);
        auto const s = host.stats();
        return s.lastFullSeq == s.sequence && s.playingSeq == s.sequence;
    }));
    EXPECT_DOUBLE_EQ(host.tailSeconds(), ts::fakeTail(2.5, rates[0]));
}

} // namespace
