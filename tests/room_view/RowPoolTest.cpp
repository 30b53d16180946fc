#include "qv/room_view/render/RowPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace qv::room::ui::render {
namespace {

TEST(RoomRowPool, EveryJobRunsOnceAndItsWritesAreSeenAfterTheRun) {
    // Back-to-back runs of changing sizes reuse the workers generation after generation; the
    // plain (non-atomic) writes of the jobs are read after each run, as the renderer's rows are.
    for (int threads : { 1, 2, 4, 7 }) {
        RowPool pool(threads);
        ASSERT_GE(pool.threads(), 1);
        ASSERT_LE(pool.threads(), std::max(1, threads));
        std::vector<int> hits;
        for (int round = 0; round < 300; ++round) {
            const int count = (round * 37) % 97;
            hits.assign(static_cast<std::size_t>(count), 0);
            auto job = [&](int i) { hits[static_cast<std::size_t>(i)] += 1 + round; };
            pool.run(count, job);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(hits[static_cast<std::size_t>(i)], 1 + round) << "threads " << threads << " round " << round << " job " << i;
        }
    }
}

TEST(RoomRowPool, OneThreadRunsOnTheCallerAndSleepingWorkersStillTakePart) {
    RowPool single(1);
    EXPECT_EQ(single.threads(), 1);
    std::set<std::thread::id> ids;
    auto record = [&](int) { ids.insert(std::this_thread::get_id()); };
    single.wake(); // nothing to wake
    single.run(50, record);
    EXPECT_EQ(ids, std::set<std::thread::id> { std::this_thread::get_id() });

    // Runs long after the last (the workers asleep), with and without a wake first: every job
    // still runs, and a run of slow jobs is shared out beyond the caller.
    RowPool pool(4);
    std::vector<std::thread::id> who(64);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> byWorkers { 0 };
    std::chrono::steady_clock::time_point giveUp;
    // The caller's jobs wait (up to two seconds, however loaded the machine) for a worker to
    // take a job, so the run shows whether sleeping workers join rather than how fast they do.
    auto slow = [&](int i) {
        who[static_cast<std::size_t>(i)] = std::this_thread::get_id();
        if (std::this_thread::get_id() != caller)
            byWorkers.fetch_add(1);
        else if (pool.threads() > 1)
            while (byWorkers.load() == 0 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (bool wake : { false, true, false }) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (wake)
            pool.wake();
        std::fill(who.begin(), who.end(), std::thread::id {});
        byWorkers = 0;
        giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        pool.run(64, slow);
        const std::set<std::thread::id> distinct(who.begin(), who.end());
        EXPECT_EQ(distinct.count(std::thread::id {}), 0u);
        if (pool.threads() > 1) {
            EXPECT_GT(distinct.size(), 1u) << "wake " << wake;
        }
    }
}

TEST(RoomRowPool, DestroysCleanlyWhileWorkersSpinOrSleep) {
    // Right after a run (workers spinning), after a wake, and idle from the start.
    for (int phase = 0; phase < 3; ++phase) {
        RowPool pool(4);
        std::atomic<int> sum { 0 };
        auto add = [&](int) { sum.fetch_add(1, std::memory_order_relaxed); };
        if (phase == 0)
            pool.run(16, add);
        if (phase == 1)
            pool.wake();
        EXPECT_EQ(sum, phase == 0 ? 16 : 0);
    }
}

} // namespace
} // namespace qv::room::ui::render
