/*
 * Checks runSection with no pool bound: jobs run in index order on the calling thread, a zero
 * count calls nothing, and a throwing job stops the loop and reaches the caller.
 */
#include "qv/design/DesignJobs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qv::rvb::room::design {
namespace {

// With no pool bound, a section is a plain loop on the calling thread.
TEST(DesignJobs, SectionsRunInOrderOnTheCallingThread) {
    ASSERT_EQ(DesignPool::current(), nullptr);
    std::vector<int> ran;
    runSection(4, [&](std::int32_t i) { ran.push_back(i); });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
    // Zero jobs: the lambda must never run, so ran keeps its four entries.
    runSection(0, [&](std::int32_t) { ran.push_back(-1); });
    EXPECT_EQ(ran.size(), 4u);
}

TEST(DesignJobs, AThrowingJobEndsTheSection) {
    std::vector<int> ran;
    EXPECT_THROW(runSection(5,
                            [&](std::int32_t i) {
                                if (i == 1) throw std::runtime_error("job failed");
                                ran.push_back(i);
                            }),
                 std::runtime_error);
    // Only job 0 finished; jobs 2 to 4 never started once job 1 threw.
    EXPECT_EQ(ran, std::vector<int>{0});
}

} // namespace
} // namespace qv::rvb::room::design
