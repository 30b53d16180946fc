#pragma once
// Design functions for the engine host tests: real early parts from the early design of the
// default room (made once per rate) and hand-built late blocks whose longest decay is the
// case's decay time, so the tail length tells which design was taken. Each case's lane key is
// its width in millimetres. Designs can be held on a gate, made to fail, throw or come back for
// another rate, invalid or unsound, and every call is logged with the calling thread.

#include "qv/engine/Controls.h"
#include "qv/engine/RoomEngineHost.h"
#include "qv/engine/RoomHostServices.h"

#include "EngineTestRecords.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace qv::rvb::test {

// Width (m) of the cases that the fake designs treat specially.
inline constexpr double kFailWidth = 13.0;      // returns false
inline constexpr double kThrowWidth = 14.0;     // throws
inline constexpr double kOtherRateWidth = 15.0; // a record for twice the rate
inline constexpr double kInvalidWidth = 16.0;   // a record not marked valid
inline constexpr double kUnsoundWidth = 17.0;   // valid, but holding a NaN and an unstable stage

inline std::uint32_t laneKeyOf(double widthM) { return static_cast<std::uint32_t>(std::lround(widthM * 1000.0)); }

// The tail length the host reports for a fake full design of decay `decayS` at rate fs.
inline double fakeTail(double decayS, double fs) {
    room::LateLoad const l = withBridge(typicalLate());
    return static_cast<double>(std::max(l.predelaySpan, l.bridgeSpan)) / fs + 1.6 * decayS;
}

struct FakeDesigns {
    struct Call {
        bool full = false;
        double width = 0.0;
        double decay = 0.0;
        std::thread::id thread;
        std::vector<std::uint32_t> keep;
    };

    std::mutex mutex;
    std::map<double, std::shared_ptr<room::EarlyDesignRT const>> bases;
    std::vector<Call> calls;
    // While closed, full (early) designs on other threads than the one that made this object wait.
    std::atomic<bool> gateOpen{true};
    std::atomic<bool> earlyGateOpen{true};
    std::thread::id const owner = std::this_thread::get_id();
    std::atomic<int> fullEntered{0};
    std::atomic<int> fullLeft{0};             // full designs returned
    std::atomic<int> spawns{0};
    std::atomic<int> failSpawnFrom{-1};   // spawn number (from 0) from which thread starts fail

    std::shared_ptr<room::EarlyDesignRT const> base(double fs) {
        std::lock_guard<std::mutex> const lock(mutex);
        auto& b = bases[fs];
        if (!b) {
            auto r = std::make_unique<room::EarlyDesignRT>();
            if (!room::designEarly(defaultCase(), fs, {}, *r, nullptr)) throw std::runtime_error("early design");
            b = std::move(r);
        }
        return b;
    }

    void log(bool full, room::design::cp::CaseDef const& c, std::vector<std::uint32_t> const& keep = {}) {
        std::lock_guard<std::mutex> const lock(mutex);
        calls.push_back({full, c.params.width, c.params.decay, std::this_thread::get_id(), keep});
    }

    std::vector<Call> log() {
        std::lock_guard<std::mutex> const lock(mutex);
        return calls;
    }

    std::size_t count(bool full) {
        std::size_t k = 0;
        for (auto const& c : log()) k += c.full == full ? 1 : 0;
        return k;
    }

    static bool special(room::design::cp::CaseDef const& c) {
        if (c.params.width == kFailWidth) return true;
        if (c.params.width == kThrowWidth) throw std::runtime_error("design failed on purpose");
        return false;
    }

    bool full(room::design::cp::CaseDef const& c, double fs, room::RoomDesignRT& out) {
        log(true, c);
        fullEntered.fetch_add(1);
        while (!gateOpen.load() && std::this_thread::get_id() != owner) std::this_thread::yield();
        struct Leave {
            std::atomic<int>& left;
            ~Leave() { left.fetch_add(1); }
        } const leave{fullLeft};
        if (special(c)) return false;
        auto const b = base(fs);
        out = room::RoomDesignRT{};
        out.fs = c.params.width == kOtherRateWidth ? 2.0 * fs : fs;
        out.valid = c.params.width != kInvalidWidth;
        out.early = b->early;
        out.direct = b->direct;
        out.earlyHash = b->hash;
        out.late = withBridge(typicalLate());
        out.late.maxDecayS = c.params.decay;
        out.laneKeyCount = 1;
        out.laneKeys[0] = laneKeyOf(c.params.width);
        if (c.params.width == kUnsoundWidth) {
            // The late input equaliser's top shelf as a 22.05 kHz design once made it: unstable.
            out.late.eqMid[0] = SV{76.8341f,     -1.41421f,  100.0f,   127.279f, -99.0f,
                                   0.000172538f, 0.0132568f, 1.01858f, 0.0f,     0.0f};
        }
        return true;
    }

    bool early(room::design::cp::CaseDef const& c, double fs, std::vector<std::uint32_t> const& keep,
               room::EarlyDesignRT& out) {
        log(false, c, keep);
        while (!earlyGateOpen.load() && std::this_thread::get_id() != owner) std::this_thread::yield();
        if (special(c)) return false;
        out = *base(fs);
        out.fs = c.params.width == kOtherRateWidth ? 2.0 * fs : fs;
        out.valid = c.params.width != kInvalidWidth;
        out.laneKeyCount = 1;
        out.laneKeys[0] = laneKeyOf(c.params.width);
        if (c.params.width == kUnsoundWidth) out.early.lanes[0].gainDry = std::numeric_limits<float>::quiet_NaN();
        return true;
    }

    qv::room::RoomHostServices services() {
        qv::room::RoomHostServices s;
        s.designFull = [this](auto const& c, double fs, room::RoomDesignRT& out, auto*) { return full(c, fs, out); };
        s.designEarly = [this](auto const& c, double fs, auto const& keep, room::EarlyDesignRT& out) {
            return early(c, fs, keep, out);
        };
        s.spawn = [this](std::function<void()> body) {
            int const k = spawns.fetch_add(1);
            int const from = failSpawnFrom.load();
            if (from >= 0 && k >= from)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        };
        return s;
    }
};

// Polls `done` until it holds or `timeout` passes (a hard limit: a lost hand-over fails the test
// instead of hanging it).
template <class Done>
bool waitFor(Done done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace qv::rvb::test
