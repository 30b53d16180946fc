// The engine host: the synchronous design at prepare, paced requests to the workers, acceptance
// by rate, generation and age, offline designs inside process, offline loads while only silence
// has played, and the tail length.

#include "qv/engine/RoomEngineHost.h"
#include "qv/engine/RoomEngine.h"

#include "HostTestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qv::room::Controls;
using qv::room::OutputInputs;
using qv::room::RoomEngineHost;
namespace ts = qv::rvb::test;

class HostTest : public ::testing::Test {
protected:
    ts::FakeDesigns fake;
    std::unique_ptr<RoomEngineHost> host = std::make_unique<RoomEngineHost>(fake.services());
    Controls controls{};
    std::array<qv::BandState, 8> bands{};
    double fs = 48000.0;
    std::int64_t rendered = 0;
    ts::Stereo in = ts::noise(4096, 5);
    ts::Stereo out{4096};

    ~HostTest() override {
        fake.gateOpen = true;
        fake.earlyGateOpen = true;
        host.reset();
    }

    bool prepare(bool offline = false) { return host->prepare(fs, controls, bands, offline); }

    void run(int n = 64) {
        host->process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n, controls, bands);
        rendered += n;
    }

    void design(double width, double decay) {
        controls.design.widthM = width;
        controls.design.decayS = decay;
    }

    // Renders blocks until `done` holds (hard timeout).
    bool pumpUntil(std::function<bool()> const& done) {
        return ts::waitFor([&] {
            run();
            return done();
        });
    }

    // Blocks until the newest request's full design is the late field in place.
    bool pumpUntilCurrent() {
        return pumpUntil([&] {
            auto const s = host->stats();
            return s.lastFullSeq == s.sequence && s.playingSeq == s.sequence;
        });
    }

    RoomEngineHost::Stats stats() const { return host->stats(); }

    // The lanes the early design of a case of this width was asked to keep, once it ran.
    bool earlyKeep(double width, std::vector<std::uint32_t>& keep) {
        for (auto const& c : fake.log()) {
            if (!c.full && c.width == width) {
                keep = c.keep;
                return true;
            }
        }
        return false;
    }
};

TEST_F(HostTest, PrepareDesignsOnTheCallingThreadAndReportsTheTail) {
    std::map<double, double> buffers;   // rate -> bytes beyond the engine's own size
    for (double rate : {48000.0, 44100.0, 96000.0}) {
        fs = rate;
        design(6.0, 1.3);
        ASSERT_TRUE(prepare());
        EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.3, rate));
        auto const calls = fake.log();
        EXPECT_TRUE(calls.back().full);
        EXPECT_EQ(calls.back().thread, std::this_thread::get_id());
        buffers[rate] = static_cast<double>(host->engineBytes() - sizeof(qv::rvb::room::RoomEngine));
    }
    // Megabytes of delay lines, twice as many at twice the rate.
    EXPECT_GT(buffers[48000.0], 1e6);
    EXPECT_NEAR(buffers[96000.0] / buffers[48000.0], 2.0, 0.2);
    // The tail of later designs follows the design taken.
    design(7.0, 2.2);
    ASSERT_TRUE(pumpUntilCurrent());
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(2.2, fs));
}

// Threads start only in prepare: a switch between offline and real time, which wrappers make on
// the audio thread, starts and stops none; offline the workers stay idle.
TEST_F(HostTest, OnlyPrepareStartsThreads) {
    EXPECT_EQ(host->engineBytes(), 0u);
    host->setOffline(true);
    host->setOffline(false);
    host->setOffline(true);
    run();
    EXPECT_EQ(fake.spawns.load(), 0);
    ASSERT_TRUE(prepare(true));
    EXPECT_EQ(fake.spawns.load(), 2);
    double width = 6.5;
    for (bool offline : {false, true, false}) {
        host->setOffline(offline);
        design(width += 0.5, 0.9);
        ASSERT_TRUE(pumpUntilCurrent());
        auto const calls = fake.log();
        auto const full = std::find_if(calls.rbegin(), calls.rend(),
                                       [&](auto const& c) { return c.full && c.width == width; });
        ASSERT_NE(full, calls.rend());
        EXPECT_EQ(full->thread == std::this_thread::get_id(), offline);
    }
    EXPECT_EQ(fake.spawns.load(), 2);
}

TEST_F(HostTest, WithoutALoadedDesignTheInputPassesThroughUntilTheNextPrepare) {
    design(ts::kFailWidth, 0.8);
    EXPECT_FALSE(prepare());
    EXPECT_DOUBLE_EQ(host->tailSeconds(), 0.0);
    for (int b = 0; b < 40; ++b) {
        design(6.0 + 0.1 * b, 0.8);
        run(100);
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(out.l[static_cast<std::size_t>(i)], in.l[static_cast<std::size_t>(i)]);
            ASSERT_EQ(out.r[static_cast<std::size_t>(i)], in.r[static_cast<std::size_t>(i)]);
        }
    }
    // In place as well.
    ts::Stereo buffer = in;
    host->process(buffer.l.data(), buffer.r.data(), buffer.l.data(), buffer.r.data(), 256, controls, bands);
    EXPECT_EQ(buffer.l, in.l);
    EXPECT_EQ(stats().requests, 0);
    EXPECT_EQ(fake.log().size(), 1u);   // only the design at prepare
    EXPECT_EQ(stats().failures, 1);

    design(6.0, 0.8);
    EXPECT_TRUE(prepare());
    // An unsound first design is refused like a failed one.
    design(ts::kUnsoundWidth, 0.8);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(stats().unsound, 1);
    run(100);
    EXPECT_EQ(out.l[99], in.l[99]);
}

TEST_F(HostTest, OnlineRequestsArePacedAndTheLastInputsOfABurstAreSent) {
    ASSERT_TRUE(prepare());
    // A change every 64-sample block: a request at once, then one per 13 blocks (832 >= 800).
    std::vector<std::int64_t> at;
    std::int64_t seen = 0;
    for (int b = 0; b < 100; ++b) {
        design(6.0 + 0.01 * (b + 1), 0.8);
        run();
        if (stats().requests != seen) {
            seen = stats().requests;
            at.push_back(rendered - 64);
        }
    }
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at.front(), 0);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 800);
    // The final inputs (7 m) were changed inside the interval; they go out once it has passed.
    int blocks = 0;
    while (stats().requests == seen && blocks < 20) {
        run();
        ++blocks;
    }
    EXPECT_EQ(stats().requests, seen + 1);
    EXPECT_LE(blocks, 13);
    ASSERT_TRUE(pumpUntilCurrent());
    double lastFull = 0.0;
    for (auto const& c : fake.log())
        if (c.full) lastFull = c.width;
    EXPECT_DOUBLE_EQ(lastFull, 7.0);
    ASSERT_TRUE(pumpUntil([&] { return host->settled(); }));
}

TEST_F(HostTest, OutputChangesAloneNeverRequestADesign) {
    std::vector<std::function<void(OutputInputs&)>> const changes{
        [](OutputInputs& o) { o.earlyLateDb = -3.0; }, [](OutputInputs& o) { o.stereoPct = 50.0; },
        [](OutputInputs& o) { o.directDb = -6.0; },    [](OutputInputs& o) { o.directOff = false; },
        [](OutputInputs& o) { o.mixPct = 80.0; },      [](OutputInputs& o) { o.outputDb = -4.0; },
        [](OutputInputs& o) { o.bypass = true; },      [](OutputInputs& o) { o.postEqOn = false; },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        controls = Controls{};
        ASSERT_TRUE(prepare());
        run();
        changes[k](controls.output);
        for (int b = 0; b < 30; ++b) run();
        EXPECT_EQ(stats().requests, 0) << "change " << k;
    }
}

// While a block brings the bits of the controls and bands in force, or the number of the ones
// in force, the host does not compare them field by field: a field changed in place after such
// blocks reaches the engine at once, against a host given the same blocks without the change.
TEST_F(HostTest, AFieldChangedInPlaceReachesTheNextBlock) {
    using Bands = std::array<qv::BandState, 8>;
    std::vector<std::pair<char const*, std::function<void(Controls&, Bands&)>>> const changes{
        {"mix", [](Controls& c, Bands&) { c.output.mixPct = 80.0; }},
        {"output level", [](Controls& c, Bands&) { c.output.outputDb = -4.0; }},
        {"bypass", [](Controls& c, Bands&) { c.output.bypass = true; }},
        {"post equaliser off", [](Controls& c, Bands&) { c.output.postEqOn = false; }},
        {"band gain", [](Controls&, Bands& b) { b[0].gainDb = -9.0; }},
        {"band bypassed", [](Controls&, Bands& b) { b[0].bypass = true; }},
        {"second band on", [](Controls&, Bands& b) { b[5] = b[0]; }},
    };
    for (int numbered = 0; numbered < 2; ++numbered)
    for (auto const& [what, change] : changes) {
        controls = Controls{};
        bands = Bands{};
        bands[0].on = true;
        bands[0].freqHz = 2000.0;
        bands[0].gainDb = 9.0;
        ts::FakeDesigns referenceDesigns;
        RoomEngineHost reference(referenceDesigns.services());
        ASSERT_TRUE(prepare());
        ASSERT_TRUE(reference.prepare(fs, controls, bands, false));
        Controls const referenceControls = controls;
        Bands const referenceBands = bands;
        ts::Stereo heard{64};
        bool differed = false;
        for (int b = 0; b < 40; ++b) {
            if (b == 10) change(controls, bands);
            std::uint64_t const revision = numbered == 0 ? 0 : b < 10 ? 7 : 8;
            host->process(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64, controls, bands, revision);
            reference.process(in.l.data(), in.r.data(), heard.l.data(), heard.r.data(), 64, referenceControls,
                              referenceBands);
            bool const same = std::equal(heard.l.begin(), heard.l.end(), out.l.begin())
                              && std::equal(heard.r.begin(), heard.r.end(), out.r.begin());
            if (b < 10) EXPECT_TRUE(same) << what << ", block " << b << ", numbered " << numbered;
            differed = differed || !same;
        }
        EXPECT_TRUE(differed) << what << ", numbered " << numbered;
    }
    // A design field changed in place, and changed back, is requested each time.
    controls = Controls{};
    ASSERT_TRUE(prepare());
    auto const requests = stats().requests;
    for (double width : {8.0, 6.0}) {
        for (int b = 0; b < 10; ++b) run();
        controls.design.widthM = width;
        for (int b = 0; b < 20; ++b) run();
    }
    EXPECT_EQ(stats().requests - requests, 2);
}

// The settled state after a block is asked of the engine again only once the host gave it
// something: it turns false with the first block after a change, and rendering alone, of any
// input, never takes a settled engine out of rest.
TEST_F(HostTest, TheSettledStateAfterABlockFollowsEveryChange) {
    // The stage's own designs: a new room fades in.
    host = std::make_unique<RoomEngineHost>();
    ASSERT_TRUE(prepare());
    ASSERT_TRUE(pumpUntil([&] { return stats().settled; }));
    controls.output.mixPct = 70.0;
    run();
    EXPECT_FALSE(stats().settled);
    ASSERT_TRUE(pumpUntil([&] { return stats().settled; }));
    bool unsettled = false;
    design(8.0, 1.5);
    ASSERT_TRUE(pumpUntil([&] {
        unsettled = unsettled || !stats().settled;
        auto const s = stats();
        return s.lastFullSeq == s.sequence && s.playingSeq == s.sequence && s.settled;
    }));
    EXPECT_TRUE(unsettled);

    ts::Stereo varied = ts::noise(64 * 400, 9);
    for (int i = 64 * 100; i < 64 * 200; ++i) varied.l[i] = varied.r[i] = 0.0f;
    for (int i = 64 * 200; i < 64 * 210; ++i) varied.l[i] = 1.0e30f;
    varied.r[64 * 300] = std::numeric_limits<float>::quiet_NaN();
    for (int b = 0; b < 400; ++b) {
        std::copy_n(varied.l.begin() + b * 64, 64, in.l.begin());
        std::copy_n(varied.r.begin() + b * 64, 64, in.r.begin());
        run();
        ASSERT_TRUE(stats().settled) << "block " << b;
        ASSERT_TRUE(host->settled()) << "block " << b;
    }
}

TEST_F(HostTest, ABusyWorkerServesOnlyTheNewestRequest) {
    ASSERT_TRUE(prepare());
    fake.gateOpen = false;
    int const entered = fake.fullEntered.load();
    design(8.0, 0.8);
    run();
    ASSERT_TRUE(ts::waitFor([&] { return fake.fullEntered.load() > entered; }));
    for (double width : {9.0, 10.0, 11.0}) {
        design(width, 0.8);
        for (int b = 0; b < 13; ++b) run();
    }
    EXPECT_EQ(stats().requests, 4);
    fake.gateOpen = true;
    ASSERT_TRUE(pumpUntilCurrent());
    std::vector<double> served;
    for (auto const& c : fake.log())
        if (c.full && c.thread != std::this_thread::get_id()) served.push_back(c.width);
    EXPECT_EQ(served, (std::vector<double>{8.0, 11.0}));
}

// Results that fail, throw, or come back for another rate, invalid or unsound never replace the
// design in place; failures are counted once per design, refused results as received, and
// unsound records (early and full) once each.
TEST_F(HostTest, RefusedResultsLeaveTheDesignInPlace) {
    struct Case {
        double width;
        std::int64_t failures, received, unsound;
    };
    for (Case const c : {Case{ts::kFailWidth, 2, 0, 0}, Case{ts::kThrowWidth, 2, 0, 0},
                         Case{ts::kOtherRateWidth, 0, 1, 0}, Case{ts::kInvalidWidth, 0, 1, 0},
                         Case{ts::kUnsoundWidth, 0, 1, 2}}) {
        for (bool offline : {true, false}) {
            SCOPED_TRACE(testing::Message() << "width " << c.width << (offline ? " offline" : " online"));
            design(6.0, 0.8);
            ASSERT_TRUE(prepare(offline));
            run();   // sound in the engine: offline, changes go through the designs inside process
            auto const before = stats();
            double const tail = host->tailSeconds();
            design(c.width, 3.0);
            ASSERT_TRUE(pumpUntil([&] {
                auto const s = stats();
                return s.failures - before.failures >= c.failures && s.fullResults - before.fullResults >= c.received
                       && s.unsound - before.unsound >= c.unsound;
            }));
            for (int b = 0; b < 20; ++b) run();
            auto const s = stats();
            EXPECT_EQ(s.failures - before.failures, c.failures);
            EXPECT_EQ(s.fullResults - before.fullResults, c.received);
            EXPECT_EQ(s.unsound - before.unsound, c.unsound);
            EXPECT_EQ(s.playingSeq, before.playingSeq);
            EXPECT_DOUBLE_EQ(host->tailSeconds(), tail);
            // The next good design is taken.
            design(7.0, 1.7);
            ASSERT_TRUE(pumpUntilCurrent());
            EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.7, fs));
        }
    }
}

// A restarted worker serves its last request once more: one made before prepare must not reach
// the engine, the tail length or the lanes the next early design keeps.
TEST_F(HostTest, ResultsOfAnEarlierGenerationAreRefused) {
    ASSERT_TRUE(prepare());
    double const tail = host->tailSeconds();
    host->release();
    design(9.0, 3.0);
    run();   // posted, but nobody serves it
    EXPECT_EQ(stats().requests, 1);

    design(6.0, 0.8);
    ASSERT_TRUE(prepare());
    auto const before = stats();
    ASSERT_TRUE(pumpUntil([&] {
        auto const s = stats();
        return s.fullResults > before.fullResults && s.earlyResults > before.earlyResults;
    }));
    EXPECT_EQ(stats().playingSeq, before.playingSeq);
    EXPECT_DOUBLE_EQ(host->tailSeconds(), tail);

    design(8.0, 0.8);
    std::vector<std::uint32_t> keep;
    ASSERT_TRUE(pumpUntil([&] { return earlyKeep(8.0, keep); }));
    EXPECT_EQ(keep, (std::vector<std::uint32_t>{ts::laneKeyOf(6.0)}));
}

// A result published just before a switch to offline, and never collected, is older than the
// offline designs that follow; after the return online it must not come back as the late field.
TEST_F(HostTest, AResultLeftFromBeforeOfflineIsNotTakenOverAfterIt) {
    ASSERT_TRUE(prepare());
    fake.gateOpen = false;
    int const entered = fake.fullEntered.load();
    design(9.0, 3.0);
    run();
    ASSERT_TRUE(ts::waitFor([&] { return fake.fullEntered.load() > entered; }));
    fake.gateOpen = true;
    ASSERT_TRUE(ts::waitFor([&] { return fake.fullLeft.load() >= entered + 1; }));
    host->setOffline(true);   // the result is published, not collected

    design(10.0, 1.2);
    run();
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.2, fs));
    auto const offline = stats();

    host->setOffline(false);
    for (int b = 0; b < 50; ++b) run();
    auto const s = stats();
    EXPECT_EQ(s.fullResults, offline.fullResults);
    EXPECT_EQ(s.playingSeq, offline.playingSeq);
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.2, fs));
}

// Whatever the order of switches between offline and real time, the room that plays once the
// workers have answered is the one the controls ask for, and the host is not settled before.
// Silence throughout, so that offline the host loads rooms as prepare does, and may put a load
// off. Each order starts alike: prepared in real time with room A, offline with room B (loaded
// there), back in real time with room C (posted to the workers).
TEST_F(HostTest, EveryOrderOfModeSwitchesEndsOnTheRoomTheControlsAskFor) {
    in = ts::Stereo(4096);
    auto const blocks = [&](int count) {
        for (int b = 0; b < count; ++b) run();
    };
    int fullLeft = 0;   // full designs returned before C was posted
    auto const startOnC = [&] {
        host = std::make_unique<RoomEngineHost>(fake.services());
        design(6.0, 0.6);
        ASSERT_TRUE(prepare());
        run();
        host->setOffline(true);
        design(7.0, 1.1);
        run();
        EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.1, fs));
        host->setOffline(false);
        design(8.0, 2.3);
        fullLeft = fake.fullLeft.load();
        run();
    };
    // The worker has answered C (and published it, a moment after its design returns).
    auto const answered = [&] {
        ASSERT_TRUE(ts::waitFor([&] { return fake.fullLeft.load() > fullLeft; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    struct Order {
        char const* name;
        double decay;   // of the room the controls ask for at the end
        std::function<void()> steps;
    };
    std::vector<Order> const orders{
        {"answered, then offline for less than the load interval", 2.3, [&] {
             startOnC();
             answered();
             host->setOffline(true);
             blocks(3);
         }},
        {"still designing through a short offline stretch", 2.3, [&] {
             fake.gateOpen = false;
             startOnC();
             ASSERT_TRUE(ts::waitFor([&] { return fake.fullEntered.load() > fullLeft; }));
             host->setOffline(true);
             blocks(3);
             host->setOffline(false);
             blocks(3);
             EXPECT_FALSE(host->settled());
             fake.gateOpen = true;
         }},
        {"answered, then offline for longer than the load interval", 2.3, [&] {
             startOnC();
             answered();
             host->setOffline(true);
             blocks(20);
         }},
        {"answered, then offline with new controls", 3.4, [&] {
             startOnC();
             answered();
             host->setOffline(true);
             design(9.0, 3.4);
             blocks(3);
         }},
    };
    for (auto const& order : orders) {
        SCOPED_TRACE(order.name);
        order.steps();
        host->setOffline(false);
        ASSERT_TRUE(pumpUntil([&] { return host->settled(); }));
        EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(order.decay, fs));
    }
}

// A design a worker still runs when the host switches to offline ends after the offline design
// of newer inputs and after the return to real time: its results are older than the ones in
// place, so they are refused, and its lanes are not kept.
TEST_F(HostTest, ResultsOlderThanTheOnesInPlaceAreRefused) {
    ASSERT_TRUE(prepare());
    fake.gateOpen = false;
    fake.earlyGateOpen = false;
    int const entered = fake.fullEntered.load();
    design(9.0, 3.0);
    run();
    ASSERT_TRUE(ts::waitFor([&] { return fake.fullEntered.load() > entered && fake.count(false) > 0; }));
    host->setOffline(true);
    design(10.0, 1.2);
    run();
    auto const offline = stats();
    EXPECT_EQ(offline.playingSeq, offline.sequence);

    host->setOffline(false);
    run();
    fake.gateOpen = true;
    fake.earlyGateOpen = true;
    ASSERT_TRUE(pumpUntil([&] {
        return stats().fullResults > offline.fullResults && stats().earlyResults > offline.earlyResults;
    }));
    for (int b = 0; b < 20; ++b) run();
    EXPECT_EQ(stats().playingSeq, offline.playingSeq);
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.2, fs));

    design(8.0, 0.8);
    std::vector<std::uint32_t> keep;
    ASSERT_TRUE(pumpUntil([&] { return earlyKeep(8.0, keep); }));
    EXPECT_EQ(keep, (std::vector<std::uint32_t>{ts::laneKeyOf(10.0)}));
}

// Another thread's prepare keeps the audio thread out while it rebuilds: a block that comes
// meanwhile passes its input through, without waiting.
TEST_F(HostTest, ABlockDuringAPrepareOnAnotherThreadPassesItsInputThrough) {
    ASSERT_TRUE(prepare());
    design(7.0, 1.4);
    fake.gateOpen = false;
    int const entered = fake.fullEntered.load();
    std::thread session([&] { EXPECT_TRUE(host->prepare(fs, controls, bands, false)); });
    ASSERT_TRUE(ts::waitFor([&] { return fake.fullEntered.load() > entered; }));   // designing, inside prepare
    run(256);
    EXPECT_EQ(std::vector<float>(out.l.begin(), out.l.begin() + 256), std::vector<float>(in.l.begin(), in.l.begin() + 256));
    EXPECT_EQ(std::vector<float>(out.r.begin(), out.r.begin() + 256), std::vector<float>(in.r.begin(), in.r.begin() + 256));
    fake.gateOpen = true;
    session.join();
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.4, fs));
}

// Once the engine has played sound, changes are designed and faded in, not loaded afresh.
TEST_F(HostTest, OfflineDesignsRunInsideProcessAtThePacingInterval) {
    ASSERT_TRUE(prepare(true));
    run();
    rendered = 0;
    std::size_t const atPrepare = fake.log().size();
    std::vector<std::int64_t> at;
    std::size_t logged = atPrepare;
    for (int b = 0; b < 100; ++b) {
        design(6.0 + 0.01 * (b + 1), 0.8);
        run();
        if (fake.log().size() != logged) {
            logged = fake.log().size();
            at.push_back(rendered - 64);
        }
    }
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at.front(), 0);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 800);
    for (int b = 0; b < 13; ++b) run();
    auto const calls = fake.log();
    ASSERT_EQ(calls.size(), atPrepare + 2 * 9);
    for (std::size_t i = atPrepare; i < calls.size(); i += 2) {
        EXPECT_FALSE(calls[i].full);   // early first, then full, of the same inputs
        EXPECT_TRUE(calls[i + 1].full);
        EXPECT_EQ(calls[i].width, calls[i + 1].width);
        EXPECT_EQ(calls[i].thread, std::this_thread::get_id());   // the idle workers get nothing
        EXPECT_EQ(calls[i + 1].thread, std::this_thread::get_id());
    }
    EXPECT_DOUBLE_EQ(calls.back().width, 7.0);
    EXPECT_EQ(stats().requests, 9);
    EXPECT_EQ(stats().playingSeq, stats().sequence);
}

TEST_F(HostTest, OfflineRendersOfTheSameSessionAreIdentical) {
    auto session = [&] {
        ts::FakeDesigns designs;
        RoomEngineHost h(designs.services());
        Controls c{};
        EXPECT_TRUE(h.prepare(fs, c, bands, true));
        ts::Stereo result(64 * 300);
        for (int b = 0; b < 300; ++b) {
            if (b % 7 == 0) c.design.widthM = 6.0 + 0.05 * b;
            if (b == 150) c.output.mixPct = 60.0;
            auto const o = static_cast<std::size_t>(b) * 64;
            h.process(in.l.data() + (o % 2048), in.r.data() + (o % 2048), result.l.data() + o, result.r.data() + o, 64,
                      c, bands);
        }
        return result;
    };
    ts::Stereo const a = session();
    ts::Stereo const b = session();
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

// A thread that cannot be started at a later prepare: the host designs synchronously, paced, and
// starts the workers at the next prepare.
TEST_F(HostTest, WorkersThatCannotStartFallBackToDesignsInsideProcess) {
    for (int failing : {0, 1}) {   // the full worker's thread, or the early worker's
        SCOPED_TRACE(failing);
        fake.failSpawnFrom = -1;
        design(6.0, 0.8);
        ASSERT_TRUE(prepare());
        fake.failSpawnFrom = fake.spawns.load() + failing;
        EXPECT_THROW(prepare(), std::system_error);

        std::size_t const logged = fake.log().size();
        design(9.0, 2.0);
        run();
        auto calls = fake.log();
        ASSERT_EQ(calls.size(), logged + 2);
        EXPECT_EQ(calls.back().thread, std::this_thread::get_id());
        EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(2.0, fs));
        design(9.5, 2.0);   // inside the interval: held
        run();
        EXPECT_EQ(fake.log().size(), logged + 2);
        for (int b = 0; b < 12; ++b) run();
        EXPECT_EQ(fake.log().size(), logged + 4);

        fake.failSpawnFrom = -1;
        ASSERT_TRUE(prepare());
        design(10.0, 1.1);
        ASSERT_TRUE(pumpUntilCurrent());
        EXPECT_NE(fake.log().back().thread, std::this_thread::get_id());
        EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(1.1, fs));
    }
}

TEST_F(HostTest, PrepareReportsAThreadThatCannotStartAndStillFollowsTheControls) {
    fake.failSpawnFrom = 0;
    EXPECT_THROW(prepare(), std::system_error);
    design(9.0, 2.0);
    run();
    EXPECT_EQ(fake.log().back().thread, std::this_thread::get_id());
    EXPECT_DOUBLE_EQ(host->tailSeconds(), ts::fakeTail(2.0, fs));
}

// Offline, a render is the same whichever order the host set the controls, prepared and switched
// in, bit for bit from its first sample: while only silence has played, new controls are loaded
// as prepare loads them. Real designs, so that the output carries the room.
TEST(HostOfflineStart, EveryOrderRendersLikeAPrepareWithTheControls) {
    double const fs = 48000.0;
    int const block = 256;
    std::array<qv::BandState, 8> const bands{};
    Controls const initial{};
    Controls target{};
    target.design.widthM = 11.0;
    target.design.decayS = 2.5;
    target.design.surfaces = 2;
    target.output.mixPct = 100.0;

    // A burst of noise and its tail, in blocks, with the target controls from the first block.
    ts::Stereo const burst = ts::noise(4096, 21);
    auto const render = [&](RoomEngineHost& h, Controls const& c) {
        ts::Stereo out(static_cast<std::size_t>(block) * 128);
        std::vector<float> l(block), r(block);
        for (std::size_t o = 0; o < out.l.size(); o += block) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(block); ++i) {
                l[i] = o + i < burst.l.size() ? burst.l[o + i] : 0.0f;
                r[i] = o + i < burst.r.size() ? burst.r[o + i] : 0.0f;
            }
            h.process(l.data(), r.data(), out.l.data() + o, out.r.data() + o, block, c, bands);
        }
        return out;
    };
    auto const silentBlock = [&](RoomEngineHost& h, Controls const& c) {
        std::vector<float> zero(block, 0.0f), l(block), r(block);
        h.process(zero.data(), zero.data(), l.data(), r.data(), block, c, bands);
    };

    // The first sample from `from` on whose bits differ in either channel, or -1.
    auto const firstDifference = [](ts::Stereo const& a, ts::Stereo const& b, std::size_t from = 0) -> long {
        for (std::size_t i = from; i < a.l.size(); ++i)
            if (std::bit_cast<std::uint32_t>(a.l[i]) != std::bit_cast<std::uint32_t>(b.l[i])
                || std::bit_cast<std::uint32_t>(a.r[i]) != std::bit_cast<std::uint32_t>(b.r[i]))
                return static_cast<long>(i);
        return -1;
    };

    ts::Stereo reference;
    double referenceTail = 0.0;
    {
        RoomEngineHost h;
        ASSERT_TRUE(h.prepare(fs, target, bands, true));
        reference = render(h, target);
        referenceTail = h.tailSeconds();
    }
    {
        // The target room differs from the default one all wet from the early field on.
        Controls wet = initial;
        wet.output.mixPct = 100.0;
        RoomEngineHost h;
        ASSERT_TRUE(h.prepare(fs, wet, bands, true));
        ts::Stereo const other = render(h, wet);
        long const first = firstDifference(other, reference);
        EXPECT_TRUE(first >= 0 && first < 4096) << first;
        EXPECT_GE(firstDifference(other, reference, 24000), 0);
    }

    struct Order {
        char const* name;
        std::function<void(RoomEngineHost&)> setUp;
    };
    std::vector<Order> const orders{
        {"prepare, then offline", [&](RoomEngineHost& h) {
             ASSERT_TRUE(h.prepare(fs, initial, bands, false));
             h.setOffline(true);
         }},
        {"offline, then prepare", [&](RoomEngineHost& h) {
             h.setOffline(true);
             ASSERT_TRUE(h.prepare(fs, initial, bands, true));
         }},
        {"prepare offline, a silent block", [&](RoomEngineHost& h) {
             ASSERT_TRUE(h.prepare(fs, initial, bands, true));
             silentBlock(h, initial);
         }},
        {"a real-time block posts the controls, then offline", [&](RoomEngineHost& h) {
             ASSERT_TRUE(h.prepare(fs, initial, bands, false));
             silentBlock(h, target);
             h.setOffline(true);
         }},
        {"real-time blocks take the controls over, then offline", [&](RoomEngineHost& h) {
             ASSERT_TRUE(h.prepare(fs, initial, bands, false));
             ASSERT_TRUE(ts::waitFor([&] {
                 silentBlock(h, target);
                 auto const s = h.stats();
                 return s.sequence > 1 && s.playingSeq == s.sequence && s.lastFullSeq == s.sequence;
             }));
             h.setOffline(true);
         }},
    };
    for (auto const& order : orders) {
        SCOPED_TRACE(order.name);
        RoomEngineHost h;
        order.setUp(h);
        EXPECT_EQ(firstDifference(render(h, target), reference), -1);
        EXPECT_DOUBLE_EQ(h.tailSeconds(), referenceTail);
    }
}

} // namespace
