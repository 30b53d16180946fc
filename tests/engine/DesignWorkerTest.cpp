// The design worker on its own: newest request wins, stamps keep old results from coming back.

#include "qv/engine/DesignWorker.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

namespace ts = qv::rvb::test;
using Worker = qv::rvb::DesignWorker<int, long>;

// The design function records every request it serves, in order, under the mutex because the
// worker thread appends while the test reads; closing gateOpen holds the worker inside a design,
// and entered counts how many designs have started.
struct Recorder {
    std::mutex mutex;
    std::vector<int> served;
    std::atomic<bool> gateOpen{true};
    std::atomic<int> entered{0};

    Worker::Design design() {
        return [this](int const& request, long& result) {
            {
                std::lock_guard<std::mutex> const lock(mutex);
                served.push_back(request);
            }
            entered.fetch_add(1);
            while (!gateOpen.load()) std::this_thread::yield();
            result = 10L * request;
        };
    }

    std::vector<int> list() {
        std::lock_guard<std::mutex> const lock(mutex);
        return served;
    }
};

TEST(DesignWorker, ABusyWorkerServesTheNewestRequestNext) {
    Recorder rec;
    Worker w;
    w.start(rec.design());
    rec.gateOpen = false;
    EXPECT_EQ(w.post(1), 1u);
    // Waiting until design 1 has been entered makes posts 2 to 4 land while the worker is busy;
    // only the newest, 4, is served next, so the served list is {1, 4} and two results are
    // published.
    ASSERT_TRUE(ts::waitFor([&] { return rec.entered.load() == 1; }));
    EXPECT_EQ(w.post(2), 2u);
    EXPECT_EQ(w.post(3), 3u);
    EXPECT_EQ(w.post(4), 4u);
    rec.gateOpen = true;
    ASSERT_TRUE(ts::waitFor([&] { return w.published() == 2; }));
    auto const& r = w.latest();
    EXPECT_EQ(r.stamp, 4u);
    EXPECT_EQ(r.value, 40);
    EXPECT_EQ(rec.list(), (std::vector<int>{1, 4}));
    w.stop();
    EXPECT_EQ(w.maxPublished(), 4u);
}

TEST(DesignWorker, ARestartedWorkerServesItsLastRequestAgainWithoutRepublishing) {
    Recorder rec;
    Worker w;
    w.start(rec.design());
    w.post(7);
    ASSERT_TRUE(ts::waitFor([&] { return w.published() == 1; }));
    EXPECT_EQ(w.latest().stamp, 1u);
    w.start(rec.design());   // stops the running thread first
    // The restarted thread designs request 7 again, so done reaches 2, but its stamp is unchanged
    // and published stays at 1.
    ASSERT_TRUE(ts::waitFor([&] { return w.done() == 2; }));
    w.stop();
    EXPECT_EQ(w.published(), 1u);
    EXPECT_EQ(rec.list(), (std::vector<int>{7, 7}));

    // Posted while stopped: served, and published, after the next start.
    w.post(8);
    EXPECT_FALSE(w.running());
    w.start(rec.design());
    ASSERT_TRUE(ts::waitFor([&] { return w.published() == 2; }));
    EXPECT_EQ(w.latest().stamp, 2u);
    EXPECT_EQ(w.latest().value, 80);
}

TEST(DesignWorker, AThreadThatCannotStartLeavesTheWorkerStopped) {
    Recorder rec;
    Worker w;
    // A spawn that throws as a failed thread creation would, to check that start leaves nothing
    // running.
    Worker::Spawn const failing = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(w.start(rec.design(), failing), std::system_error);
    EXPECT_FALSE(w.running());
    w.post(1);   // harmless
    w.start(rec.design());
    ASSERT_TRUE(ts::waitFor([&] { return w.published() == 1; }));
}

} // namespace
