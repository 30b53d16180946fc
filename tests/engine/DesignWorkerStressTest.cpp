// The design worker's hand-over under load, meant for ThreadSanitizer: no sleeps, hard timeouts.

#include "qv/engine/DesignWorker.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

namespace ts = qv::rvb::test;

// A result large enough that a torn copy would show: every entry is the request.
using Payload = std::array<std::int64_t, 256>;
using Worker = qv::rvb::DesignWorker<std::int64_t, Payload>;

Worker::Design fill() {
    return [](std::int64_t const& request, Payload& out) { out.fill(request); };
}

TEST(DesignWorkerStress, ThousandsOfRequestsWithoutWaitingNewestWins) {
    Worker w;
    w.start(fill());
    constexpr std::int64_t kRequests = 20000;
    std::uint64_t last = 0;
    for (std::int64_t k = 1; k <= kRequests; ++k) {
        ASSERT_EQ(w.post(k), static_cast<std::uint64_t>(k));
        auto const& r = w.latest();
        ASSERT_GE(r.stamp, last);
        last = r.stamp;
        for (auto v : r.value) ASSERT_EQ(v, static_cast<std::int64_t>(r.stamp));
    }
    ASSERT_TRUE(ts::waitFor([&] { return w.latest().stamp == static_cast<std::uint64_t>(kRequests); }));
    EXPECT_EQ(w.latest().value.front(), kRequests);
    // The thread counts a design done before it publishes it: the counters agree once it has
    // stopped, not the moment the last result shows.
    w.stop();
    EXPECT_LE(w.done(), static_cast<std::uint64_t>(kRequests));
    EXPECT_EQ(w.published(), w.done());
}

// Every request is posted to an idle (or just idling) worker: a lost wake-up leaves it asleep
// and the bounded wait fails instead of hanging.
TEST(DesignWorkerStress, NoWakeUpIsLost) {
    Worker w;
    w.start(fill());
    for (std::int64_t k = 1; k <= 5000; ++k) {
        // Most posts find the worker freshly idle; every fourth one lets it settle into its wait.
        ASSERT_TRUE(ts::waitFor([&] { return w.idle(); }));
        if (k % 4 == 0)
            for (int i = 0; i < 200; ++i) std::this_thread::yield();
        w.post(k);
        ASSERT_TRUE(ts::waitFor([&] { return w.latest().stamp == static_cast<std::uint64_t>(k); },
                                std::chrono::seconds(10)))
            << "request " << k << " not served";
    }
    EXPECT_EQ(w.done(), 5000u);
}

TEST(DesignWorkerStress, StopAndStartWhileRequestsArrive) {
    Worker w;
    for (std::int64_t k = 1; k <= 500; ++k) {
        w.start(fill());
        w.post(k);
        if (k % 2 == 0) {
            ASSERT_TRUE(ts::waitFor([&] { return w.latest().stamp == static_cast<std::uint64_t>(k); }));
        }
        w.stop();
    }
    w.start(fill());
    ASSERT_TRUE(ts::waitFor([&] { return w.latest().stamp == 500u; }));
}

} // namespace
