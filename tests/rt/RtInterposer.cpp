// Counting replacements of the allocator, mutex and throw entry points (glibc, x86-64/arm64).
// The counters are thread-local, so only the armed thread is watched; the forwards call glibc's
// own allocator (__libc_*), which never re-enters these functions.

#include "RtInterposer.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// These glibc internals are declared by hand because they have no public header. Every replacement
// below forwards to them.
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

namespace {

// Each thread has its own copies. tArmed turns counting on, tCounts holds the tallies since
// resetCounts, and tFailing picks the allocation to fail; -1 means none, because the counter
// starts at 0.
thread_local bool tArmed = false;
thread_local qv::rt::Counts tCounts{};
thread_local std::int64_t tFailing = -1;

// Counts an allocation; true when it is the one chosen to fail. Only a throwing operator new
// fails: code that calls malloc (the framework's arrays among it) often cannot report it.
bool countAllocation(bool mayFail = false) noexcept {
    if (!tArmed) return false;
    // The counter advances on every armed allocation, so the zero-based index given to
    // failAllocation is used up by whichever call reaches it. If that call is a malloc or a
    // nothrow new, nothing fails, and no later allocation fails either.
    return tCounts.allocations++ == tFailing && mayFail;
}
void countRelease() noexcept {
    if (tArmed) ++tCounts.releases;
}

using MutexLock = int (*)(pthread_mutex_t*);
using CxaThrow = void (*)(void*, void*, void (*)(void*));

// RTLD_NEXT finds the next definition after this library's own. The function-local static caches
// the result after the first lookup.
MutexLock realMutexLock() noexcept {
    static MutexLock const f = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return f;
}
CxaThrow realThrow() noexcept {
    static CxaThrow const f = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return f;
}

// Resolve the forwards before any thread is armed (dlsym itself may allocate).
[[maybe_unused]] bool const gResolved = (realMutexLock() != nullptr) && (realThrow() != nullptr);

// The alignment is raised to at least a pointer's size, and a zero-byte request becomes one byte,
// so zero-sized requests still get a block.
void* alignedOrNull(std::size_t align, std::size_t size) noexcept {
    return __libc_memalign(align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size);
}

// The chosen allocation throws before any memory is taken. Otherwise, a null from glibc also
// throws bad_alloc.
void* newOrThrow(std::size_t size) {
    if (countAllocation(true)) throw std::bad_alloc();
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* newAlignedOrThrow(std::size_t size, std::align_val_t align) {
    if (countAllocation(true)) throw std::bad_alloc();
    if (void* p = alignedOrNull(static_cast<std::size_t>(align), size)) return p;
    throw std::bad_alloc();
}
// A null pointer passes through without being counted, the same as free.
void release(void* p) noexcept {
    if (p != nullptr) countRelease();
    __libc_free(p);
}

} // namespace

namespace qv::rt {

// Armed scopes do not nest: the destructor of any Armed switches the thread off, even inside an
// outer Armed.
Armed::Armed() noexcept { tArmed = true; }
Armed::~Armed() { tArmed = false; }
Counts counts() noexcept { return tCounts; }
void resetCounts() noexcept { tCounts = Counts{}; }
void failAllocation(std::int64_t index) noexcept { tFailing = index; }

} // namespace qv::rt

extern "C" {

// malloc is counted but never made to fail, even at the chosen index.
void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void free(void* p) {
    if (p != nullptr) countRelease();
    __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) {
    countAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    countAllocation();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t align, std::size_t size) {
    countAllocation();
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
    countAllocation();
    return __libc_memalign(align, size);
}
// The call is counted even when rejected. The alignment must be a power of two no smaller than a
// pointer, so 24 fails because 24 & 23 = 16. On any error, *out is left untouched.
int posix_memalign(void** out, std::size_t align, std::size_t size) {
    countAllocation();
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(align, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) {
    countAllocation();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    countAllocation();
    return __libc_pvalloc(size);
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    if (tArmed) ++tCounts.locks;
    return realMutexLock()(m);
}

// The forwarded throw unwinds and does not come back. The abort runs only if the forward returns,
// which keeps the noreturn promise.
[[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    if (tArmed) ++tCounts.throws;
    realThrow()(object, type, destroy);
    std::abort();
}

} // extern "C"

void* operator new(std::size_t size) { return newOrThrow(size); }
void* operator new[](std::size_t size) { return newOrThrow(size); }
// The nothrow forms are counted like malloc and never fail on purpose; they return null only when
// glibc does.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) { return newAlignedOrThrow(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return newAlignedOrThrow(size, align); }
void* operator new(std::size_t size, std::align_val_t align, std::nothrow_t const&) noexcept {
    countAllocation();
    return alignedOrNull(static_cast<std::size_t>(align), size);
}
void* operator new[](std::size_t size, std::align_val_t align, std::nothrow_t const&) noexcept {
    countAllocation();
    return alignedOrNull(static_cast<std::size_t>(align), size);
}

// Every delete form frees through release and ignores size and alignment, because glibc's free
// also accepts memalign blocks.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { release(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, std::nothrow_t const&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, std::nothrow_t const&) noexcept { release(p); }
