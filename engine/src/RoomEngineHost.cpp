#include "qv/engine/RoomEngineHost.h"

#include "qv/engine/CaseFor.h"
#include "qv/engine/RoomPostEq.h"
#include "qv/engine/detail/RenderGate.h"
#include "qv/engine/DesignWorker.h"
#include "qv/design/ScopedFlushDenormals.h"
#include "qv/design/DesignTail.h"
#include "qv/design/RecordSoundness.h"
#include "qv/engine/RoomEngine.h"
#include "qv/engine/RoomLimits.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/DesignPool.h"
#include "qv/design/SharedDesignPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace qv::room {

namespace {

using rvb::room::EarlyDesignRT;
using rvb::room::RoomDesignRT;

struct Request {
    DesignInputs inputs{};
    std::int64_t seq = 0;
    std::int32_t generation = 0;
};

struct FullResult {
    RoomDesignRT record{};
    bool ok = false;
};

struct EarlyResult {
    EarlyDesignRT record{};
    bool ok = false;
};

// "Long ago": the first change after prepare or a return to online is requested at once.
constexpr std::int64_t kFar = (std::int64_t{1} << 62) - 1;

bool sameOutput(OutputInputs const& a, OutputInputs const& b) noexcept {
    return a.earlyLateDb == b.earlyLateDb && a.stereoPct == b.stereoPct && a.directDb == b.directDb
           && a.mixPct == b.mixPct && a.outputDb == b.outputDb && a.directOff == b.directOff && a.bypass == b.bypass
           && a.postEqOn == b.postEqOn;
}

bool sameBands(std::array<BandState, 8> const& a, std::array<BandState, 8> const& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), RoomPostEq::sameBand);
}

// Whether any sample is anything but zero (a NaN counts as signal).
bool carriesSignal(float const* l, float const* r, int n) noexcept {
    for (int i = 0; i < n; ++i)
        if (l[i] != 0.0f || r[i] != 0.0f) return true;
    return false;
}

void add(std::atomic<std::int64_t>& counter) noexcept { counter.fetch_add(1, std::memory_order_relaxed); }

constexpr rvb::room::RoomLimits kLimits{0.6, 0.03, 0.6, 0.14, 0.5, 0.25};

} // namespace

struct RoomEngineHost::Impl {
    explicit Impl(RoomHostServices s)
        : services(std::move(s)), fullScratch(std::make_unique<FullResult>()),
          earlyScratch(std::make_unique<EarlyResult>()) {}

    // First, so it goes last: the pool's threads may serve this host's designs until its
    // workers are joined.
    rvb::room::design::SharedDesignPool pool;
    RoomHostServices services;
    // Held by prepare, release and the destructor: the workers' threads start and stop only
    // there. The audio thread never takes it.
    std::mutex control;
    // Keeps process out while prepare rebuilds what it renders with.
    detail::RenderGate gate;
    // The host's latest word on offline rendering, from any thread; process applies it to
    // `offline` at the start of a block.
    std::atomic<bool> offlineWanted{false};
    rvb::room::RoomEngine engine;
    double rate = 0.0;
    std::int64_t interval = 800;   // samples between requests: lround(rate / 60)
    bool prepared = false;
    bool loaded = false;
    bool offline = false;       // as applied by the last block (or prepare)
    bool workersDown = false;   // the threads could not be started: designs run in process
    OutputInputs lastOutput{};
    DesignInputs lastRequested{};
    bool pending = false;
    std::int64_t offlineSince = kFar;
    std::int64_t onlineSince = kFar;
    bool held = false;
    rvb::DesignWorker<Request, FullResult> full;
    rvb::DesignWorker<Request, EarlyResult> early;
    RoomPostEq postEq;
    std::int64_t sequence = 0;
    std::int64_t offlineFrom = 0;   // `sequence` at the last switch to offline
    std::int32_t generation = 0;
    std::int64_t lateSeq = 0;   // the request behind the late field in place
    rvb::room::design::cp::S1Cache cache;
    // The lanes are read and written by early designs, which the early worker and, offline, the
    // rendering thread run; a worker may finish its last design after the switch to offline.
    std::mutex lanesMutex;
    std::vector<std::uint32_t> lanes;
    std::int64_t lanesSeq = 0;   // the request whose design gave the lanes
    std::int64_t earlySeq = 0;   // the newest request whose early result was offered
    std::uint64_t fullSeen = 0, fullPosted = 0, earlySeen = 0, earlyPosted = 0;
    std::unique_ptr<FullResult> fullScratch;
    std::unique_ptr<EarlyResult> earlyScratch;
    std::atomic<double> tail{0.0};
    std::atomic<std::int64_t> requests{0}, earlyResults{0}, fullResults{0}, failures{0}, unsound{0};
    std::atomic<std::int64_t> lastPostedFullStamp{0}, lastCollectedFullStamp{0};
    std::atomic<std::int64_t> sequenceAfterBlock{0}, playingSeq{0}, lastFullSeq{0};
    std::atomic<bool> settledAfterBlock{false};
    std::int64_t fullCount = 0;   // successful full results; numbers the records the engine is offered
    // Since the last load (prepare, or a reload in silence) only silence has entered the engine,
    // so everything it holds is zero; `moved`: the controls have differed from the loaded ones
    // since, or a design was offered. `sinceLoad` paces reloads.
    bool quiet = false;
    bool moved = false;
    std::int64_t sinceLoad = kFar;
    Controls loadedControls{};
    std::array<BandState, 8> loadedBands{};
    // The controls and bands of a block that found them all in force (the output stage's, the
    // post equaliser's and the last requested design), bit for bit: while `inForce` holds and
    // a block brings the same bits, comparing them field by field again would find the same.
    // Whatever replaces what is in force clears it.
    struct BlockInputs {
        Controls controls;
        std::array<BandState, 8> bands;
    };
    BlockInputs inForceInputs{};
    bool inForce = false;
    std::uint64_t inForceRevision = 0;   // the caller's number for them; 0: none
    // The engine was settled after a block and has been given nothing since: rendering alone
    // never unsettles it, so the next blocks need not ask it again.
    bool engineSettled = false;

    bool synchronous() const noexcept { return offline || workersDown; }

    void designFull(Request const& req, FullResult& res) noexcept {
        res.ok = false;
        {
            rvb::ScopedKeepDenormals const precise;
            try {
                auto const c = caseFor(req.inputs);
                res.ok = services.designFull(c, rate, res.record, &cache);
            } catch (...) {
                res.ok = false;
            }
        }
        res.record.seq = req.seq;
        res.record.generation = req.generation;
        if (!res.ok) add(failures);
        else refuseUnsound(res.record);
    }

    void designEarly(Request const& req, EarlyResult& res) noexcept {
        res.ok = false;
        {
            rvb::ScopedKeepDenormals const precise;
            try {
                auto const c = caseFor(req.inputs);
                std::vector<std::uint32_t> keep;
                {
                    std::lock_guard const lock(lanesMutex);
                    keep = lanes;
                }
                res.ok = services.designEarly(c, rate, keep, res.record);
            } catch (...) {
                res.ok = false;
            }
        }
        res.record.seq = req.seq;
        res.record.generation = req.generation;
        if (!res.ok) {
            add(failures);
            return;
        }
        refuseUnsound(res.record);
        // The lanes follow only designs the engine can take, newest first: a restarted worker
        // serving an old request must not steer the next design.
        EarlyDesignRT const& r = res.record;
        std::lock_guard const lock(lanesMutex);
        if (req.generation != generation || !r.valid || r.fs != rate || req.seq < lanesSeq) return;
        try {
            auto const count = static_cast<std::size_t>(std::clamp(r.laneKeyCount, 0, rvb::room::kMaxLaneKeys));
            lanes.assign(r.laneKeys.begin(), r.laneKeys.begin() + static_cast<std::ptrdiff_t>(count));
            lanesSeq = req.seq;
        } catch (...) {
            lanes.clear();
        }
    }

    // A design that completed but holds a value out of range (a non-finite number, an unstable
    // filter) is marked invalid here, on the designing thread, so the acceptance test below
    // refuses it and it never reaches the engine.
    template <class Record>
    void refuseUnsound(Record& r) noexcept {
        if (!r.valid || rvb::room::isSound(r)) return;
        r.valid = false;
        add(unsound);
    }

    bool acceptable(double fs, bool valid, std::int32_t gen) const noexcept {
        return valid && fs == engine.sampleRate() && gen == engine.currentGeneration;
    }

    // An early result older than the last one offered (a worker that finished a design after
    // the offline designs overtook it) is refused.
    void offerEarly(EarlyDesignRT const& r) noexcept {
        if (!acceptable(r.fs, r.valid, r.generation) || r.seq < earlySeq) return;
        engine.offerEarly(r);
        engineSettled = false;
        earlySeq = r.seq;
        moved = true;
    }

    // A successful full result: offered when acceptable and not older than the late field in
    // place; the tail length follows only the records offered.
    void offerFull(RoomDesignRT const& r) noexcept {
        ++fullCount;
        add(fullResults);
        lastFullSeq.store(r.seq, std::memory_order_relaxed);
        if (!acceptable(r.fs, r.valid, r.generation) || r.seq < lateSeq) return;
        engine.offerFull(r, fullCount);
        engineSettled = false;
        lateSeq = r.seq;
        moved = true;
        tail.store(rvb::room::tailSeconds(r));
    }

    Request next(DesignInputs const& inputs) noexcept { return Request{inputs, ++sequence, generation}; }

    void post(DesignInputs const& inputs) noexcept {
        add(requests);
        Request const req = next(inputs);
        earlyPosted = early.post(req);
        fullPosted = full.post(req);
        lastPostedFullStamp.store(static_cast<std::int64_t>(fullPosted), std::memory_order_relaxed);
        lastRequested = inputs;
        inForce = false;
        onlineSince = 0;
    }

    // Offline only: a real-time block never runs a section on the pool nor waits for one.
    void designHere(DesignInputs const& inputs) noexcept {
        rvb::room::design::DesignPool::Use const use(offline ? pool.get() : nullptr);
        add(requests);
        Request const req = next(inputs);
        designEarly(req, *earlyScratch);
        if (earlyScratch->ok) {
            offerEarly(earlyScratch->record);
            add(earlyResults);
        }
        designFull(req, *fullScratch);
        if (fullScratch->ok) offerFull(fullScratch->record);
        lastRequested = inputs;
        inForce = false;
        pending = false;
    }

    void collect() noexcept {
        auto const& e = early.latest();
        if (e.stamp > earlySeen) {
            earlySeen = e.stamp;
            if (e.value.ok) {
                offerEarly(e.value.record);
                add(earlyResults);
            }
        }
        auto const& f = full.latest();
        if (f.stamp > fullSeen) {
            fullSeen = f.stamp;
            if (f.value.ok) {
                lastCollectedFullStamp.store(static_cast<std::int64_t>(f.stamp), std::memory_order_relaxed);
                offerFull(f.value.record);
            }
        }
    }

    // Nothing either worker published so far counts as new.
    void markSeen() noexcept {
        fullSeen = fullPosted = full.maxPublished();
        earlySeen = earlyPosted = early.maxPublished();
    }

    void stopWorkers() noexcept {
        full.stop();
        early.stop();
    }

    // [audio thread, or prepare] Follows the host's flag. Offline, nothing is posted, so the
    // workers fall idle after the design in hand; back online they are posted to again.
    void applyMode(bool toOffline) noexcept {
        if (toOffline == offline) return;
        offline = toOffline;
        if (offline) {
            // A request the workers have not answered yet is never collected offline: the
            // offline path designs it again, at once.
            if (fullSeen < fullPosted || earlySeen < earlyPosted) pending = true;
            offlineFrom = sequence;
            offlineSince = kFar;
            return;
        }
        onlineSince = kFar;
        held = false;
        // Results published before the switch belong to requests that the offline designs
        // overtook. Where none ran (only silence played, and the load was put off), the
        // workers' answer to the last request is still the newest one: it is collected.
        if (sequence != offlineFrom) markSeen();
    }

    void startWorkers() {
        try {
            full.start(
                [this](Request const& r, FullResult& o) {
                    rvb::room::design::DesignPool::Use const use(pool.get());
                    designFull(r, o);
                },
                services.spawn);
            early.start(
                [this](Request const& r, EarlyResult& o) {
                    rvb::room::design::DesignPool::Use const use(pool.get());
                    designEarly(r, o);
                },
                services.spawn);
            workersDown = false;
        } catch (...) {
            stopWorkers();
            workersDown = true;
            throw;
        }
    }

    // Sizes and clears the engine and the post equaliser for the rate: everything they hold is
    // silence afterwards.
    void clearEngine(Controls const& controls, std::array<BandState, 8> const& bands) {
        engine.prepare(rate, kLimits);
        postEq.prepare(rate, bands, controls.output.postEqOn);
        engine.attachPostEq(&postEq);
        inForce = false;
        engineSettled = false;
    }

    // Loads the full design in fullScratch into the cleared engine, with the output stage set
    // without ramps: the state prepare leaves.
    void takeLoad(Controls const& controls, std::array<BandState, 8> const& bands) noexcept {
        RoomDesignRT const& r = fullScratch->record;
        loaded = fullScratch->ok && engine.loadDesign(r);
        {
            std::lock_guard const lock(lanesMutex);
            lanes.clear();
            if (loaded) {
                try {
                    lanes.assign(r.laneKeys.begin(),
                                 r.laneKeys.begin() + std::clamp(r.laneKeyCount, 0, rvb::room::kMaxLaneKeys));
                } catch (...) {
                    lanes.clear();   // the next early design starts without lanes to keep
                }
                lanesSeq = r.seq;
            }
        }
        if (loaded) {
            tail.exchange(rvb::room::tailSeconds(r));
            lateSeq = r.seq;
        }
        earlySeq = 0;
        takeControls(controls, bands);
        held = false;
        offlineSince = kFar;
        onlineSince = kFar;
        quiet = true;
    }

    // The controls in force from now on, the output stage set without ramps; nothing pending.
    void takeControls(Controls const& controls, std::array<BandState, 8> const& bands) noexcept {
        engine.setOutput(outputFor(controls.output), true);
        engineSettled = false;
        lastOutput = controls.output;
        lastRequested = controls.design;
        inForce = false;
        pending = false;
        moved = false;
        loadedControls = controls;
        loadedBands = bands;
    }

    // [offline, rendering thread] While the engine holds only silence, new controls are loaded
    // as prepare loads them, not faded in: the render then equals one prepared with these
    // controls, whatever order the host restored, set, prepared and switched in. A design that
    // fails or is refused leaves the loaded one playing, as a refused offline design does.
    void reload(Controls const& controls, std::array<BandState, 8> const& bands) noexcept {
        add(requests);
        Request const req{controls.design, ++sequence, generation + 1};
        {
            rvb::room::design::DesignPool::Use const use(offline ? pool.get() : nullptr);
            designFull(req, *fullScratch);
        }
        RoomDesignRT const& r = fullScratch->record;
        sinceLoad = 0;
        if (fullScratch->ok) {
            ++fullCount;
            add(fullResults);
            lastFullSeq.store(r.seq, std::memory_order_relaxed);
        }
        if (!(fullScratch->ok && r.valid && r.fs == rate)) {
            takeControls(controls, bands);
            return;
        }
        {
            std::lock_guard const lock(lanesMutex);
            generation = req.generation;
        }
        try {
            clearEngine(controls, bands);
        } catch (...) {
            loaded = false;   // out of memory: pass-through until the next prepare
            return;
        }
        takeLoad(controls, bands);
    }

    static void passThrough(float const* inL, float const* inR, float* outL, float* outR, int n) noexcept {
        auto const bytes = static_cast<std::size_t>(n) * sizeof(float);
        if (outL != inL) std::memmove(outL, inL, bytes);
        if (outR != inR) std::memmove(outR, inR, bytes);
    }

    // Whether the block brings the bits of the inputs in force.
    bool inputsInForce(Controls const& controls, std::array<BandState, 8> const& bands,
                       std::uint64_t revision) const noexcept {
        if (!inForce) return false;
        if (revision != 0 && revision == inForceRevision) return true;
        return std::memcmp(&controls, &inForceInputs.controls, sizeof(Controls)) == 0
               && std::memcmp(&bands, &inForceInputs.bands, sizeof(bands)) == 0;
    }

    void noteBlock() noexcept {
        sequenceAfterBlock.store(sequence, std::memory_order_relaxed);
        playingSeq.store(engine.currentSeq, std::memory_order_relaxed);
        if (!engineSettled) engineSettled = engine.settled();
        settledAfterBlock.store(engineSettled, std::memory_order_relaxed);
    }
};

RoomEngineHost::RoomEngineHost(RoomHostServices services) : impl_(std::make_unique<Impl>(std::move(services))) {}

RoomEngineHost::~RoomEngineHost() {
    Impl& h = *impl_;
    std::lock_guard const lock(h.control);
    h.gate.close();   // for good: a block still inside finishes first
    h.stopWorkers();
}

void RoomEngineHost::setWetTap(WetTap* tap) noexcept { impl_->postEq.setWetTap(tap); }

void RoomEngineHost::setRoomTone(std::array<BandState, 3> const& bands) noexcept { impl_->postEq.setRoomTone(bands); }

bool RoomEngineHost::prepare(double rate, Controls const& controls, std::array<BandState, 8> const& bands,
                             bool offline) {
    Impl& h = *impl_;
    std::lock_guard const lock(h.control);
    detail::RenderGate::Closed const closed(h.gate);
    h.stopWorkers();
    h.offlineWanted.store(offline, std::memory_order_relaxed);
    h.rate = rate;
    h.offline = offline;
    h.interval = std::lround(rate / 60.0);
    h.clearEngine(controls, bands);
    h.prepared = true;
    h.cache.clear();
    h.markSeen();

    ++h.generation;
    Request const req = h.next(controls.design);
    {
        rvb::room::design::DesignPool::Use const use(h.pool.get());
        h.designFull(req, *h.fullScratch);
    }
    h.takeLoad(controls, bands);
    h.sinceLoad = kFar;
    h.noteBlock();
    h.workersDown = false;
    // Offline too: a later switch to real time, which may come on the audio thread, then starts
    // nothing; the idle threads cost nothing while the designs run in process.
    h.startWorkers();
    return h.loaded;
}

void RoomEngineHost::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                             Controls const& controls, std::array<BandState, 8> const& bands) noexcept {
    process(inL, inR, outL, outR, n, controls, bands, 0);
}

void RoomEngineHost::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                             Controls const& controls, std::array<BandState, 8> const& bands,
                             std::uint64_t revision) noexcept {
    Impl& h = *impl_;
    if (n <= 0) return;
    detail::RenderGate::Entry const inside(h.gate);
    if (inside) h.applyMode(h.offlineWanted.load(std::memory_order_relaxed));
    if (!inside || !h.loaded) {
        Impl::passThrough(inL, inR, outL, outR, n);
        return;
    }
    // Offline, while the engine holds only silence, changed controls are loaded afresh: at once
    // before a block that brings sound, otherwise at most once per interval (the blocks between
    // render silence whatever the design).
    bool const signal = h.quiet && carriesSignal(inL, inR, n);
    if (h.quiet) {
        h.moved = h.moved || !(controls.design == h.loadedControls.design)
                  || !sameOutput(controls.output, h.loadedControls.output) || !sameBands(bands, h.loadedBands);
        if (h.offline && (h.moved || h.pending)) {
            if (signal || h.sinceLoad >= h.interval) {
                h.reload(controls, bands);
                if (!h.loaded) {
                    Impl::passThrough(inL, inR, outL, outR, n);
                    return;
                }
            } else {
                h.sinceLoad += n;
                h.engine.run(inL, inR, outL, outR, n);
                h.noteBlock();
                return;
            }
        }
    }
    if (h.sinceLoad < kFar) h.sinceLoad += n;

    // Whether the design asked for differs from the last request, compared again only after a
    // request made here.
    bool ahead = false;
    if (!h.inputsInForce(controls, bands, revision)) {
        bool const outputInForce = sameOutput(controls.output, h.lastOutput);
        if (!outputInForce) {
            h.engine.setOutput(outputFor(controls.output), false);
            h.engineSettled = false;
            h.lastOutput = controls.output;
        }
        bool const bandsInForce = !h.postEq.set(bands, controls.output.postEqOn);
        ahead = !(controls.design == h.lastRequested);
        h.inForce = outputInForce && bandsInForce && !ahead;
        if (h.inForce) {
            std::memcpy(&h.inForceInputs.controls, &controls, sizeof(Controls));
            std::memcpy(&h.inForceInputs.bands, &bands, sizeof(bands));
        }
        h.inForceRevision = revision;
    }

    bool const sync = h.synchronous();
    if (ahead) {
        if (sync) h.pending = true;
        else if (h.onlineSince >= h.interval) {
            h.post(controls.design);
            ahead = !(controls.design == h.lastRequested);
        }
    }
    if (sync) {
        if (h.pending && h.offlineSince >= h.interval) {
            h.designHere(controls.design);
            h.offlineSince = n;
        } else if (h.offlineSince < kFar) {
            h.offlineSince += n;
        }
    } else {
        h.held = ahead;
        if (h.onlineSince < kFar) h.onlineSince += n;
        h.collect();
    }

    h.engine.run(inL, inR, outL, outR, n);
    if (signal) h.quiet = false;
    h.noteBlock();
}

void RoomEngineHost::setOffline(bool offline) noexcept {
    impl_->offlineWanted.store(offline, std::memory_order_relaxed);
}

void RoomEngineHost::release() noexcept {
    Impl& h = *impl_;
    std::lock_guard const lock(h.control);
    h.stopWorkers();
}

double RoomEngineHost::tailSeconds() const noexcept { return impl_->tail.load(); }

RoomEngineHost::Stats RoomEngineHost::stats() const noexcept {
    Impl const& h = *impl_;
    auto const get = [](std::atomic<std::int64_t> const& a) { return a.load(std::memory_order_relaxed); };
    Stats s;
    s.requests = get(h.requests);
    s.earlyResults = get(h.earlyResults);
    s.fullResults = get(h.fullResults);
    s.failures = get(h.failures);
    s.unsound = get(h.unsound);
    s.lastPostedFullStamp = get(h.lastPostedFullStamp);
    s.lastCollectedFullStamp = get(h.lastCollectedFullStamp);
    s.sequence = get(h.sequenceAfterBlock);
    s.playingSeq = get(h.playingSeq);
    s.lastFullSeq = get(h.lastFullSeq);
    s.settled = h.settledAfterBlock.load(std::memory_order_relaxed);
    return s;
}

bool RoomEngineHost::settled() const noexcept {
    Impl const& h = *impl_;
    if (h.synchronous()) {
        if (h.pending || (h.offline && h.quiet && h.moved)) return false;
    } else if (h.held || h.fullSeen < h.fullPosted || h.earlySeen < h.earlyPosted) {
        return false;
    }
    return h.engine.settled();
}

std::uint64_t RoomEngineHost::engineBytes() const noexcept {
    return impl_->prepared ? impl_->engine.bytes() : 0;
}

} // namespace qv::room
