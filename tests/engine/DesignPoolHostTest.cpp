// Engine hosts sharing the process's design pool, meant for ThreadSanitizer: real designs on two
// workers and an offline render at once, and hosts (so the pool) coming and going on several
// threads while their designs run sections.

#include "qv/design/DesignJobs.h"
#include "qv/engine/RoomEngineHost.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace ts = qv::rvb::test;
namespace design = qv::rvb::room::design;

// Sizes the shared pool for one test (no host may live when it starts or ends).
class PoolSize {
public:
    explicit PoolSize(std::int32_t threads) : before_(design::designThreadsRef()) { design::designThreadsRef() = threads; }
    ~PoolSize() { design::designThreadsRef() = before_; }
    PoolSize(PoolSize const&) = delete;
    PoolSize& operator=(PoolSize const&) = delete;

private:
    std::int32_t before_;
};

qv::room::Controls booth() {
    qv::room::Controls c{};
    c.design.widthM = 2.4;
    c.design.depthM = 2.2;
    c.design.heightM = 2.4;
    c.design.decayS = 0.3;
    return c;
}

TEST(DesignPoolHosts, TwoWorkersAndAnOfflineRenderDesignOnThePoolAtOnce) {
    PoolSize const size(3);
    std::array<qv::BandState, 8> const bands{};
    double const fs = 48000.0;
    constexpr int kBlock = 800;   // one request interval
    std::vector<float> in(kBlock, 0.0f);

    qv::room::RoomEngineHost online;
    qv::room::Controls onlineControls = booth();
    ASSERT_TRUE(online.prepare(fs, onlineControls, bands, false));
    std::atomic<bool> onlineDone{false};
    std::thread audio([&] {
        std::vector<float> l(kBlock), r(kBlock);
        // A full and an early design run on the two workers while the offline render designs.
        onlineControls.design.widthM = 2.6;
        onlineDone = ts::waitFor(
            [&] {
                online.process(in.data(), in.data(), l.data(), r.data(), kBlock, onlineControls, bands);
                auto const s = online.stats();
                return s.lastFullSeq == s.sequence && s.playingSeq == s.sequence;
            },
            std::chrono::seconds(300));
    });

    qv::room::RoomEngineHost offline;
    qv::room::Controls offlineControls = booth();
    ASSERT_TRUE(offline.prepare(fs, offlineControls, bands, true));
    offlineControls.design.widthM = 2.6;
    std::vector<float> l(kBlock), r(kBlock);
    offline.process(in.data(), in.data(), l.data(), r.data(), kBlock, offlineControls, bands);
    audio.join();

    ASSERT_TRUE(onlineDone.load());
    auto const on = online.stats(), off = offline.stats();
    EXPECT_EQ(on.failures, 0);
    EXPECT_EQ(off.failures, 0);
    EXPECT_EQ(off.lastFullSeq, off.sequence);
    // The same inputs at the same rate: the same design, whichever threads made it.
    EXPECT_EQ(online.tailSeconds(), offline.tailSeconds());
}

// Fake designs that each run a section on whatever pool their thread has bound.
struct SectionedDesigns {
    ts::FakeDesigns fake;
    std::atomic<int> wrong{0};

    void section() {
        std::array<long, 8> out{};
        design::runSection(8, [&](std::int32_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            out[static_cast<std::size_t>(i)] = 3L * i + 1;
        });
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] != 3L * static_cast<long>(i) + 1) wrong.fetch_add(1);
    }

    qv::room::RoomHostServices services() {
        qv::room::RoomHostServices s = fake.services();
        s.designFull = [this](auto const& c, double fs, qv::rvb::room::RoomDesignRT& out, auto*) {
            section();
            return fake.full(c, fs, out);
        };
        s.designEarly = [this](auto const& c, double fs, auto const& keep, qv::rvb::room::EarlyDesignRT& out) {
            section();
            return fake.early(c, fs, keep, out);
        };
        return s;
    }
};

TEST(DesignPoolHosts, HostsComeAndGoOnSeveralThreadsWhileDesignsRun) {
    PoolSize const size(3);
    SectionedDesigns designs;
    std::array<qv::BandState, 8> const bands{};
    double const fs = 24000.0;   // the lowest rate whose buffers hold the test networks
    int const block = static_cast<int>(std::lround(fs / 60.0));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ts::Stereo const in = ts::noise(static_cast<std::size_t>(block), 3);
            ts::Stereo out(static_cast<std::size_t>(block));
            for (int round = 0; round < 4; ++round) {
                qv::room::RoomEngineHost host(designs.services());
                qv::room::Controls c{};
                bool const offline = (t + round) % 3 == 0;
                if (!host.prepare(fs, c, bands, offline)) failures.fetch_add(1);
                // Some hosts go while their workers are still designing.
                for (int k = 0; k < 2 + round; ++k) {
                    c.design.widthM = 5.0 + 0.1 * k + 0.01 * t;
                    host.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), block, c, bands);
                }
                failures.fetch_add(static_cast<int>(host.stats().failures));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(designs.wrong.load(), 0);
    EXPECT_GT(designs.fake.count(true), 16u);
}

} // namespace
