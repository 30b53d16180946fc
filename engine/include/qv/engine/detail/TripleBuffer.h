#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qv::detail {

// Lock-free hand-over of the newest value from one writer thread to one reader thread.
// Three slots: the writer fills its own slot and swaps it into the middle; the reader swaps
// its slot with the middle only when the middle holds something new. Neither side ever waits,
// and a value published twice before the reader looks is simply replaced (newest wins).
//
// Threads: publish side [writer thread only], take/read side [reader thread only]; the two
// may be the same thread. No allocation; T is copied by the caller into writeSlot().
template <class T>
class TripleBuffer
{
public:
    // [writer] The slot to fill before publish(); owned by the writer until then.
    T& writeSlot() noexcept { return slots_[writer_]; }

    // [writer] Makes the filled slot the newest value and takes back a free slot.
    void publish() noexcept
    {
        // release: the reader that sees the fresh bit sees the slot's contents;
        // acquire: the slot handed back is no longer being read by the reader.
        writer_ = middle_.exchange(writer_ | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    void publish(T const& value) noexcept
    {
        writeSlot() = value;
        publish();
    }

    // [reader] Takes the newest value if one was published since the last take.
    bool take() noexcept
    {
        // Relaxed is enough for the test: only this thread clears the fresh bit, and the
        // exchange below carries the synchronisation.
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0)
            return false;
        // acquire: see the writer's slot contents; release: our old slot's reads are done
        // before the writer may reuse it.
        reader_ = middle_.exchange(reader_, std::memory_order_acq_rel) & kIndexMask;
        return true;
    }

    // [reader] The value taken last (a default-constructed T before the first take).
    T const& read() const noexcept { return slots_[reader_]; }

    // [any thread] Whether a value is waiting to be taken; only a hint while the other side runs.
    bool hasFresh() const noexcept { return (middle_.load(std::memory_order_relaxed) & kFresh) != 0; }

private:
    static constexpr std::int32_t kFresh = 4;
    static constexpr std::int32_t kIndexMask = 3;

    std::array<T, 3> slots_{};
    std::int32_t writer_ = 0;
    std::int32_t reader_ = 1;
    std::atomic<std::int32_t> middle_{2};
};

} // namespace qv::detail
