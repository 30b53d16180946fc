#pragma once
// Counts, on the calling thread while armed, every heap allocation or release (all forms of
// operator new and delete, the malloc family), every pthread_mutex_lock and every C++ throw,
// and makes one chosen allocation fail on request.
// Linked only into the real-time test executable; it replaces the process's allocator entry
// points with counting forwards to glibc's.

#include <cstdint>

namespace qv::rt {

struct Counts {
    std::int64_t allocations = 0;
    std::int64_t releases = 0;
    std::int64_t locks = 0;
    std::int64_t throws = 0;

    std::int64_t total() const noexcept { return allocations + releases + locks + throws; }
};

// Arms the counters for the calling thread for the object's lifetime.
class Armed {
public:
    Armed() noexcept;
    ~Armed();
    Armed(Armed const&) = delete;
    Armed& operator=(Armed const&) = delete;
};

// What the calling thread did while armed, since the last reset.
Counts counts() noexcept;
void resetCounts() noexcept;

// While armed, the allocation with this number (from 0 at the last reset) fails when it is a
// throwing operator new, which then throws std::bad_alloc. -1 (the start): none fails.
void failAllocation(std::int64_t index) noexcept;

} // namespace qv::rt
