/*
 * Checks TripleBuffer<int> on one thread: nothing can be taken before a publish, take succeeds
 * only once per new value, several publishes between takes leave only the newest, and writing into
 * writeSlot changes nothing read sees until publish and take.
 */
#include "qv/engine/detail/TripleBuffer.h"

#include <gtest/gtest.h>

namespace qv::detail {
namespace {

TEST(TripleBuffer, ReaderTakesOnlyNewValuesAndTheNewestWins)
{
    TripleBuffer<int> buffer;
    EXPECT_FALSE(buffer.hasFresh());
    EXPECT_FALSE(buffer.take());
    // Before any publish, read already gives 0.
    EXPECT_EQ(buffer.read(), 0);

    buffer.publish(1);
    EXPECT_TRUE(buffer.hasFresh());
    ASSERT_TRUE(buffer.take());
    EXPECT_EQ(buffer.read(), 1);
    EXPECT_FALSE(buffer.take());
    EXPECT_EQ(buffer.read(), 1);

    buffer.publish(2);
    buffer.publish(3);
    buffer.publish(4);
    ASSERT_TRUE(buffer.take());
    EXPECT_EQ(buffer.read(), 4);
    EXPECT_FALSE(buffer.take());

    // The writer's slot is never the one being read.
    buffer.writeSlot() = 5;
    EXPECT_EQ(buffer.read(), 4);
    buffer.publish();
    ASSERT_TRUE(buffer.take());
    EXPECT_EQ(buffer.read(), 5);
}

} // namespace
} // namespace qv::detail
