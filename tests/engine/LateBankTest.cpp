/*
 * Exercises LateBank, which keeps late-field streams in slots. A load with the same structure is
 * retargeted inside the live slot, while a new structure starts in another slot beside the
 * retiring one. Each test loads a bank through loadedBank, feeds it 64-sample blocks of noise with
 * runFor, and reads slot states, stamps, start times and fades between blocks. All timings are
 * counted on the bank's clock, and since runs always cover whole blocks, block rounding enters
 * most expected values.
 */
#include "TestRate.h"
#include "qv/engine/LateBank.h"

#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using qv::rvb::room::LateBank;
using qv::rvb::room::LateLoad;
namespace ts = qv::rvb::test;

using qv::rvb::test::kFs;
// Every run advances the bank in whole blocks of this size, so the timings below round up to
// multiples of 64.
constexpr int kBlock = 64;

// Slot 0 holds the live stream before any adopt. A failed load is reported, but the bank is still
// returned.
std::unique_ptr<LateBank> loadedBank(LateLoad const& l) {
    auto b = std::make_unique<LateBank>();
    b->prepare(kFs, 0.6, 0.14, 0.5);
    EXPECT_TRUE(b->load(l));
    return b;
}

// Another structure: a different first diffuser.
LateLoad restructured(LateLoad l, int variant) {
    l.diffuserDelay[0] = 31 + variant;
    return l;
}

// Counts live and retiring slots alike: anything not kIdle.
int busySlots(LateBank const& b) {
    int n = 0;
    for (int i = 0; i < LateBank::kSlots; ++i) n += b.slot(i).state != LateBank::kIdle ? 1 : 0;
    return n;
}

// Runs blocks of noise until `samples` have passed; `each` is called before every block.
void runFor(LateBank& b, std::int64_t samples, std::function<void()> const& each = [] {}) {
    // Static, so every call in every test feeds the same noise block.
    static ts::Stereo const in = ts::noise(kBlock, 11, 0.3f);
    ts::Stereo out(kBlock);
    // The loop rounds up to a whole block: asking for 1001 samples runs 16 blocks, 1024 samples. A
    // failing ASSERT leaves only runFor, and the test goes on.
    for (std::int64_t done = 0; done < samples; done += kBlock) {
        each();
        // The last argument is true on every second block, when the clock at the block's end is a
        // multiple of 128.
        b.process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), kBlock, (b.clock() + kBlock) % 128 == 0);
        for (int i = 0; i < kBlock; ++i) ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i]));
    }
}

TEST(LateBank, OnsetIsTheEarliestArrivalOfTheNewField) {
    LateLoad l = ts::typicalLate();
    EXPECT_EQ(LateBank::onsetOf(l), 120 + 1009);
    LateLoad none = l;
    none.tapCount = 0;
    EXPECT_EQ(LateBank::onsetOf(none), 0);
    // With the bridge's pulses in place the onset falls to 40. Emptying all four pulse lists
    // brings back the tap-based 1129, and without taps it is 0.
    LateLoad bridged = ts::withBridge(l);
    EXPECT_EQ(LateBank::onsetOf(bridged), 40);
    bridged.pulseCount = {0, 0, 0, 0};
    EXPECT_EQ(LateBank::onsetOf(bridged), 120 + 1009);
}

TEST(LateBank, TapGainChangeRetargetsInPlace) {
    LateLoad const l = ts::typicalLate();
    auto b = loadedBank(l);
    EXPECT_EQ(b->fadeLength(), 480);
    EXPECT_EQ(b->hurryLength(), 2400);
    // 7200 is the 150 ms hold that StartsAreHeldApartBy150Ms measures.
    EXPECT_EQ(b->hold(), 7200);
    runFor(*b, 4096);
    ASSERT_TRUE(b->steady());
    LateLoad g = l;
    g.tapGain[0] = 0.3f;
    // A tap gain change keeps the structure, so nothing waits for a slot: the bank fades in place
    // with one busy slot.
    b->adopt(g, 5);
    EXPECT_FALSE(b->pending());
    runFor(*b, 64);
    EXPECT_EQ(busySlots(*b), 1);
    EXPECT_FALSE(b->steady());
    // With the 64 already run, 31 blocks or 1984 samples have passed, just past the 1920-sample
    // fade.
    runFor(*b, 1920);   // the 40 ms tap crossfade
    EXPECT_TRUE(b->steady());
}

TEST(LateBank, NewStructureStartsBesideTheRingingTail) {
    LateLoad const l = ts::typicalLate();
    auto b = loadedBank(l);
    runFor(*b, 4096);
    b->adopt(restructured(l, 1), 1);
    ASSERT_TRUE(b->pending());
    runFor(*b, kBlock);
    // One block later, slot 1 holds the new stream with stamp 1 and slot 0 is retiring.
    ASSERT_EQ(b->activeSlot(), 1);
    EXPECT_EQ(b->slot(1).stamp, 1);
    EXPECT_EQ(b->slot(0).state, LateBank::kRetiring);
    // The old field keeps full level until the new one can be heard.
    int const onset = LateBank::onsetOf(restructured(l, 1));
    // Worked: the onset is 1129, so the 1001 requested samples become 1024. With the first block,
    // 1088 samples have passed since the adopt, still before the onset; the next 128 take it to
    // 1216, past it.
    runFor(*b, onset - kBlock - kBlock);
    EXPECT_EQ(b->slot(0).output.current, 1.0);
    runFor(*b, 2 * kBlock);
    EXPECT_LT(b->slot(0).output.current, 1.0);
    EXPECT_TRUE(b->slot(1).input.restsAt(1.0));
    EXPECT_TRUE(b->slot(0).input.restsAt(0.0));
    // A quarter of the longest decay (0.5 s), but at least 250 ms; then idle and steady.
    runFor(*b, 12000);
    EXPECT_EQ(b->slot(0).state, LateBank::kIdle);
    EXPECT_TRUE(b->steady());
}

TEST(LateBank, SilentRetiringStreamEndsEarlyAndItsBridgeRetires) {
    LateLoad base = ts::withBridge(ts::typicalLate());
    base.maxDecayS = 8.0;   // a 2 s output fade, but the network dies away within about a second
    auto b = loadedBank(base);
    runFor(*b, 4096);
    b->adopt(restructured(base, 1), 1);
    bool bridgeRetired = false, silenceFade = false;
    std::int64_t idleAt = -1;
    runFor(*b, 96000, [&] {
        bridgeRetired |= b->stream(0).bridgeRetiring();
        silenceFade |= b->slot(0).silenceFade;
        if (idleAt < 0 && b->slot(0).state == LateBank::kIdle) idleAt = b->clock();
    });
    EXPECT_TRUE(bridgeRetired);
    EXPECT_TRUE(silenceFade);
    ASSERT_GE(idleAt, 0);
    // 72000 samples is 1.5 s after the adopt, well inside the 96000-sample fade a decay of 8 s
    // sets.
    EXPECT_LT(idleAt, 4096 + 72000);   // well before the 2 s fade would have ended
    EXPECT_TRUE(b->steady());
}

TEST(LateBank, StartsAreHeldApartBy150Ms) {
    LateLoad const l = ts::typicalLate();
    auto b = loadedBank(l);
    b->adopt(restructured(l, 1), 1);
    runFor(*b, kBlock);
    std::int64_t const firstStart = b->slot(1).start;
    runFor(*b, 2400);
    // This adopt comes 2400 samples after the first start, inside the hold, so it must wait.
    b->adopt(restructured(l, 2), 2);
    std::int64_t secondStart = -1;
    runFor(*b, 9600, [&] {
        if (secondStart < 0 && !b->pending()) secondStart = b->slot(b->activeSlot()).start;
    });
    // The delayed start lands on the next block boundary: 7200 % 64 is 32, so the expected start
    // is firstStart + 7232.
    EXPECT_EQ(secondStart, firstStart + 7200 + (kBlock - 7200 % kBlock) % kBlock);
}

TEST(LateBank, FullBankHurriesTheOldestRetiringStreamAndStartsOnlyOnZeroedMemory) {
    LateLoad base = ts::typicalLate();
    base.maxDecayS = 4.0;   // retiring streams would take a second to fade
    auto b = loadedBank(base);
    b->adopt(restructured(base, 1), 1);
    // 7232 is the hold rounded up to whole blocks, so each adopt falls after the hold has run out
    // and the retiring slots pile up.
    runFor(*b, 7232);
    b->adopt(restructured(base, 2), 2);
    runFor(*b, 7232);
    ASSERT_EQ(busySlots(*b), 3);
    // With three slots busy, no idle one is left. The third adopt stays pending, and the oldest
    // retiring slot 0 is cut short with a fade of at most the 2400-sample hurry length.
    b->adopt(restructured(base, 3), 3);
    runFor(*b, kBlock);
    ASSERT_TRUE(b->slot(0).hurried);
    EXPECT_LE(b->slot(0).output.length, 2400);
    EXPECT_TRUE(b->pending());

    std::int64_t idleAt = -1, liveAt = -1;
    runFor(*b, 9600, [&] {
        if (idleAt < 0 && b->slot(0).state == LateBank::kIdle) idleAt = b->clock();
        if (liveAt < 0 && idleAt >= 0 && b->slot(0).state == LateBank::kLive) liveAt = b->clock();
    });
    ASSERT_GE(idleAt, 0);
    ASSERT_GE(liveAt, 0);
    EXPECT_EQ(b->activeSlot(), 0);
    EXPECT_EQ(b->slot(0).stamp, 3);
    // The slot's memory (rings, diffusers, band rings, network) is zeroed at 512 samples per
    // sample of audio before the stream starts there.
    std::int64_t const memory = 2 * 32768 + 8 * 96 + 6 * 32768 + 16 * 6720;
    // Worked: the memory is 65536 + 768 + 196608 + 107520 = 370432 samples. At 512 per sample that
    // is 723.5 samples, or 11 whole blocks, so the bounds allow 704 to 832.
    EXPECT_GE(liveAt - idleAt, (memory / (512 * kBlock)) * kBlock);
    EXPECT_LE(liveAt - idleAt, (memory / (512 * kBlock) + 2) * kBlock);
}

TEST(LateBank, NearDelaysApplyAtOnceAndTheExactDesignFollowsWhenTheyHoldStill) {
    LateLoad const l = ts::typicalLate();
    // Scales all 16 network delays and changes one tap gain, so the load keeps the tap structure
    // but not the exact delays.
    auto near = [&](double factor) {
        LateLoad n = l;
        for (int i = 0; i < 16; ++i) n.fdn.delay[i] = static_cast<std::int32_t>(std::lround(l.fdn.delay[i] * factor));
        n.tapGain[1] = 0.4f;
        return n;
    };
    struct Case {
        char const* name;
        LateLoad load;
        bool tolerant;
    };
    LateLoad rung = near(1.01);
    // One ULP above the loaded rung, to show the rung is compared exactly.
    rung.decayRung = std::nextafter(l.decayRung, 2.0);
    Case const cases[] = {
        {"1 % longer", near(1.01), true},
        {"1.4 % shorter", near(0.986), true},
        {"2 % longer", near(1.02), false},
        {"rung differs in one bit", rung, false},
    };
    for (Case const& c : cases) {
        auto b = loadedBank(l);
        runFor(*b, 8000);
        b->adopt(c.load, 1);
        // Only 1 % longer and 1.4 % shorter fall within tolerance; 2 % and any rung change do not.
        // In every case the exact design stays pending.
        EXPECT_EQ(b->tolerant(), c.tolerant) << c.name;
        EXPECT_TRUE(b->pending()) << c.name;
        if (!c.tolerant) continue;
        // A tolerant load is applied to the running stream at once, here with both taps in use.
        EXPECT_EQ(b->stream(0).currentTaps().count, 2);
        // Delays keep moving for 100 ms, then hold still: the start follows 150 ms after the last move.
        runFor(*b, 4800);
        EXPECT_EQ(b->activeSlot(), 0) << c.name;
        LateLoad moved = c.load;
        moved.fdn.delay[3] += 1;
        // Moving one delay again restarts the wait: the exact design starts no earlier than 7200
        // samples after this adopt.
        b->adopt(moved, 2);
        std::int64_t const since = b->clock();
        // Worked: 7136 requested samples make 112 blocks, 7168 samples, still short of 7200; two
        // more blocks reach 7296.
        runFor(*b, 7200 - kBlock);
        EXPECT_EQ(b->activeSlot(), 0) << c.name;
        runFor(*b, 2 * kBlock);
        EXPECT_EQ(b->activeSlot(), 1) << c.name;
        EXPECT_GE(b->slot(1).start, since + 7200) << c.name;
        EXPECT_EQ(b->stream(1).network().delay(3), moved.fdn.delay[3]) << c.name;
    }
}

} // namespace
