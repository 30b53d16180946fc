// The engine host with its two workers under a stream of requests, meant for ThreadSanitizer.

#include "qv/room/RoomEngineHost.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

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

} // namespace
