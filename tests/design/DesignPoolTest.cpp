#include "qv/design/DesignJobs.h"
#include "qv/design/DesignPool.h"
#include "qv/design/ReferenceKernels.h"
#include "qv/design/ScopedFlushDenormals.h"
#include "qv/design/SharedDesignPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace qv::rvb::room::design {
namespace {

using Order = DesignPool::Order;

struct PoolShape {
    std::int32_t threads;
    Order order;
};

std::string shapeName(const ::testing::TestParamInfo<PoolShape>& p) {
    return std::to_string(p.param.threads) + (p.param.order == Order::ascending ? "_ascending" : "_descending");
}

class DesignPoolShapes : public ::testing::TestWithParam<PoolShape> {};

TEST_P(DesignPoolShapes, EveryJobRunsOnceAndHasEndedWhenTheSectionReturns) {
    DesignPool pool(GetParam().threads, GetParam().order);
    const DesignPool::Use use(&pool);
    for (std::int32_t jobs : {0, 1, 2, 7, 64}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(jobs));
        std::atomic<int> ended{0};
        runSection(jobs, [&](std::int32_t i) {
            if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            runs[static_cast<std::size_t>(i)].fetch_add(1);
            ended.fetch_add(1);
        });
        EXPECT_EQ(ended.load(), jobs);
        for (auto const& r : runs) EXPECT_EQ(r.load(), 1);
    }
}

// Jobs 1 and 3 throw: the caller gets job 1's exception, and no job runs or starts afterwards.
TEST_P(DesignPoolShapes, TheLowestNumberedThrowPassesOnAndNoJobOutlivesTheSection) {
    DesignPool pool(GetParam().threads, GetParam().order);
    const DesignPool::Use use(&pool);
    std::atomic<int> running{0}, started{0};
    std::mutex m;
    std::set<std::int32_t> ran;
    try {
        runSection(8, [&](std::int32_t i) {
            running.fetch_add(1);
            started.fetch_add(1);
            {
                std::lock_guard const lock(m);
                ran.insert(i);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 5 : 1));
            running.fetch_sub(1);
            if (i == 1 || i == 3) throw std::runtime_error("job " + std::to_string(i));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 1");
    }
    EXPECT_EQ(running.load(), 0);
    const int startedAtReturn = started.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), startedAtReturn);
    EXPECT_TRUE(ran.count(1));
    if (GetParam().threads == 1 && GetParam().order == Order::ascending) EXPECT_EQ(ran, (std::set<std::int32_t>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Pools, DesignPoolShapes,
                         ::testing::Values(PoolShape{1, Order::ascending}, PoolShape{2, Order::ascending},
                                           PoolShape{3, Order::ascending}, PoolShape{4, Order::ascending},
                                           PoolShape{1, Order::descending}, PoolShape{4, Order::descending}),
                         shapeName);

// A helper runs a job as the caller would: with its floating-point mode and its kernel choice.
TEST(DesignPool, HelpersTakeOverTheCallersFloatingPointModeAndKernelChoice) {
    DesignPool pool(4);
    const DesignPool::Use use(&pool);
    const ReferenceKernels reference;
    const ScopedDenormalMode<true> flush;
#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
    const unsigned caller = _mm_getcsr() & (_MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK);
#endif
    std::atomic<int> wrong{0}, elsewhere{0};
    const auto me = std::this_thread::get_id();
    for (int round = 0; round < 20; ++round) {
        runSection(8, [&](std::int32_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (std::this_thread::get_id() != me) elsewhere.fetch_add(1);
            if (!ReferenceKernels::active()) wrong.fetch_add(1);
#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
            if ((_mm_getcsr() & (_MM_FLUSH_ZERO_MASK | _MM_DENORMALS_ZERO_MASK)) != caller) wrong.fetch_add(1);
#endif
        });
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(elsewhere.load(), 0);
}

// Callers on several threads, each with sections nested in its jobs, share a pool of fewer
// threads than callers: every section finishes (its caller can always finish it alone).
TEST(DesignPool, ManyCallersAndNestedSectionsShareOnePool) {
    DesignPool pool(3);
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 5; ++t) {
        callers.emplace_back([&, t] {
            const DesignPool::Use use(&pool);
            for (int round = 0; round < 20; ++round) {
                std::array<long, 6> outer{};
                runSection(6, [&](std::int32_t i) {
                    std::array<long, 4> inner{};
                    runSection(4, [&](std::int32_t j) { inner[static_cast<std::size_t>(j)] = (t + 1) * (i * 4 + j); });
                    long sum = 0;
                    for (long v : inner) sum += v;
                    outer[static_cast<std::size_t>(i)] = sum;
                });
                for (std::size_t i = 0; i < outer.size(); ++i)
                    if (outer[i] != (t + 1) * static_cast<long>(16 * i + 6)) wrong.fetch_add(1);
            }
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A caller whose own jobs are done helps the sections that its section's jobs on other threads
// start, rather than wait idle while those run on fewer threads than the pool has.
TEST(DesignPool, AWaitingCallerHelpsTheSectionsItsJobsStart) {
    DesignPool pool(2);
    const DesignPool::Use use(&pool);
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> helperJobStarted{false}, callerRanNested{false};
    const auto waitFor = [](const std::atomic<bool>& flag) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    runSection(2, [&](std::int32_t) {
        if (std::this_thread::get_id() == caller) {
            waitFor(helperJobStarted);   // so that the other job is the helper's
            return;
        }
        helperJobStarted = true;
        // Each nested job on the helper waits until the caller has run one.
        runSection(4, [&](std::int32_t) {
            if (std::this_thread::get_id() == caller) callerRanNested = true;
            else waitFor(callerRanNested);
        });
    });
    EXPECT_TRUE(helperJobStarted.load());
    EXPECT_TRUE(callerRanNested.load());
}

// The shared pool lives while a lease does: leases taken together share one pool of the
// process-wide size, and a lease after the last one gets a fresh pool.
TEST(SharedDesignPool, TheFirstLeaseCreatesThePoolAndTheLastJoinsIt) {
    const std::int32_t before = designThreadsRef();
    EXPECT_EQ(before, defaultDesignThreads());
    EXPECT_GE(before, 1);
    EXPECT_LE(before, 4);
    designThreadsRef() = 3;
    {
        SharedDesignPool a;
        std::unique_ptr<SharedDesignPool> b;
        std::thread([&] { b = std::make_unique<SharedDesignPool>(); }).join();
        EXPECT_EQ(a.get(), b->get());
        EXPECT_EQ(a.get()->threads(), 3);
        b.reset();
        std::atomic<int> ran{0};
        const DesignPool::Use use(a.get());
        runSection(5, [&](std::int32_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 5);
    }
    designThreadsRef() = 1;
    {
        SharedDesignPool c;
        EXPECT_EQ(c.get()->threads(), 1);
    }
    designThreadsRef() = before;
}

} // namespace
} // namespace qv::rvb::room::design
