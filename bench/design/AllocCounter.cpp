/*
 * Counts heap bytes through replaced global new and delete. Each block is prefixed by a header
 * holding its requested size, which release reads back to lower the in-use count. allocate also
 * raises the high-water mark. The qv::bench accessors read both counters, and resetHeapPeak lets a
 * caller measure one step's peak as heapPeak minus the earlier heapInUse.
 */
#include "AllocCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size in a header as large as its alignment.
void* allocate(std::size_t n, std::size_t align) {
    const std::size_t header = std::max<std::size_t>(align, 16);
    // The total is rounded up to a multiple of the alignment, as aligned_alloc requires: n = 10,
    // header 16 gives (10 + 31) / 16 * 16 = 32 bytes.
    void* raw = std::aligned_alloc(header, (n + header + header - 1) / header * header);
    if (raw == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = n;
    const std::size_t now = inUse.fetch_add(n, std::memory_order_relaxed) + n;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads seen, so the loop retries until peak is at least
    // now.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return static_cast<char*>(raw) + header;
}

void release(void* p, std::size_t align) noexcept {
    if (p == nullptr) return;
    const std::size_t header = std::max<std::size_t>(align, 16);
    // Correct only if the block is released with the alignment it was allocated with.
    void* raw = static_cast<char*>(p) - header;
    inUse.fetch_sub(*static_cast<std::size_t*>(raw), std::memory_order_relaxed);
    std::free(raw);
}

} // namespace

namespace qv::bench {

std::size_t heapInUse() { return inUse.load(); }
void resetHeapPeak() { peak.store(inUse.load()); }
std::size_t heapPeak() { return peak.load(); }

} // namespace qv::bench

void* operator new(std::size_t n) { return allocate(n, 16); }
void* operator new[](std::size_t n) { return allocate(n, 16); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { release(p, 16); }
void operator delete[](void* p) noexcept { release(p, 16); }
void operator delete(void* p, std::size_t) noexcept { release(p, 16); }
void operator delete[](void* p, std::size_t) noexcept { release(p, 16); }
void operator delete(void* p, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { release(p, static_cast<std::size_t>(a)); }
