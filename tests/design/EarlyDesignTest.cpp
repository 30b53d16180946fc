/*
 * Tests the early-field design step, which turns a case into an EarlyDesignRT record of lanes,
 * scatter units, direct taps, sorted lane keys and a content hash. Each record is checked at
 * several sample rates against the scene solver frame and the cp selection, both computed
 * separately in the test. Other tests cover predelay quantisation and pole scaling, lanes kept by
 * key across a move, bit-identical output on repeat and on two threads, the reset of a reused
 * record, and capacity refusals through detail::earlyFrom on hand-made frames.
 */
#include "EarlyFrom.h"
#include "EarlyTestFrames.h"
#include "qv/design/EarlyDesign.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/cp/EarlySelection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <thread>

namespace qv::rvb::room {
namespace {

namespace a1 = design::a1;
namespace cp = design::cp;

// Floating values are compared as unsigned integers of the same width, so 0.0 and -0.0 count as
// different and two NaNs with equal bits count as equal, which == would not give.
template <typename T>
bool sameBits(T a, T b) {
    if constexpr (std::is_floating_point_v<T>)
        return std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(a) ==
               std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(b);
    else
        return a == b;
}

// Every field over the full capacity, bit for bit (padding excluded).
bool sameRecord(const EarlyDesignRT& a, const EarlyDesignRT& b) {
    // laneKeys is compared whole, not only up to laneKeyCount, so a stale key in an unused slot
    // makes two records differ.
    bool same = sameBits(a.fs, b.fs) && a.valid == b.valid && a.hash == b.hash && a.laneKeyCount == b.laneKeyCount &&
                a.laneKeys == b.laneKeys && a.seq == b.seq && a.generation == b.generation;
    const EarlyLoad &x = a.early, &y = b.early;
    same = same && x.laneCount == y.laneCount && x.pathLanes == y.pathLanes && x.mergedLanes == y.mergedLanes &&
           x.scatterDelays == y.scatterDelays && x.scatterPre == y.scatterPre && sameBits(x.allpassGain, y.allpassGain) &&
           sameBits(x.windowEnd, y.windowEnd);
    // The loop runs over the full lane capacity rather than laneCount, so unused slots must match
    // too; the direct taps below are walked the same way.
    for (std::size_t i = 0; i < x.lanes.size(); ++i) {
        const EarlyLane &l = x.lanes[i], &m = y.lanes[i];
        same = same && l.capsule == m.capsule && l.source == m.source && sameBits(l.delay, m.delay) &&
               sameBits(l.b0, m.b0) && sameBits(l.pole, m.pole) && sameBits(l.gainDry, m.gainDry) &&
               sameBits(l.gainScatter, m.gainScatter) && l.key == m.key;
    }
    same = same && a.direct.tapCount == b.direct.tapCount;
    for (std::size_t i = 0; i < a.direct.taps.size(); ++i) {
        const DirectTap &s = a.direct.taps[i], &t = b.direct.taps[i];
        same = same && s.capsule == t.capsule && s.source == t.source && sameBits(s.delay, t.delay) &&
               sameBits(s.gain, t.gain) && sameBits(s.b0, t.b0) && sameBits(s.pole, t.pole);
    }
    return same;
}

// 7.01 ms is not a whole number of 48 kHz samples: quantizePredelayMs maps 336.48 samples to 336,
// which is 7.0 ms.
cp::CaseDef defaultCase() {
    cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    c.params.predelayMs = 7.01;
    return c;
}

// EXPECT rather than ASSERT, so the record is returned even when the design fails; a successful
// design must also leave the error string empty.
std::unique_ptr<EarlyDesignRT> design(const cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep = {}) {
    auto out = std::make_unique<EarlyDesignRT>();
    std::string err;
    EXPECT_TRUE(designEarly(c, fs, keep, *out, &err)) << err;
    EXPECT_TRUE(err.empty());
    return out;
}

// Predelays round to whole 48 kHz samples, halves away from zero: 10.01 ms is 480.48 samples, so
// 480, which is 10.0 ms.
TEST(EarlyDesignHelpers, PredelayQuantisationAndPoleScaling) {
    EXPECT_EQ(quantizePredelayMs(10.01), 10.0);
    EXPECT_EQ(quantizePredelayMs(0.03125), 2.0 / 48.0);     // 1.5 samples: half away from zero
    EXPECT_EQ(quantizePredelayMs(-0.03125), -2.0 / 48.0);
    EXPECT_EQ(quantizePredelayMs(0.0), 0.0);

    // Positive poles become pole^(48000/fs), giving the same decay per second: 0.25 at 96 kHz is
    // 0.25^0.5 = 0.5, and 0.5 at 24 kHz is 0.5^2 = 0.25. Zero and negative poles pass unchanged.
    EXPECT_EQ(earlyPoleAt(0.5, 48000.0), 0.5);
    EXPECT_EQ(earlyPoleAt(0.0, 96000.0), 0.0);
    EXPECT_EQ(earlyPoleAt(-0.1, 96000.0), -0.1);
    EXPECT_NEAR(earlyPoleAt(0.25, 96000.0), 0.5, 1e-15);
    EXPECT_NEAR(earlyPoleAt(0.5, 24000.0), 0.25, 1e-15);
}

TEST(EarlyDesign, LanesFollowTheSelectionAtEveryRate) {
    const cp::CaseDef c = defaultCase();
    a1::Params qp = c.params;
    qp.predelayMs = quantizePredelayMs(qp.predelayMs);
    const a1::Frame frame = a1::solve(qp);
    const cp::S2Sel sel = cp::s2Select(frame, 128, 3.0, nullptr);
    ASSERT_FALSE(sel.paths.empty());

    struct Row {
        double fs;
        std::int32_t scatterPre;
    };
    // The scatter pre-delay is 24 samples at 48 kHz scaled by fs/48000 and rounded: 44100 gives
    // 22.05, so 22.
    for (const Row& row : {Row{44100.0, 22}, Row{48000.0, 24}, Row{96000.0, 48}, Row{192000.0, 96}}) {
        const auto rec = design(c, row.fs);
        const double r = row.fs / 48000.0;
        EXPECT_TRUE(rec->valid);
        EXPECT_EQ(rec->fs, row.fs);
        const EarlyLoad& e = rec->early;
        EXPECT_EQ(e.pathLanes, static_cast<std::int32_t>(sel.paths.size()));
        EXPECT_EQ(e.mergedLanes, static_cast<std::int32_t>(sel.merged.size()));
        EXPECT_EQ(e.laneCount, e.pathLanes + e.mergedLanes);
        EXPECT_EQ(e.scatterPre, row.scatterPre);
        EXPECT_EQ(e.allpassGain, 0.6f);
        // The window runs from the predelay to the last reflection, in seconds, plus 10 ms.
        EXPECT_DOUBLE_EQ(e.windowEnd, (qp.predelayMs + frame.lastReflMs) / 1000.0 + 0.01);
        for (std::size_t cap = 0; cap < 2; ++cap) {
            const auto d48 = a1::diffuserDelays(static_cast<std::int32_t>(cap), frame.dims.volume);
            for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(e.scatterDelays[cap][k], std::lround(d48[k] * r));
        }
        for (std::size_t i = 0; i < sel.paths.size(); ++i) {
            const a1::Tap& t = frame.refl[static_cast<std::size_t>(sel.paths[i])];
            const EarlyLane& l = e.lanes[i];
            const double a = 0.5 * t.gainNorm * t.excessNorm;
            ASSERT_EQ(l.capsule, t.capsule);
            ASSERT_EQ(l.source, t.source);
            // Delays scale around one sample, not zero: delay48 101 at 96 kHz becomes 1 + 100 x 2
            // = 201.
            EXPECT_NEAR(l.delay - 1.0, (t.delay48 - 1.0) * r, 1e-9);
            EXPECT_EQ(l.pole, static_cast<float>(earlyPoleAt(t.pole, row.fs)));
            EXPECT_EQ(l.b0, static_cast<float>(1.0 - earlyPoleAt(t.pole, row.fs)));
            // The lane amplitude a = 0.5 x gainNorm x excessNorm splits into dry and scatter parts
            // by the square roots of 1 - scatFrac and scatFrac, so the squares of the two parts
            // add up to a squared.
            EXPECT_EQ(l.gainDry, static_cast<float>(a * std::sqrt(1.0 - t.scatFrac)));
            EXPECT_EQ(l.gainScatter, static_cast<float>(a * std::sqrt(t.scatFrac)));
            EXPECT_EQ(l.key, cp::pathLaneKey(t));
        }
        // Merged lanes come after the path lanes. They have no dry part, and their keys carry
        // kMergedLaneBit, so they never collide with path keys.
        for (std::size_t i = 0; i < sel.merged.size(); ++i) {
            const EarlyLane& l = e.lanes[sel.paths.size() + i];
            EXPECT_EQ(l.gainDry, 0.0f);
            EXPECT_EQ(l.gainScatter, static_cast<float>(sel.merged[i].gain));
            EXPECT_EQ(l.key, cp::mergedLaneKey(sel.merged[i].order, sel.merged[i].source, sel.merged[i].capsule));
            EXPECT_NE(l.key & cp::kMergedLaneBit, 0u);
        }
        // At the reference rate the pole is the frame's own value, unscaled.
        if (row.fs == 48000.0) {
            EXPECT_EQ(e.lanes[0].pole, static_cast<float>(frame.refl[static_cast<std::size_t>(sel.paths[0])].pole));
        }

        ASSERT_EQ(rec->laneKeyCount, static_cast<std::int32_t>(sel.keys.size()));
        EXPECT_TRUE(std::equal(sel.keys.begin(), sel.keys.end(), rec->laneKeys.begin()));
        EXPECT_TRUE(std::is_sorted(rec->laneKeys.begin(), rec->laneKeys.begin() + rec->laneKeyCount));

        // The default scene yields four direct taps, one per source and capsule pair.
        ASSERT_EQ(rec->direct.tapCount, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            const a1::Tap& t = frame.direct[i];
            const DirectTap& d = rec->direct.taps[i];
            EXPECT_EQ(d.gain, static_cast<float>(t.gainNorm));
            EXPECT_NEAR(d.delay - 1.0, (t.delay48 - 1.0) * r, 1e-9);
            EXPECT_EQ(d.pole, static_cast<float>(earlyPoleAt(t.pole, row.fs)));
        }
        EXPECT_EQ(rec->hash, earlyContentHash(rec->early, rec->direct));
        EXPECT_EQ(rec->seq, 0);
        EXPECT_EQ(rec->generation, 0);
    }
}

// A 5 cm room at 8 kHz scales the diffuser delays down far enough that rounding could give zero;
// every scatter delay must stay at least one sample.
TEST(EarlyDesign, ScatterLengthsStayPositiveInTinyRoomsAtLowRates) {
    cp::CaseDef c = defaultCase();
    c.params.width = c.params.depth = c.params.height = 0.05;
    const auto rec = design(c, 8000.0);
    for (const auto& unit : rec->early.scatterDelays)
        for (std::int32_t d : unit) EXPECT_GE(d, 1);
}

// Keys from a first design are fed back as the keep list, once on the same case and once after the
// source and listener move.
TEST(EarlyDesign, KeptKeysHoldTheirLanes) {
    cp::CaseDef a = defaultCase();
    a.params.decay = 2.5;
    const auto first = design(a, 48000.0);
    const std::vector<std::uint32_t> kept(first->laneKeys.begin(), first->laneKeys.begin() + first->laneKeyCount);

    // The same case with its own keys kept is a fixed point.
    EXPECT_TRUE(sameRecord(*design(a, 48000.0, kept), *first));

    // After a move, kept keys never lose ground against a fresh selection.
    cp::CaseDef b = a;
    b.params.sourceX = 0.7;
    b.params.listenerY = 0.4;
    const auto fresh = design(b, 48000.0);
    const auto held = design(b, 48000.0, kept);
    const auto overlap = [&](const EarlyDesignRT& r) {
        int n = 0;
        for (int i = 0; i < r.laneKeyCount; ++i)
            n += std::find(kept.begin(), kept.end(), r.laneKeys[static_cast<std::size_t>(i)]) != kept.end() ? 1 : 0;
        return n;
    };
    EXPECT_GE(overlap(*held), overlap(*fresh));
    // Path-lane counts match between the fresh and held designs; only the number of merged lanes
    // may differ.
    EXPECT_EQ(held->early.laneCount, fresh->early.laneCount - fresh->early.mergedLanes + held->early.mergedLanes);
}

TEST(EarlyDesign, SameCaseGivesBitIdenticalRecords) {
    const cp::CaseDef c = defaultCase();
    const auto one = design(c, 96000.0);
    const auto two = design(c, 96000.0);
    EXPECT_TRUE(sameRecord(*one, *two));

    // On two threads at once.
    auto r1 = std::make_unique<EarlyDesignRT>();
    auto r2 = std::make_unique<EarlyDesignRT>();
    bool ok1 = false, ok2 = false;
    // Both threads write separate records from the same const case; both results must equal the
    // single-threaded one.
    std::thread t1([&] { ok1 = designEarly(c, 96000.0, {}, *r1, nullptr); });
    std::thread t2([&] { ok2 = designEarly(c, 96000.0, {}, *r2, nullptr); });
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_TRUE(sameRecord(*r1, *one));
    EXPECT_TRUE(sameRecord(*r2, *one));
}

TEST(EarlyDesign, StartsFromAValueInitialisedRecord) {
    auto rec = std::make_unique<EarlyDesignRT>();
    // Stale values are planted in the header and in slot 191, which lies beyond what this scene
    // fills; designEarly must clear them.
    rec->seq = 41;
    rec->generation = 3;
    rec->early.lanes[191].delay = 5.0;
    rec->laneKeys[191] = 9;
    EXPECT_TRUE(designEarly(defaultCase(), 48000.0, {}, *rec, nullptr));
    EXPECT_EQ(rec->seq, 0);
    EXPECT_EQ(rec->generation, 0);
    EXPECT_EQ(rec->early.lanes[191].delay, 0.0);
    EXPECT_EQ(rec->laneKeys[191], 0u);
}

// A frame with `firstOrder` first-order reflection paths and `direct` direct paths.
a1::Frame capacityFrame(int firstOrder, int direct) {
    a1::Frame f = design::testing::twoCapsuleFrame();
    // Every first-order path has the image (1, 0, 0) with a distinct delay. Direct paths alternate
    // their source and capsule with i % 2.
    for (int i = 0; i < firstOrder; ++i) f.refl.push_back(design::testing::path(1, 0, 0, 0.5, 100.0 + i));
    for (int i = 0; i < direct; ++i) f.direct.push_back(design::testing::path(0, 0, 0, 0.5, 1.0 + i, i % 2, i % 2));
    return f;
}

TEST(EarlyDesign, CapacityRefusals) {
    struct Row {
        int firstOrder, direct;
        bool ok;
        const char* message;
        std::int32_t tapCount;
    };
    // First-order groups always get lanes, so 192 such paths exactly fill the lane capacity and
    // 193 are refused. Nine direct taps exceed the limit of eight. That refusal still leaves eight
    // taps written, while the lane refusal leaves direct.tapCount at 0.
    const Row rows[] = {
        {192, 8, true, "", 8},
        {193, 2, false, "early field: too many lanes", 0},
        {10, 9, false, "direct: too many taps", 8},
    };
    for (const Row& r : rows) {
        const a1::Frame f = capacityFrame(r.firstOrder, r.direct);
        auto out = std::make_unique<EarlyDesignRT>();
        out->early.lanes[0].delay = 77.0;
        out->hash = 1234;
        auto before = std::make_unique<EarlyDesignRT>(*out);
        std::string err = "previous message";
        // The design runs at 48 kHz with a predelay of zero.
        const bool ok = detail::earlyFrom(f, 0.0, 48000.0, {}, *out, &err);
        EXPECT_EQ(ok, r.ok) << r.firstOrder;
        // On success the error string is left as it was; on refusal it is overwritten with the
        // message.
        EXPECT_EQ(err, r.ok ? std::string("previous message") : std::string(r.message));
        EXPECT_EQ(out->valid, r.ok);
        EXPECT_EQ(out->direct.tapCount, r.tapCount);
        if (r.ok) {
            EXPECT_EQ(out->early.laneCount, 192);
        }
        // Only the lane-count refusal promises an untouched record, so only that row is compared
        // with the copy taken before the call.
        if (!r.ok && r.tapCount == 0) {
            EXPECT_TRUE(sameRecord(*out, *before));   // untouched
        }
        // Without an error string the refusal is the same.
        auto quiet = std::make_unique<EarlyDesignRT>();
        EXPECT_EQ(detail::earlyFrom(f, 0.0, 48000.0, {}, *quiet, nullptr), r.ok);
    }
}

} // namespace
} // namespace qv::rvb::room
