#pragma once
// Keeps the audio thread's blocks apart from the calls that rebuild what a block uses (prepare,
// destruction), which a host may make from another thread at any time, without the audio thread
// ever waiting: a block renders only if it can enter the open gate; a rebuild closes the gate,
// waiting for a block inside to leave, and opens it when done. A block that finds the gate
// closed does not render (its caller passes the input through or outputs silence).
//
// Threads: tryEnter and leave on the rendering thread (one block at a time: a second block that
// comes while one is inside is refused like a closed gate); close and open on any other thread,
// one closer at a time (callers serialise them). Memory order: entering acquires what the last
// open released, and leaving releases the block's writes to the next closer.

#include <atomic>
#include <cstdint>

namespace qv::detail {

class RenderGate {
public:
    // [audio thread] True when the caller may render; it must then call leave(). Never waits.
    bool tryEnter() noexcept {
        std::uint32_t expected = kOpen;
        return state_.compare_exchange_strong(expected, kInside, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    // [audio thread] Ends the block; wakes a closer only when one waits (no system call otherwise).
    void leave() noexcept {
        if ((state_.fetch_and(~kInside, std::memory_order_release) & kWaiter) != 0) state_.notify_all();
    }

    // [other threads] Closes the gate; returns once no block is inside. A waiting closer keeps
    // new blocks out.
    void close() noexcept {
        std::uint32_t s = state_.load(std::memory_order_relaxed);
        for (;;) {
            if ((s & kInside) == 0) {
                if (state_.compare_exchange_weak(s, kClosed, std::memory_order_acquire, std::memory_order_relaxed))
                    return;
                continue;
            }
            if ((s & kWaiter) == 0
                && !state_.compare_exchange_weak(s, s | kWaiter, std::memory_order_relaxed, std::memory_order_relaxed))
                continue;
            state_.wait(s | kWaiter, std::memory_order_relaxed);
            s = state_.load(std::memory_order_relaxed);
        }
    }

    // [other threads] Opens a gate this thread closed.
    void open() noexcept { state_.store(kOpen, std::memory_order_release); }

    // A block's stay inside the gate.
    class Entry {
    public:
        explicit Entry(RenderGate& gate) noexcept : gate_(gate), inside_(gate.tryEnter()) {}
        ~Entry() {
            if (inside_) gate_.leave();
        }
        Entry(Entry const&) = delete;
        Entry& operator=(Entry const&) = delete;
        explicit operator bool() const noexcept { return inside_; }

    private:
        RenderGate& gate_;
        bool inside_;
    };

    // The gate closed for one rebuild.
    class Closed {
    public:
        explicit Closed(RenderGate& gate) noexcept : gate_(gate) { gate_.close(); }
        ~Closed() { gate_.open(); }
        Closed(Closed const&) = delete;
        Closed& operator=(Closed const&) = delete;

    private:
        RenderGate& gate_;
    };

private:
    static constexpr std::uint32_t kOpen = 0;
    static constexpr std::uint32_t kInside = 1;   // a block renders
    static constexpr std::uint32_t kClosed = 2;   // a rebuild holds the gate
    static constexpr std::uint32_t kWaiter = 4;   // a closer waits for the block inside to leave
    std::atomic<std::uint32_t> state_{kOpen};
};

} // namespace qv::detail
