#pragma once
// One design worker thread: the audio thread posts requests, the thread runs the newest one and
// publishes its result, the audio thread collects the newest result. Both hand-overs are
// triple buffers; only the newest request and the newest result count.
//
// Stamps tell new from old: every post gets the next stamp (from 1), the result carries the
// stamp of its request, and a result is published only when its stamp is above every stamp
// published before, so a restarted thread, which serves its last request once more, never
// republishes an old result.
//
// The thread waits on an atomic wake word that every post and every stop increments; it reads
// the word before it looks for a request, so a request posted in between is never missed. A
// post notifies only an idle thread.
//
// Threads: start and stop on one owner at a time (they may overlap post and latest); post and
// latest on the audio thread (no allocation, lock or wait; at most a notify); maxPublished on
// any thread; the design function on the worker thread.

#include "qv/engine/detail/TripleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace qv::rvb {

template <class Request, class Result>
class DesignWorker {
public:
    using Design = std::function<void(Request const&, Result&)>;
    // Starts a thread running its argument; may throw (std::system_error).
    using Spawn = std::function<std::thread(std::function<void()>)>;

    template <class T>
    struct Stamped {
        T value{};
        std::uint64_t stamp = 0;
    };

    DesignWorker() = default;
    DesignWorker(DesignWorker const&) = delete;
    DesignWorker& operator=(DesignWorker const&) = delete;
    ~DesignWorker() { stop(); }

    // Stops a running thread, installs `design` and starts a new thread. When the thread cannot be
    // started the exception passes on and the worker stays stopped.
    void start(Design design, Spawn const& spawn = {}) {
        stop();
        design_ = std::move(design);
        run_.store(true);
        try {
            auto body = [this] { loop(); };
            thread_ = spawn ? spawn(body) : std::thread(body);
        } catch (...) {
            run_.store(false);
            throw;
        }
    }

    // Clears run, wakes the thread and joins it. A design in progress finishes and is published.
    void stop() noexcept {
        run_.store(false);
        wake_.fetch_add(1);
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    bool running() const noexcept { return thread_.joinable(); }

    // [audio thread] Hands `request` to the thread; returns its stamp.
    std::uint64_t post(Request const& request) noexcept {
        std::uint64_t const stamp = posted_.fetch_add(1) + 1;
        auto& slot = requests_.writeSlot();
        slot.value = request;
        slot.stamp = stamp;
        requests_.publish();
        wake_.fetch_add(1);
        if (idle_.load()) wake_.notify_one();
        return stamp;
    }

    // [audio thread] The newest published result (stamp 0 before the first).
    Stamped<Result> const& latest() noexcept {
        results_.take();
        return results_.read();
    }

    // The highest stamp published so far.
    std::uint64_t maxPublished() const noexcept { return maxPublished_.load(std::memory_order_acquire); }
    std::uint64_t done() const noexcept { return done_.load(std::memory_order_relaxed); }
    std::uint64_t published() const noexcept { return published_.load(std::memory_order_relaxed); }
    bool idle() const noexcept { return idle_.load(); }

private:
    void loop() {
        std::uint64_t lastServed = 0;
        while (run_.load()) {
            std::int32_t const w = wake_.load();
            requests_.take();
            auto const& in = requests_.read();
            if (in.stamp > lastServed) {
                Request const request = in.value;
                std::uint64_t const stamp = in.stamp;
                auto& out = results_.writeSlot();
                design_(request, out.value);
                out.stamp = stamp;
                done_.fetch_add(1, std::memory_order_relaxed);
                if (stamp > maxPublished_.load(std::memory_order_relaxed)) {
                    results_.publish();
                    maxPublished_.store(stamp, std::memory_order_release);
                    published_.fetch_add(1, std::memory_order_relaxed);
                }
                lastServed = stamp;
                continue;
            }
            idle_.store(true);
            if (run_.load()) wake_.wait(w);
            idle_.store(false);
        }
    }

    Design design_;
    std::atomic<bool> run_{false};
    std::atomic<bool> idle_{false};
    std::atomic<std::int32_t> wake_{0};
    std::thread thread_;
    qv::detail::TripleBuffer<Stamped<Request>> requests_;
    qv::detail::TripleBuffer<Stamped<Result>> results_;
    std::atomic<std::uint64_t> posted_{0};
    std::atomic<std::uint64_t> maxPublished_{0};   // written by the thread only
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> published_{0};
};

} // namespace qv::rvb
