/*
 * Checks the design records' value-initialised defaults and fixed capacities, and ties
 * earlyContentHash to a byte-level oracle. The oracle test lays out the counted lanes and taps
 * field by field in little-endian order and hashes them with a plain FNV-1a loop. A table of
 * single edits to one base record then shows which fields move the hash and which leave it, and a
 * last case hands the hash counts outside the arrays' bounds.
 */
#include "qv/design/DesignRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace qv::rvb::room {
namespace {

// Straight FNV-1a over a byte list, as the oracle for the record hash.
std::uint64_t fnvOracle(const std::vector<unsigned char>& bytes) {
    // Each byte is XORed in before the multiply, the FNV-1a order; multiplying first would give
    // FNV-1 and a different value for the same bytes.
    std::uint64_t h = 0x14650fb0739d0383ULL;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

template <typename T>
void appendLe(std::vector<unsigned char>& out, T v) {
    // memcpy copies v's bytes in host order, which matches the little-endian layout of the
    // expected bytes only on a little-endian host, hence the static_assert.
    static_assert(std::endian::native == std::endian::little, "oracle assumes a little-endian host");
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

TEST(DesignRecords, ValueInitialisedRecordsHoldTheirDefaults) {
    // make_unique value-initialises, so every expectation here checks a member initialiser of the
    // record rather than leftover memory.
    auto full = std::make_unique<RoomDesignRT>();
    auto early = std::make_unique<EarlyDesignRT>();
    EXPECT_FALSE(full->valid);
    EXPECT_FALSE(early->valid);
    EXPECT_EQ(full->early.laneCount, 0);
    EXPECT_EQ(full->direct.tapCount, 0);
    EXPECT_EQ(full->late.tapCount, 0);
    EXPECT_EQ(early->early.laneCount, 0);
    EXPECT_EQ(early->direct.tapCount, 0);
    EXPECT_EQ(early->laneKeyCount, 0);

    EXPECT_EQ(full->early.allpassGain, 0.6f);
    EXPECT_EQ(full->late.diffuserGain, 0.6f);
    EXPECT_EQ(full->late.cohBandCount, 1);
    EXPECT_EQ(full->late.cohEdgeCount, 0);
    for (const DirectTap& t : full->direct.taps) {
        EXPECT_EQ(t.delay, 1.0);
        EXPECT_EQ(t.b0, 1.0f);
        EXPECT_EQ(t.gain, 0.0f);
        EXPECT_EQ(t.pole, 0.0f);
    }
    const std::array<std::int32_t, 4> mid{3, 7, 9, 13}, side{6, 11, 12, 14};
    EXPECT_EQ(full->late.fdn.injectMid, mid);
    EXPECT_EQ(full->late.fdn.injectSide, side);
    for (const SV& s : full->late.eqMid) {
        EXPECT_EQ(s.g, 1.0f);
        EXPECT_EQ(s.k, 2.0f);
        EXPECT_EQ(s.m0, 1.0f);
        EXPECT_EQ(s.m1, 0.0f);
        EXPECT_EQ(s.m2, 0.0f);
        EXPECT_EQ(s.a1, 0.25f);
        EXPECT_EQ(s.a2, 0.25f);
        EXPECT_EQ(s.a3, 0.25f);
        EXPECT_EQ(s.ic1, 0.0f);
        EXPECT_EQ(s.ic2, 0.0f);
    }
    for (const Sos& s : full->late.bridgeEqSide) {
        EXPECT_EQ(s.b0, 1.0f);
        EXPECT_EQ(s.b1 + s.b2 + s.a1 + s.a2 + s.s1 + s.s2, 0.0f);
    }
    // Index 9 is the last of kMaxEqStages' 10 stages, so these two checks reach the far end of the
    // arrays.
    EXPECT_EQ(full->late.eqSide[9].a3, 0.25f);
    EXPECT_EQ(full->late.bridgeEqMid[9].b0, 1.0f);
}

TEST(DesignRecords, CapacitiesMatchTheRecordLayout) {
    // Pinned as literal numbers so that changing any capacity, and with it the record's size,
    // fails here.
    EXPECT_EQ(EarlyLoad::kMaxLanes, 192);
    EXPECT_EQ(DirectLoad::kMaxTaps, 8);
    EXPECT_EQ(LateLoad::kMaxTaps, 4);
    EXPECT_EQ(LateLoad::kMaxEqStages, 10);
    EXPECT_EQ(LateLoad::kMaxPulses, 256);
    EXPECT_EQ(LateLoad::kMaxCohBands, 7);
    EXPECT_EQ(kMaxLaneKeys, 192);
    EXPECT_EQ(std::tuple_size_v<decltype(EarlyDesignRT{}.laneKeys)>, 192u);
}

TEST(EarlyContentHash, MatchesByteOracle) {
    auto rec = std::make_unique<EarlyDesignRT>();
    EarlyLoad& e = rec->early;
    e.laneCount = 2;
    e.scatterPre = 24;
    e.scatterDelays = {{{101, 211, 307, 401}, {103, 223, 311, 409}}};
    e.windowEnd = 0.0734;
    // Each lane lists eight values, but the oracle below appends only seven fields per lane, 32
    // bytes; the trailing unsigned value stays out of the hash.
    e.lanes[0] = {0, 1, 123.25, 0.75f, 0.25f, 0.5f, 0.125f, 77};
    e.lanes[1] = {1, 0, 456.5, 0.5f, 0.5f, -0.25f, 2.0f, 99};
    DirectLoad& d = rec->direct;
    d.tapCount = 1;
    d.taps[0] = {1, 1, 88.125, 0.9f, 0.8f, 0.2f};

    std::vector<unsigned char> bytes;
    // Header: lane count, scatterPre, two capsules of four scatter delays and windowEnd, 48 bytes,
    // followed only by the counted lanes.
    appendLe(bytes, std::int32_t{2});
    appendLe(bytes, std::int32_t{24});
    for (std::int32_t v : {101, 211, 307, 401, 103, 223, 311, 409}) appendLe(bytes, v);
    appendLe(bytes, 0.0734);
    for (int i = 0; i < 2; ++i) {
        const EarlyLane& l = e.lanes[static_cast<std::size_t>(i)];
        appendLe(bytes, l.capsule);
        appendLe(bytes, l.source);
        appendLe(bytes, l.delay);
        appendLe(bytes, l.b0);
        appendLe(bytes, l.pole);
        appendLe(bytes, l.gainDry);
        appendLe(bytes, l.gainScatter);
    }
    // Tap count, then the one counted tap: two int32 fields, the double delay and three floats, 28
    // bytes.
    appendLe(bytes, std::int32_t{1});
    appendLe(bytes, std::int32_t{1});
    appendLe(bytes, std::int32_t{1});
    appendLe(bytes, 88.125);
    appendLe(bytes, 0.9f);
    appendLe(bytes, 0.8f);
    appendLe(bytes, 0.2f);
    // 48 header bytes + 64 for two lanes + 4 + 28 gives 144; a layout slip in the oracle itself
    // fails here before the hash compare.
    ASSERT_EQ(bytes.size(), 4u + 4 + 32 + 8 + 2 * 32 + 4 + 28);

    // Only counted entries are hashed, so an empty record reduces to the 48-byte header plus the
    // 4-byte tap count, which is where the 52 below comes from.
    EXPECT_EQ(earlyContentHash(e, d), fnvOracle(bytes));
    // An empty record hashes 52 zero bytes.
    EXPECT_EQ(earlyContentHash(EarlyLoad{}, DirectLoad{}), fnvOracle(std::vector<unsigned char>(52, 0)));
}

// One edit to a copy of the base record, and whether it must move the hash.
struct HashCase {
    const char* what;
    bool changes;
    std::function<void(EarlyLoad&, DirectLoad&)> edit;
};

TEST(EarlyContentHash, ChangesExactlyWithTheRenderedContent) {
    auto base = std::make_unique<EarlyDesignRT>();
    base->early.laneCount = 3;
    base->early.pathLanes = 2;
    base->early.mergedLanes = 1;
    for (int i = 0; i < 3; ++i)
        base->early.lanes[static_cast<std::size_t>(i)] = {i % 2, 0, 100.0 + i, 0.7f, 0.3f, 0.2f, 0.1f, 40u + static_cast<std::uint32_t>(i)};
    base->early.windowEnd = 0.05;
    base->direct.tapCount = 2;

    // The lane key, pathLanes, mergedLanes, allpassGain and entries beyond the counts must leave
    // the hash alone. Every field the oracle writes must move it, down to a one-ulp change in a
    // lane delay, since raw bytes are hashed.
    const std::vector<HashCase> cases = {
        {"lane key", false, [](EarlyLoad& e, DirectLoad&) { e.lanes[1].key ^= 0x40000000u; }},
        {"pathLanes", false, [](EarlyLoad& e, DirectLoad&) { e.pathLanes = 3; }},
        {"mergedLanes", false, [](EarlyLoad& e, DirectLoad&) { e.mergedLanes = 0; }},
        {"allpassGain", false, [](EarlyLoad& e, DirectLoad&) { e.allpassGain = 0.5f; }},
        {"lane beyond count", false, [](EarlyLoad& e, DirectLoad&) { e.lanes[3].delay = 7.0; }},
        {"tap beyond count", false, [](EarlyLoad&, DirectLoad& d) { d.taps[2].gain = 1.0f; }},
        {"lane delay last bit", true,
         [](EarlyLoad& e, DirectLoad&) { e.lanes[2].delay = std::nextafter(e.lanes[2].delay, 1e9); }},
        {"lane capsule", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].capsule = 1; }},
        {"lane source", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].source = 1; }},
        {"lane b0", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].b0 = 0.71f; }},
        {"lane pole", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].pole = 0.31f; }},
        {"lane gainDry", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].gainDry = -0.2f; }},
        {"lane gainScatter", true, [](EarlyLoad& e, DirectLoad&) { e.lanes[0].gainScatter = 0.0f; }},
        {"laneCount", true, [](EarlyLoad& e, DirectLoad&) { e.laneCount = 2; }},
        {"scatterPre", true, [](EarlyLoad& e, DirectLoad&) { e.scatterPre = 1; }},
        {"scatterDelays capsule 1", true, [](EarlyLoad& e, DirectLoad&) { e.scatterDelays[1][3] = 5; }},
        {"windowEnd", true, [](EarlyLoad& e, DirectLoad&) { e.windowEnd = 0.06; }},
        {"tapCount", true, [](EarlyLoad&, DirectLoad& d) { d.tapCount = 1; }},
        {"tap delay", true, [](EarlyLoad&, DirectLoad& d) { d.taps[1].delay = 2.0; }},
        {"tap gain", true, [](EarlyLoad&, DirectLoad& d) { d.taps[0].gain = 0.5f; }},
        {"tap b0", true, [](EarlyLoad&, DirectLoad& d) { d.taps[0].b0 = 0.5f; }},
        {"tap pole", true, [](EarlyLoad&, DirectLoad& d) { d.taps[0].pole = 0.5f; }},
        {"tap capsule", true, [](EarlyLoad&, DirectLoad& d) { d.taps[1].capsule = 1; }},
    };
    const std::uint64_t h0 = earlyContentHash(base->early, base->direct);
    for (const HashCase& c : cases) {
        auto r = std::make_unique<EarlyDesignRT>(*base);
        c.edit(r->early, r->direct);
        r->fs = 96000.0;   // never hashed
        // valid and the lane keys live outside the two loads handed to the hash, so setting them
        // on every copy leaves the edit as the only change that counts.
        r->valid = true;
        r->laneKeys[0] = 5;
        r->laneKeyCount = 1;
        EXPECT_EQ(earlyContentHash(r->early, r->direct) != h0, c.changes) << c.what;
    }
}

TEST(EarlyContentHash, CorruptCountsStayInsideTheArrays) {
    EarlyLoad e;
    DirectLoad d;
    // 100000 lies far past the 192-lane capacity and -3 below zero; the hash is expected to bound
    // both to the arrays.
    e.laneCount = 100000;
    d.tapCount = -3;
    // Must neither read out of bounds nor equal the sane empty hash.
    EXPECT_NE(earlyContentHash(e, d), earlyContentHash(EarlyLoad{}, DirectLoad{}));
}

} // namespace
} // namespace qv::rvb::room
