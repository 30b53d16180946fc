#pragma once

#include <memory>
#include <mutex>

namespace qv::room
{
// A shared pointer that any thread but the audio thread reads and replaces. It takes a short
// lock rather than being a std::atomic<std::shared_ptr>: libstdc++ 12 lets go of that one's lock
// bit after a load with relaxed order, so the load's read of the pointer is not ordered before
// the next store's write (ThreadSanitizer reports it between a host's save and a preset load).
template <typename T>
class SharedPointerSlot
{
public:
    std::shared_ptr<T> load() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return pointer;
    }

    // The object replaced, if this held its last reference, goes with `replacement`, after the
    // lock is released.
    void store (std::shared_ptr<T> replacement)
    {
        const std::lock_guard<std::mutex> hold (lock);
        pointer.swap (replacement);
    }

private:
    mutable std::mutex lock;
    std::shared_ptr<T> pointer;
};
} // namespace qv::room
