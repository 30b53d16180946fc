#include "qv/design/DesignPool.h"

#include "qv/design/ReferenceKernels.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#endif

namespace qv::rvb::room::design {
namespace {

thread_local DesignPool* boundPool = nullptr;
struct Section;
// The section whose job the calling thread runs (none outside jobs): the parent of any section
// that job starts.
thread_local Section* runningSection = nullptr;

// The floating-point control word (rounding, flush-to-zero, denormals-are-zero) of a thread.
#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
using FpControl = unsigned int;
FpControl readFpControl() noexcept { return _mm_getcsr(); }
void writeFpControl(FpControl c) noexcept { _mm_setcsr(c); }
#elif defined(__aarch64__)
using FpControl = std::uint64_t;
FpControl readFpControl() noexcept {
    std::uint64_t c = 0;
    asm volatile("mrs %0, fpcr" : "=r"(c));
    return c;
}
void writeFpControl(FpControl c) noexcept { asm volatile("msr fpcr, %0" : : "r"(c)); }
#else
using FpControl = int;
FpControl readFpControl() noexcept { return 0; }
void writeFpControl(FpControl) noexcept {}
#endif

// A section in progress: its caller's stack holds it while it is listed for the helpers.
struct Section {
    void (*job)(void*, std::int32_t) = nullptr;
    void* context = nullptr;
    std::int32_t jobs = 0;
    bool descending = false;
    FpControl fp{};
    bool reference = false;

    // The section whose job started this one; its caller may help this one while it waits.
    Section* parent = nullptr;

    std::atomic<std::int32_t> claimed{0};
    // The lowest job index that threw, and its exception (under the pool's mutex).
    std::atomic<std::int32_t> failedAt{std::numeric_limits<std::int32_t>::max()};
    std::exception_ptr error;

    // Under the pool's mutex.
    std::int32_t helpers = 0;
    bool listed = false;
    Section* prev = nullptr;
    Section* next = nullptr;

    // Claims and runs jobs until none is left to claim.
    void work(std::mutex& mutex) noexcept {
        Section* const outer = runningSection;
        runningSection = this;
        for (;;) {
            std::int32_t const k = claimed.fetch_add(1, std::memory_order_relaxed);
            if (k >= jobs) break;
            std::int32_t const i = descending ? jobs - 1 - k : k;
            if (failedAt.load(std::memory_order_acquire) < i) continue;
            try {
                job(context, i);
            } catch (...) {
                std::lock_guard const lock(mutex);
                if (i < failedAt.load(std::memory_order_relaxed)) {
                    error = std::current_exception();
                    failedAt.store(i, std::memory_order_release);
                }
            }
        }
        runningSection = outer;
    }

    bool descendsFrom(Section const& ancestor) const noexcept {
        for (Section const* s = parent; s; s = s->parent)
            if (s == &ancestor) return true;
        return false;
    }

    // Works on this section (listed, its helper count already raised) from a thread that is not
    // its caller, with the caller's floating-point control word and kernel choice.
    void help(std::mutex& mutex) noexcept {
        FpControl const saved = readFpControl();
        writeFpControl(fp);
        std::optional<ReferenceKernels> ref;
        if (reference) ref.emplace();
        work(mutex);
        ref.reset();
        writeFpControl(saved);
    }
};

void nameThread([[maybe_unused]] std::int32_t index) noexcept {
#if defined(__linux__)
    std::string const name = "qv-design-" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.c_str());
#endif
}

} // namespace

struct DesignPool::Impl {
    DesignPool* owner = nullptr;
    bool descending = false;
    std::mutex mutex;
    std::condition_variable work;   // a section was listed, or the pool stops
    std::condition_variable ended;  // a helper left a section
    Section* head = nullptr;
    Section* tail = nullptr;
    bool stopping = false;
    std::vector<std::thread> helpers;

    void list(Section& s) noexcept {
        s.prev = tail;
        s.next = nullptr;
        (tail ? tail->next : head) = &s;
        tail = &s;
        s.listed = true;
    }

    void unlist(Section& s) noexcept {
        if (!s.listed) return;
        (s.prev ? s.prev->next : head) = s.next;
        (s.next ? s.next->prev : tail) = s.prev;
        s.listed = false;
    }

    // The listed section with the fewest helpers, so that concurrent sections share them.
    Section* pick() const noexcept {
        Section* best = head;
        for (Section* s = head; s; s = s->next)
            if (s->helpers < best->helpers) best = s;
        return best;
    }

    // The same among the listed sections started, directly or further down, by jobs of `own`.
    Section* pickNestedIn(Section const& own) const noexcept {
        Section* best = nullptr;
        for (Section* s = head; s; s = s->next)
            if (s->descendsFrom(own) && (!best || s->helpers < best->helpers)) best = s;
        return best;
    }

    // Runs jobs of `s` as one more helper, then leaves it (lock held on entry and exit).
    void helpWith(Section& s, std::unique_lock<std::mutex>& lock) noexcept {
        ++s.helpers;
        lock.unlock();
        s.help(mutex);
        lock.lock();
        unlist(s);   // nothing left to claim
        if (--s.helpers == 0) ended.notify_all();
    }

    void helperLoop(std::int32_t index) noexcept {
        nameThread(index);
        Use const use(owner);   // sections nested in jobs run on this pool too
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stopping || head != nullptr; });
            if (stopping) return;
            helpWith(*pick(), lock);
        }
    }
};

DesignPool::DesignPool(std::int32_t threads, Order order) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->descending = order == Order::descending;
    std::int32_t const wanted = std::max<std::int32_t>(threads, 1) - 1;
    impl_->helpers.reserve(static_cast<std::size_t>(wanted));
    for (std::int32_t i = 0; i < wanted; ++i) {
        try {
            impl_->helpers.emplace_back([this, i] { impl_->helperLoop(i + 1); });
        } catch (std::system_error const&) {
            break;   // the helpers started so far serve
        }
    }
}

DesignPool::~DesignPool() {
    {
        std::lock_guard const lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->work.notify_all();
    for (std::thread& t : impl_->helpers) t.join();
}

std::int32_t DesignPool::threads() const noexcept { return static_cast<std::int32_t>(impl_->helpers.size()) + 1; }

void DesignPool::run(std::int32_t jobs, void (*job)(void*, std::int32_t), void* context) {
    if (jobs <= 0) return;
    Impl& p = *impl_;
    if (!p.descending && (p.helpers.empty() || jobs == 1)) {
        for (std::int32_t i = 0; i < jobs; ++i) job(context, i);
        return;
    }
    Section s;
    s.job = job;
    s.context = context;
    s.jobs = jobs;
    s.descending = p.descending;
    s.fp = readFpControl();
    s.reference = ReferenceKernels::active();
    s.parent = runningSection;
    if (!p.helpers.empty()) {
        {
            std::lock_guard const lock(p.mutex);
            p.list(s);
        }
        p.work.notify_all();
        p.ended.notify_all();   // callers waiting on an ancestor may help
    }
    s.work(p.mutex);
    {
        // While helpers finish their jobs of this section, the caller helps the sections those
        // jobs start, rather than leave its thread idle while they run on fewer threads.
        std::unique_lock lock(p.mutex);
        p.unlist(s);
        for (;;) {
            Section* nested = nullptr;
            p.ended.wait(lock, [&] { return s.helpers == 0 || (nested = p.pickNestedIn(s)) != nullptr; });
            if (s.helpers == 0) break;
            p.helpWith(*nested, lock);
        }
    }
    if (s.error) std::rethrow_exception(s.error);
}

DesignPool* DesignPool::current() noexcept { return boundPool; }

DesignPool::Use::Use(DesignPool* pool) noexcept : before_(boundPool) { boundPool = pool; }

DesignPool::Use::~Use() { boundPool = before_; }

std::int32_t defaultDesignThreads() noexcept {
    auto const hardware = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    return std::clamp<std::int32_t>(hardware - 1, 1, 4);
}

} // namespace qv::rvb::room::design
