#include "qv/room_view/render/RowPool.h"

#include <chrono>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace qv::room::ui::render {
namespace {

using Clock = std::chrono::steady_clock;
// How long a worker looks for the next job before it sleeps, and the caller for the last job
// to finish before it sleeps: longer than the gaps between the passes of one frame, short
// against a frame.
constexpr auto kSpin = std::chrono::microseconds(400);

// The n-th look of a spin: a pause at first, then the processor offered to other threads, so a
// core shared with the caller (or anything else) is not held by a spinning worker.
inline void relax(int n)
{
    if (n > 256) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

constexpr std::uint64_t kField = 0xffff;

} // namespace

RowPool::RowPool(int threads)
{
    try {
        for (int i = 1; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer workers than asked: the runs share out over those that started.
    }
}

RowPool::~RowPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wakeCv_.notify_all();
    for (auto& t : workers_)
        t.join();
}

void RowPool::wake()
{
    if (workers_.empty())
        return;
    wakes_.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (sleepers_ > 0)
        wakeCv_.notify_all();
}

void RowPool::dispatch(int count, Call call, void* context)
{
    if (count <= 0)
        return;
    if (workers_.empty() || count == 1 || static_cast<std::uint64_t>(count) > kField) {
        for (int i = 0; i < count; ++i)
            call(context, i);
        return;
    }
    // The previous run has finished (its caller saw remaining_ reach 0), so no worker reads
    // these until it claims a job of the new generation, which the release store publishes.
    call_ = call;
    context_ = context;
    remaining_.store(count, std::memory_order_relaxed);
    const auto gen = static_cast<std::uint32_t>(state_.load(std::memory_order_relaxed) >> 32) + 1;
    state_.store(static_cast<std::uint64_t>(gen) << 32 | static_cast<std::uint64_t>(count) << 16, std::memory_order_release);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (sleepers_ > 0)
            wakeCv_.notify_all();
    }

    drain(gen);

    const auto until = Clock::now() + kSpin;
    for (int n = 1; remaining_.load(std::memory_order_acquire) != 0; ++n) {
        if (n % 64 == 0 && Clock::now() >= until) {
            std::unique_lock<std::mutex> lock(mutex_);
            doneCv_.wait(lock, [this] { return remaining_.load(std::memory_order_acquire) == 0; });
            break;
        }
        relax(n);
    }
}

void RowPool::drain(std::uint32_t gen)
{
    int done = 0;
    std::uint64_t s = state_.load(std::memory_order_acquire);
    while (static_cast<std::uint32_t>(s >> 32) == gen && (s & kField) < ((s >> 16) & kField)) {
        if (!state_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        call_(context_, static_cast<int>(s & kField));
        ++done;
        s = state_.load(std::memory_order_acquire);
    }
    if (done > 0)
        finished(done);
}

void RowPool::finished(int jobs)
{
    if (remaining_.fetch_sub(jobs, std::memory_order_acq_rel) != jobs)
        return;
    // The caller may be between its last look at remaining_ and its wait: taking the lock
    // before notifying means it is either still to look or already waiting.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    doneCv_.notify_all();
}

void RowPool::work()
{
    std::uint32_t seen = 0, seenWakes = 0;
    for (;;) {
        bool ran = false;
        const auto until = Clock::now() + kSpin;
        for (int n = 1;; ++n) {
            const auto gen = static_cast<std::uint32_t>(state_.load(std::memory_order_acquire) >> 32);
            if (gen != seen) {
                seen = gen;
                drain(gen);
                ran = true;
                break;
            }
            if (n % 64 == 0 && Clock::now() >= until)
                break;
            relax(n);
        }
        if (ran)
            continue;
        std::unique_lock<std::mutex> lock(mutex_);
        ++sleepers_;
        wakeCv_.wait(lock, [&] {
            return stop_ || static_cast<std::uint32_t>(state_.load(std::memory_order_acquire) >> 32) != seen
                   || wakes_.load(std::memory_order_relaxed) != seenWakes;
        });
        --sleepers_;
        if (stop_)
            return;
        seenWakes = wakes_.load(std::memory_order_relaxed);
    }
}

} // namespace qv::room::ui::render
