#include "qv/engine/Snapshot.h"
#include "qv/engine/detail/TripleBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace qv::detail {
namespace {

// Every field carries the same sequence number, so a torn read (a slot written while read)
// shows as a mix of numbers; ThreadSanitizer reports the race itself.
void stamp(Snapshot& s, std::int64_t seq)
{
    double const v = static_cast<double>(seq);
    for (BandState& b : s.bands)
    {
        b.freqHz = v;
        b.gainDb = -v;
        b.type = static_cast<std::int32_t>(seq);
    }
    s.outputGainDb = v;
    s.gainScale = v;
}

bool consistent(Snapshot const& s, double& seq)
{
    seq = s.outputGainDb;
    if (s.gainScale != seq)
        return false;
    for (BandState const& b : s.bands)
        if (b.freqHz != seq || b.gainDb != -seq || b.type != static_cast<std::int32_t>(seq))
            return false;
    return true;
}

TEST(TripleBufferStress, ReaderSeesWholeSnapshotsInOrder)
{
    constexpr std::int64_t kPublishes = 200000;
    TripleBuffer<Snapshot> buffer;

    std::thread writer([&] {
        for (std::int64_t seq = 1; seq <= kPublishes; ++seq)
        {
            stamp(buffer.writeSlot(), seq);
            buffer.publish();
        }
    });

    // The reader spins without sleeping until it has seen the last value.
    double last = 0.0;
    std::int64_t takes = 0;
    bool ok = true;
    while (last < static_cast<double>(kPublishes) && ok)
    {
        if (!buffer.take())
            continue;
        ++takes;
        double seq = 0.0;
        ok = consistent(buffer.read(), seq) && seq > last;
        last = seq;
    }
    writer.join();

    EXPECT_TRUE(ok) << "torn or stale snapshot after " << takes << " takes, last " << last;
    EXPECT_EQ(last, static_cast<double>(kPublishes));
    EXPECT_FALSE(buffer.take());
}

} // namespace
} // namespace qv::detail
