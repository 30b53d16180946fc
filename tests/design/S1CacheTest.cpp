/*
 * Tests S1Cache, which keeps stage-1 results shared across callers. Designs are held in a recency
 * list keyed by DKey, which is built from the room size, decay, low decay, material offset and
 * rate. Unit responses are keyed by design and length, decay envelopes by the line fits, and
 * coherence targets by capsule geometry. Compute callbacks run outside the cache's lock; a
 * throwing callback inserts nothing, and entries handed out stay valid after clear. Counting tags
 * each computed design with its width through minDelay and counts how often compute runs. Later
 * tests cover threads, the real designS1 path with prefetchS1, and unitLengthMs.
 */
#include "LateTestDesigns.h"

#include "qv/design/cp/Coherence.h"
#include "qv/design/cp/PrefetchS1.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace qv::rvb::room::design::cp {
namespace {

using DKey = S1Cache::DKey;

// A default case that differs only in width, at 48 kHz.
DKey keyOfWidth(double w) {
    CaseDef c;
    c.params.width = w;
    return S1Cache::designKey(c, 48000.0);
}

// A stand-in design whose minDelay tells which key made it.
struct Counting {
    int calls = 0;
    std::function<DesignC()> forWidth(double w) {
        return [this, w] {
            ++calls;
            DesignC d;
            // The width, truncated, lets a result show which key produced it.
            d.minDelay = static_cast<std::int32_t>(w);
            return d;
        };
    }
};

std::vector<double> widths(const S1Cache& c) {
    std::vector<double> w;
    // In designKeys order, which the tests show to be most recent first.
    for (const DKey& k : c.designKeys()) w.push_back(k.width);
    return w;
}

TEST(S1Cache, RecencyAndEviction) {
    S1Cache cache;
    Counting n;
    for (double w : {1.0, 2.0, 3.0, 4.0, 5.0}) EXPECT_EQ(cache.designFor(keyOfWidth(w), n.forWidth(w))->minDelay, static_cast<int>(w));
    EXPECT_EQ(n.calls, 5);
    // Five inserts leave four entries, newest first, so width 1 has been dropped.
    EXPECT_EQ(widths(cache), (std::vector<double>{5.0, 4.0, 3.0, 2.0}));
    // The first is gone: computed again, and the least recently used (2) goes.
    cache.designFor(keyOfWidth(1.0), n.forWidth(1.0));
    EXPECT_EQ(n.calls, 6);
    EXPECT_EQ(widths(cache), (std::vector<double>{1.0, 5.0, 4.0, 3.0}));
    // A hit at index 2 moves to the front; the entries before it move back by one.
    const auto held = cache.designFor(keyOfWidth(4.0), n.forWidth(4.0));
    EXPECT_EQ(n.calls, 6);
    EXPECT_EQ(held->minDelay, 4);
    EXPECT_EQ(widths(cache), (std::vector<double>{4.0, 1.0, 5.0, 3.0}));
    // After clear every key misses once; a result still held stays valid.
    cache.clear();
    EXPECT_TRUE(cache.designKeys().empty());
    EXPECT_EQ(held->minDelay, 4);
    cache.designFor(keyOfWidth(4.0), n.forWidth(4.0));
    cache.designFor(keyOfWidth(4.0), n.forWidth(4.0));
    // One miss and then one hit: 6 + 1 = 7 computations.
    EXPECT_EQ(n.calls, 7);
}

TEST(S1Cache, DesignKeyTable) {
    CaseDef base;
    base.lowDecay = 1.2;
    // Set explicitly to +0.0, so the negative-zero case differs only in the sign bit.
    base.materialOffset = 0.0;
    const DKey k0 = S1Cache::designKey(base, 48000.0);
    struct Case {
        const char* what;
        std::function<void(CaseDef&, double&)> change;
        bool hits;
    };
    // hits means the key is unchanged. Position, diffusion, predelay, surface and names do not
    // enter the key. Rate, room size, decay, low decay and material offset do, down to the sign of
    // zero, because the comparison is bitwise.
    const Case cases[] = {
        {"source moved", [](CaseDef& c, double&) { c.params.sourceX = 0.9; c.params.sourceY = 0.3; }, true},
        {"listener moved", [](CaseDef& c, double&) { c.params.listenerZ = 0.2; }, true},
        {"diffusion", [](CaseDef& c, double&) { c.params.diffusion = 90.0; }, true},
        {"predelay", [](CaseDef& c, double&) { c.params.predelayMs = 30.0; }, true},
        {"plaster shares timber's offset", [](CaseDef& c, double&) { c.params.surface = "plaster"; }, true},
        {"names and classes", [](CaseDef& c, double&) { c.name = "x"; c.sizeClass = "large"; }, true},
        {"rate", [](CaseDef&, double& fs) { fs = 44100.0; }, false},
        {"width", [](CaseDef& c, double&) { c.params.width = 6.5; }, false},
        {"depth", [](CaseDef& c, double&) { c.params.depth = 7.5; }, false},
        {"height", [](CaseDef& c, double&) { c.params.height = 3.5; }, false},
        {"decay", [](CaseDef& c, double&) { c.params.decay = 0.9; }, false},
        {"low decay", [](CaseDef& c, double&) { c.lowDecay = 1.0; }, false},
        {"material offset", [](CaseDef& c, double&) { c.materialOffset = -0.1; }, false},
        {"negative zero", [](CaseDef& c, double&) { c.materialOffset = -0.0; }, false},
    };
    for (const Case& c : cases) {
        CaseDef cd = base;
        double fs = 48000.0;
        c.change(cd, fs);
        EXPECT_EQ(S1Cache::designKey(cd, fs) == k0, c.hits) << c.what;
    }
    // Bitwise: a NaN key matches the same NaN.
    CaseDef nanCase = base;
    nanCase.params.decay = std::numeric_limits<double>::quiet_NaN();
    // Bitwise key comparison matches a NaN to itself, which == on plain doubles would not.
    EXPECT_TRUE(S1Cache::designKey(nanCase, 48000.0) == S1Cache::designKey(nanCase, 48000.0));

    // Through the cache: -0.0 and 0.0 are two entries.
    S1Cache cache;
    Counting n;
    CaseDef neg = base;
    neg.materialOffset = -0.0;
    cache.designFor(k0, n.forWidth(1.0));
    cache.designFor(S1Cache::designKey(neg, 48000.0), n.forWidth(2.0));
    EXPECT_EQ(n.calls, 2);
    EXPECT_EQ(cache.designKeys().size(), 2u);
}

TEST(S1Cache, ComputesWithoutTheLockAndKeepsListsOnFailure) {
    S1Cache cache;
    Counting n;
    cache.designFor(keyOfWidth(1.0), n.forWidth(1.0));
    // A computation that itself uses the cache would deadlock if the lock were held.
    const auto outer = cache.designFor(keyOfWidth(2.0), [&] {
        EXPECT_EQ(cache.designFor(keyOfWidth(1.0), n.forWidth(1.0))->minDelay, 1);
        EXPECT_EQ(cache.designKeys().size(), 1u);
        return n.forWidth(2.0)();
    });
    EXPECT_EQ(outer->minDelay, 2);
    EXPECT_EQ(widths(cache), (std::vector<double>{2.0, 1.0}));
    // A throwing compute propagates its exception and leaves the order and contents of the list
    // unchanged.
    EXPECT_THROW(cache.designFor(keyOfWidth(3.0), []() -> DesignC { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(widths(cache), (std::vector<double>{2.0, 1.0}));
}

TEST(S1Cache, UnitResponses) {
    const DesignC d = testing::roomDesign(48000.0, {6.0, 7.0, 3.0}, 0.8);
    S1Cache cache;
    // Without a prior entry the cache measures unitRows() at this length; the result must match a
    // direct measureUnit exactly.
    const auto a = cache.unit(d, 1200, &testing::weightedBins);
    const UnitResp direct = measureUnit(d, unitRows(), 1200, &testing::weightedBins);
    EXPECT_EQ(a->curves, direct.curves);
    EXPECT_EQ(a->levels, direct.levels);
    EXPECT_EQ(cache.unit(d, 1200, &testing::weightedBins), a);   // the same shared object
    EXPECT_NE(cache.unit(d, 1201, &testing::weightedBins), a);   // another length
    DesignC other = d;
    other.delays[15] += 2;
    // The delays and the seed both enter the unit key. Building these keys inserts nothing, so
    // only lengths 1200 and 1201 are cached.
    EXPECT_FALSE(S1Cache::unitKey(other, 1200) == S1Cache::unitKey(d, 1200));
    DesignC reseeded = d;
    reseeded.seed = 1;
    EXPECT_FALSE(S1Cache::unitKey(reseeded, 1200) == S1Cache::unitKey(d, 1200));
    EXPECT_EQ(cache.unitKeys().size(), 2u);

    // Failures insert nothing.
    DesignC short15 = d;
    short15.delays.pop_back();
    // A design with one line fewer, and a length of 100, which is below the 3 * 16 + 1100 = 1148
    // ms minimum for this room, both throw without inserting.
    EXPECT_THROW(cache.unit(short15, 1200, &testing::weightedBins), std::runtime_error);
    EXPECT_THROW(cache.unit(d, 100, &testing::weightedBins), std::runtime_error);
    EXPECT_EQ(cache.unitKeys().size(), 2u);
}

TEST(S1Cache, DecayEnvelopesServeShorterRequestsAndGrow) {
    DesignC d = testing::roomDesign(48000.0, {6.0, 7.0, 3.0}, 0.8);
    d.lines.assign(16, att::LineFit{});
    // Distinct offsets per line so that each of the 16 fits differs.
    for (std::size_t i = 0; i < 16; ++i) d.lines[i].offsetDb = 0.1 * static_cast<double>(i);
    int calls = 0;
    const S1Cache::EnvelopeCompute compute = [&calls](std::int32_t length) {
        ++calls;
        S1Cache::DecayEnvelopes e;
        e.length = length;
        return e;
    };
    S1Cache cache;
    const auto a = cache.envelopes(d, 100, compute);
    EXPECT_EQ(a->length, 100);
    // An entry serves any request up to its own length; 60 reads the first 60 bins of the 100-bin
    // entry.
    EXPECT_EQ(cache.envelopes(d, 60, compute), a);   // a shorter request reads the first bins
    EXPECT_EQ(cache.envelopes(d, 100, compute), a);
    EXPECT_EQ(calls, 1);
    // A longer request recomputes and replaces the entry, which then serves 120.
    const auto longer = cache.envelopes(d, 150, compute);   // computed again and cached in its place
    EXPECT_EQ(longer->length, 150);
    EXPECT_EQ(cache.envelopes(d, 120, compute), longer);
    EXPECT_EQ(calls, 2);

    // Every section of every line is part of the key, unused high cuts included.
    DesignC refit = d;
    refit.lines[15].high[2].rootDb = 1.0;
    EXPECT_FALSE(S1Cache::envelopeKey(refit) == S1Cache::envelopeKey(d));
    cache.envelopes(refit, 100, compute);
    EXPECT_EQ(calls, 3);
    DesignC recount = d;
    recount.lines[0].highCount = 2;
    EXPECT_FALSE(S1Cache::envelopeKey(recount) == S1Cache::envelopeKey(d));

    // A network without 16 fitted lines is computed every time.
    DesignC unfitted = d;
    unfitted.lines.clear();
    cache.envelopes(unfitted, 100, compute);
    cache.envelopes(unfitted, 100, compute);
    // Without 16 fitted lines nothing is cached, so both calls compute: 3 + 2 = 5.
    EXPECT_EQ(calls, 5);
}

TEST(S1Cache, CoherenceKeysAndTargets) {
    std::vector<a1::Cap> caps(2);
    caps[0].pos = {2.5, 4.0, 1.5};
    // Two capsules 0.25 apart along x, both facing -y.
    caps[1].pos = {2.75, 4.0, 1.5};
    caps[0].dir = caps[1].dir = {0.0, -1.0, 0.0};
    caps[0].omni = caps[1].omni = 1.0;
    S1Cache cache;
    const std::array<double, 7> t = cache.coherence(caps);
    EXPECT_EQ(t, cohTargets(caps));
    // Moving the pair as a whole keeps the key (positions and shift exact in binary).
    std::vector<a1::Cap> moved = caps;
    for (auto& c : moved) c.pos[0] += 0.5;
    // The key depends on relative placement. Adding 0.5 to 2.5 and 2.75 is exact, so moving both
    // keeps the key bit for bit.
    EXPECT_TRUE(S1Cache::coherenceKey(moved) == S1Cache::coherenceKey(caps));
    std::vector<a1::Cap> turned = caps;
    turned[1].fig8 = 0.5;
    EXPECT_FALSE(S1Cache::coherenceKey(turned) == S1Cache::coherenceKey(caps));
    // Capsules beyond the second do not count.
    std::vector<a1::Cap> three = caps;
    three.push_back(caps[0]);
    EXPECT_EQ(S1Cache::coherenceKey(three).v, S1Cache::coherenceKey(caps).v);

    // A single capsule gives count 1 and an all-zero vector, and every target is 0.99.
    const S1Cache::CKey one = S1Cache::coherenceKey({caps[0]});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.v, (std::array<double, 13>{}));
    for (double v : cache.coherence({caps[0]})) EXPECT_EQ(v, 0.99);
    EXPECT_EQ(cache.coherence(caps), t);
    EXPECT_EQ(cache.coherenceKeys().size(), 2u);
    EXPECT_EQ(cache.coherenceKeys().front().count, 2);   // the hit went to the front
}

// Several threads share one cache; every result equals the direct one.
TEST(S1Cache, ConcurrentLookups) {
    S1Cache cache;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    std::atomic<bool> ok{true};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Widths cycle through 1 to 6, so the threads keep hitting, missing and evicting
                // while clears interleave.
                const double w = 1.0 + (i + t) % 6;
                const auto d = cache.designFor(keyOfWidth(w), [&] {
                    ++calls;
                    DesignC x;
                    x.minDelay = static_cast<std::int32_t>(w);
                    return x;
                });
                if (d->minDelay != static_cast<std::int32_t>(w)) ok = false;
                // Each thread clears every 50 lookups. Results already returned must stay correct
                // through it.
                if (i % 50 == 0) cache.clear();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_TRUE(ok);
    // Computation counts are not checked, since clears and racing misses make them vary.
    EXPECT_LE(cache.designKeys().size(), S1Cache::kDesigns);
}

// The real stage-1 design through the cache: equal to the direct one bit for bit, computed once
// per key; prefetch leaves exactly the design and unit responses the late plan asks for.
TEST(S1Cache, CachedDesignAndPrefetch) {
    CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    int targetCalls = 0;
    const DecayTarget T = [&](double f) {
        ++targetCalls;
        return tEff(f, c.params.decay, c.lowDecay, c.materialOffset);
    };
    S1Cache cache;
    const auto cached = cache.design(c, 48000.0, T);
    // The cached design must equal a direct designS1 with the same seed in every field, doubles
    // bit for bit.
    EXPECT_TRUE(testing::sameDesign(*cached, designS1(c.params, 48000.0, T, 20261019)));
    targetCalls = 0;
    EXPECT_EQ(cache.design(c, 48000.0, T), cached);
    // The hit never calls the decay target, so the stored design is reused without being designed
    // again.
    EXPECT_EQ(targetCalls, 0);
    ASSERT_EQ(cache.designKeys().size(), 1u);
    EXPECT_TRUE(cache.designKeys()[0] == S1Cache::designKey(c, 48000.0));

    const sb::SceneModel model = buildSceneT(c);
    S1Cache warm;
    // Prefetching into an empty cache stores one design and one unit response, at the length
    // unitLengthMs gives for the scene's fit spans.
    prefetchS1(model, c, 48000.0, warm);
    ASSERT_EQ(warm.designKeys().size(), 1u);
    EXPECT_TRUE(warm.designKeys()[0] == S1Cache::designKey(c, 48000.0));
    const std::int32_t len = unitLengthMs(fitSpanEnds(model), *cached);
    EXPECT_GE(len, 3 * cached->maxDelayMs + 1110);
    ASSERT_EQ(warm.unitKeys().size(), 1u);
    EXPECT_TRUE(warm.unitKeys()[0] == S1Cache::unitKey(*cached, len));
    // Without a binning argument this is a hit on the prefetched entry, and it must equal a direct
    // measurement.
    const auto unit = warm.unit(*cached, len);
    EXPECT_EQ(warm.unitKeys().size(), 1u);   // a hit
    const UnitResp direct = measureUnit(*cached, unitRows(), len);
    EXPECT_EQ(unit->curves, direct.curves);
    EXPECT_EQ(unit->levels, direct.levels);
}

TEST(UnitLength, LongestSpanPlus200OrTheLevelWindow) {
    DesignC d;
    d.maxDelayMs = 16;
    // The length is the larger of the longest span plus 200 and 3 * maxDelayMs + 1110. Here 1500 +
    // 200 = 1700 beats 48 + 1110 = 1158; negative spans fall back to 1158, and with maxDelayMs
    // 400, 1200 + 1110 = 2310 wins.
    EXPECT_EQ(unitLengthMs({100, 900, 1500, 20, 0, 0, 0}, d), 1700);
    EXPECT_EQ(unitLengthMs({-5, -5, -5, -5, -5, -5, -5}, d), 3 * 16 + 1110);
    d.maxDelayMs = 400;
    EXPECT_EQ(unitLengthMs({100, 900, 1500, 20, 0, 0, 0}, d), 2310);
}

} // namespace
} // namespace qv::rvb::room::design::cp
