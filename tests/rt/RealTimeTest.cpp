// After prepare, nothing the engine does on the audio thread allocates, frees, locks or throws:
// a scripted session takes over early, full and late designs, runs every crossfade and fade and
// sweeps the block size, with the interposer armed around every engine call.

#include "qv/design/EarlyDesign.h"
#include "qv/engine/RoomEngine.h"

#include "EngineTestRecords.h"
#include "RtInterposer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

// Hands a pointer to code the compiler cannot see, so that it keeps an allocation it would
// otherwise elide as unused (clang removes a new paired with its delete, and malloc with free).
template <class T>
T* escape(T* p) {
    asm volatile("" : : "g"(p) : "memory");
    return p;
}

TEST(RealTimeInterposer, SeesAllocationsLocksAndThrowsOnTheArmedThread) {
    qv::rt::resetCounts();
    {
        qv::rt::Armed const armed;
        auto* p = escape(new int(3));
        delete p;
        auto* a = escape(new (std::align_val_t{64}) double[8]);
        operator delete[](a, std::align_val_t{64});
        void* m = escape(std::malloc(10));
        m = escape(std::realloc(m, 100));
        std::free(m);
        std::vector<float> v(100);
        escape(v.data());
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        try {
            throw std::runtime_error("on purpose");
        } catch (std::exception const&) {
        }
    }
    qv::rt::Counts const c = qv::rt::counts();
    EXPECT_GE(c.allocations, 5);   // new, aligned new[], malloc, realloc, the vector
    EXPECT_GE(c.releases, 4);
    EXPECT_EQ(c.locks, 1);
    EXPECT_EQ(c.throws, 1);
    // Unarmed, nothing is counted.
    qv::rt::resetCounts();
    delete escape(new int(4));
    EXPECT_EQ(qv::rt::counts().total(), 0);
}

// Which hand-overs the session went through.
struct Coverage {
    bool earlyGlide = false, earlyLinearFade = false, earlySineFade = false, scatterTail = false;
    bool directFade = false, lateRetarget = false, lateStart = false, threeBusy = false, hurried = false;
    bool tolerant = false, bridgeRetired = false, bypassed = false;

    void look(room::RoomEngine const& e) {
        room::EarlyStream const& early = e.earlyStream();
        for (int g = 0; g < early.currentSet().groupCount; ++g) earlyGlide |= early.currentSet().groups[g].moving;
        earlyLinearFade |= early.fading() && early.linearFade();
        earlySineFade |= early.fading() && !early.linearFade();
        scatterTail |= early.fadingScat() >= 0;
        directFade |= e.directStream().fading();
        room::LateBank const& bank = e.lateBank();
        int busy = 0;
        for (int i = 0; i < room::LateBank::kSlots; ++i) {
            busy += bank.slot(i).state != room::LateBank::kIdle ? 1 : 0;
            hurried |= bank.slot(i).hurried;
            bridgeRetired |= bank.stream(i).bridgeRetiring();
            lateRetarget |= bank.slot(i).state == room::LateBank::kLive && bank.stream(i).tapFadeLeft() > 0;
        }
        lateStart |= busy >= 2;
        threeBusy |= busy == 3;
        tolerant |= bank.tolerant();
    }
};

// The session's script: designs made up front, offered one by one.
struct Script {
    double fs;
    std::unique_ptr<room::RoomDesignRT> initial;
    std::vector<std::unique_ptr<room::RoomDesignRT>> full;
    std::vector<std::unique_ptr<room::EarlyDesignRT>> early;

    explicit Script(double rate) : fs(rate) {
        auto c = ts::defaultCase();
        std::vector<std::uint32_t> keep;
        auto addEarly = [&](room::design::cp::CaseDef const& cd) {
            auto r = std::make_unique<room::EarlyDesignRT>();
            EXPECT_TRUE(room::designEarly(cd, fs, keep, *r, nullptr));
            keep.assign(r->laneKeys.begin(), r->laneKeys.begin() + r->laneKeyCount);
            r->valid = true;
            r->fs = fs;
            r->seq = static_cast<std::int64_t>(early.size() + full.size()) + 2;
            early.push_back(std::move(r));
        };
        for (double x : {0.602, 0.604, 0.606, 0.9, 0.902, 0.2}) {
            c.params.listenerX = x;
            addEarly(c);
        }
        c.params.sourceX = 0.9;
        addEarly(c);
        // Variants of the last one: other scatter settings twice in a row (the second waits for
        // the first one's tail), and direct taps that change sides (a direct crossfade).
        for (float gain : {0.5f, 0.45f}) {
            auto r = std::make_unique<room::EarlyDesignRT>(*early.back());
            r->early.allpassGain = gain;
            r->early.scatterPre = 3;
            r->seq += 1;
            early.push_back(std::move(r));
        }
        auto swapped = std::make_unique<room::EarlyDesignRT>(*early.back());
        for (int t = 0; t < swapped->direct.tapCount; ++t) swapped->direct.taps[t].capsule ^= 1;
        swapped->seq += 1;
        early.push_back(std::move(swapped));
        for (auto& r : early) r->hash = room::earlyContentHash(r->early, r->direct);

        room::LateLoad const base = ts::withBridge(ts::typicalLate());
        initial = ts::fullDesign(fs, ts::defaultCase(), base, 1);
        auto addFull = [&](room::LateLoad const& late, double listenerX) {
            auto cd = ts::defaultCase();
            cd.params.listenerX = listenerX;
            auto d = ts::fullDesign(fs, cd, late, static_cast<std::int64_t>(early.size() + full.size()) + 2);
            EXPECT_TRUE(d);
            full.push_back(std::move(d));
        };
        room::LateLoad gains = base;
        gains.tapGain[1] = 0.25f;
        addFull(gains, 0.6);
        room::LateLoad eq = gains;
        eq.eqMid[0] = ts::bell(900, 1.0, 3.0, ts::kLateFs);
        addFull(eq, 0.61);
        // Four structures in quick succession with long tails fill all three slots; the network
        // decays are given in time, whatever the rate.
        room::LateLoad s = base;
        s.fdn = ts::decayingNetwork(ts::primeDelays(), 2.0 * fs / ts::kLateFs, 1.0 * fs / ts::kLateFs);
        s.maxDecayS = 3.0;
        for (int v = 0; v < 4; ++v) {
            s.diffuserDelay[1] = 38 + v;
            addFull(s, 0.6 + 0.05 * v);
        }
        room::LateLoad near = s;
        for (auto& d : near.fdn.delay) d = d + d / 100;
        addFull(near, 0.3);
    }
};

// Runs `session` with every call into the engine armed; returns what was counted.
qv::rt::Counts armed(std::function<void()> const& call) {
    qv::rt::resetCounts();
    {
        qv::rt::Armed const on;
        call();
    }
    return qv::rt::counts();
}

void runSession(double fs, int maxBlock) {
    Script const script(fs);
    auto engine = ts::preparedEngine(fs);
    ASSERT_TRUE(engine->loadDesign(*script.initial));
    room::OutputParams p;
    p.directDb = -3.0;
    p.mix = 0.4;
    engine->setOutput(p, true);

    std::vector<float> inL(static_cast<std::size_t>(maxBlock)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    ts::Stereo const noise = ts::noise(inL.size(), 21);
    inL = noise.l;
    inR = noise.r;

    Coverage cover;
    qv::rt::Counts total;
    std::int64_t rendered = 0, nextEvent = 0;
    std::size_t event = 0;
    std::size_t const events = script.early.size() + script.full.size() + 6;
    auto step = [&](int n) {
        std::function<void()> offer;
        if (rendered >= nextEvent) {
            std::size_t const k = event++ % events;
            std::int64_t const stamp = static_cast<std::int64_t>(event);
            if (k < script.full.size()) {
                offer = [&, k, stamp] {
                    engine->offerFull(*script.full[k], stamp);
                    engine->pendingFull.seq = stamp + 1;   // every request newer than the last
                };
            } else if (k < script.full.size() + script.early.size()) {
                offer = [&, k, stamp] {
                    engine->offerEarly(*script.early[k - script.full.size()]);
                    engine->pendingEarly.seq = stamp + 1;
                };
            } else {
                int const kind = static_cast<int>(k - script.full.size() - script.early.size());
                room::OutputParams q = p;
                q.mix = 0.2 * kind;
                q.bypass = kind == 2;
                q.stereo = 0.3 * kind;
                q.earlyLateDb = 3.0 * (kind - 3);
                q.outputDb = -2.0 * kind;
                q.directDb = kind == 4 ? -HUGE_VAL : -6.0;
                cover.bypassed |= q.bypass;
                offer = [&, q] { engine->setOutput(q, false); };
            }
            // Some designs follow each other closely (held starts, queued fades), others far apart.
            nextEvent = rendered + static_cast<std::int64_t>((event % 3 == 0 ? 0.02 : 0.18) * fs);
        }
        qv::rt::Counts const c = armed([&] {
            if (offer) offer();
            engine->run(inL.data(), inR.data(), outL.data(), outR.data(), n);
        });
        total.allocations += c.allocations;
        total.releases += c.releases;
        total.locks += c.locks;
        total.throws += c.throws;
        rendered += n;
        cover.look(*engine);
    };
    // Every block size once, then again until every design was offered twice.
    bool swept = false;
    while (!swept || event < 2 * events) {
        for (int n = 1; n <= maxBlock; n = n < 1024 ? n + 1 : n * 2) step(n);
        swept = true;
    }
    // Let everything settle, then the engine rests.
    for (int i = 0; i < static_cast<int>(6 * fs) / maxBlock; ++i) {
        qv::rt::Counts const c = armed([&] { engine->run(inL.data(), inR.data(), outL.data(), outR.data(), maxBlock); });
        total.allocations += c.allocations;
        total.locks += c.locks;
    }
    EXPECT_EQ(total.allocations, 0);
    EXPECT_EQ(total.releases, 0);
    EXPECT_EQ(total.locks, 0);
    EXPECT_EQ(total.throws, 0);

    EXPECT_TRUE(cover.earlyGlide);
    EXPECT_TRUE(cover.earlyLinearFade || cover.earlySineFade);
    EXPECT_TRUE(cover.earlySineFade);
    EXPECT_TRUE(cover.scatterTail);
    EXPECT_TRUE(cover.directFade);
    EXPECT_TRUE(cover.lateRetarget);
    EXPECT_TRUE(cover.lateStart);
    EXPECT_TRUE(cover.threeBusy);
    EXPECT_TRUE(cover.hurried);
    EXPECT_TRUE(cover.tolerant);
    EXPECT_TRUE(cover.bridgeRetired);
    EXPECT_TRUE(cover.bypassed);
    EXPECT_TRUE(engine->settled());
}

TEST(RealTimeEngine, SessionAt48kHzNeverAllocatesLocksOrThrows) { runSession(48000.0, 4096); }

TEST(RealTimeEngine, SessionAt192kHzNeverAllocatesLocksOrThrows) { runSession(192000.0, 4096); }

} // namespace
