#pragma once
// The one object through which the processor drives the reverb: it owns the engine, the wet post
// equaliser, the design cache, the early lane keys and two design worker threads (full room
// designs and early-only designs).
//
// On the audio thread `process` turns each block's controls into design requests (at most one
// per rate / 60 samples; the inputs current when the interval has passed win), hands them to the
// workers without locks, collects their newest results and offers them to the engine, which
// takes them over at its next slice boundary. A result counts only when it is valid, sound
// (every value in range and every filter stable, `isSound`: a refusal is counted as `unsound`),
// made for the engine's rate and for the current design generation (every prepare starts one),
// and only when it is not older than the one of its kind in place. Offline, and whenever the
// worker threads cannot be started, the designs run synchronously inside `process` at the same
// pace; a switch to offline designs there again what the workers have not answered yet.
//
// Offline, while nothing but silence has entered the engine since the last load, changed
// controls are not faded in but loaded as prepare loads them (before the first block that
// brings sound, and otherwise at most once per interval): an offline render then sounds the
// same, bit for bit, whatever order the host restored its state, set parameters, prepared and
// switched to offline in.
//
// Every host holds a lease on the process's shared design pool (SharedDesignPool): the first host
// creates it, the last one joins it. The workers, prepare and the offline designs run their
// designs' sections on it; a real-time block never does.
//
// The workers' threads start in prepare and stop in release, the next prepare or the
// destructor, and nowhere else; the offline flag only decides who designs (offline, nothing is
// posted and the workers stay idle).
//
// Threads: every call may come from any thread at any time. prepare, release and the
// destructor exclude each other; prepare and the destructor wait for a block in process to end,
// and a block that comes meanwhile passes its input through. setOffline only records the flag
// (never waits, allocates or throws, so the audio thread may call it) and the next block
// applies it. process on one rendering thread at a time; tailSeconds and stats from any thread;
// settled on the rendering thread or between blocks. Online, process does not allocate, lock,
// wait or throw.

#include "qv/engine/BandState.h"
#include "qv/engine/Controls.h"
#include "qv/engine/RoomHostServices.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv::room {

class WetTap;

class RoomEngineHost {
public:
    struct Stats {
        std::int64_t requests = 0;           // online and offline, loads in silence included
        std::int64_t earlyResults = 0;       // successful early designs collected
        std::int64_t fullResults = 0;        // successful full designs collected
        std::int64_t failures = 0;           // designs that returned false or threw
        std::int64_t unsound = 0;            // designs refused for a value out of range (isSound)
        std::int64_t lastPostedFullStamp = 0;
        std::int64_t lastCollectedFullStamp = 0;
        std::int64_t sequence = 0;           // request sequence counter after the last block
        std::int64_t playingSeq = 0;         // the design whose early part the engine plays
        std::int64_t lastFullSeq = 0;        // the last successful full result
        bool settled = false;                // the engine was settled after the last block
    };

    // With the design stage's own designs.
    RoomEngineHost();
    // With the given design functions and thread start (tests).
    explicit RoomEngineHost(RoomHostServices services);
    ~RoomEngineHost();
    RoomEngineHost(RoomEngineHost const&) = delete;
    RoomEngineHost& operator=(RoomEngineHost const&) = delete;

    void setWetTap(WetTap* tap) noexcept;
    // Takes effect at the next prepare.
    void setRoomTone(std::array<BandState, 3> const& bands) noexcept;

    // Stops the workers, sizes everything for `rate`, starts a new generation, runs one full
    // design on the calling thread and starts the workers (idle while offline). Returns whether a
    // design is loaded (without one, process passes the input through until the next prepare). When a
    // worker thread cannot be started the host falls back to synchronous designs and the
    // std::system_error passes on.
    bool prepare(double rate, Controls const& controls, std::array<BandState, 8> const& bands, bool offline);

    // Renders n >= 0 samples; in place allowed.
    void process(float const* inL, float const* inR, float* outL, float* outR, int n, Controls const& controls,
                 std::array<BandState, 8> const& bands) noexcept;
    // The same for a caller that numbers the controls and bands it hands over: a `revision` other
    // than 0 that equals the last block's promises the same controls and bands, bit for bit, and
    // spares comparing them again. 0 numbers nothing.
    void process(float const* inL, float const* inR, float* outL, float* outR, int n, Controls const& controls,
                 std::array<BandState, 8> const& bands, std::uint64_t revision) noexcept;

    // Follows the host's non-real-time flag from the next block on. Lock-free.
    void setOffline(bool offline) noexcept;

    // Stops the workers; the loaded design keeps playing, and its requests wait for the next
    // prepare.
    void release() noexcept;

    double tailSeconds() const noexcept;
    Stats stats() const noexcept;
    // Nothing held, nothing outstanding at the workers, the engine at rest. On the audio thread or
    // between blocks.
    bool settled() const noexcept;
    // 0 before the first prepare; then the engine's size with every buffer its streams hold.
    std::uint64_t engineBytes() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qv::room
