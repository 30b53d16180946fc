#pragma once
// A pool of worker threads for row work, and forRows over it: the view keeps one for the rows it
// renders frame after frame, and a texture or a one-off build makes its own. Each row is
// computed by exactly one call, so the result does not depend on the number of threads.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::room::ui::render {

// Worker threads kept for repeated row work (every frame of an animation renders the room
// anew, and starting threads per frame costs more than a band of rows). run() hands out jobs to
// the workers and the calling thread alike and returns once every job has run, so nothing of a
// job outlives the call. Workers spin briefly after a job or a wake() before they sleep, so the
// passes of one frame find them awake. With one thread, or when no worker could be started,
// everything runs on the caller. Destruction stops and joins the workers; it must not overlap a
// run().
class RowPool {
public:
    // `threads` counts the caller: threads - 1 workers are started.
    explicit RowPool(int threads);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // Threads that take part in a run, the caller's included.
    int threads() const noexcept { return 1 + static_cast<int>(workers_.size()); }

    // Lets sleeping workers spin again for a while: called when work is about to come, so the
    // first run does not wait for them to be woken.
    void wake();

    // Calls job(i) once for each i in [0, count), in any order and on any of the threads.
    template <typename Job>
    void run(int count, Job& job)
    {
        dispatch(count, [](void* context, int i) { (*static_cast<Job*>(context))(i); }, &job);
    }

private:
    using Call = void (*)(void*, int);
    void dispatch(int count, Call call, void* context);
    void work();
    // Claims and runs jobs of generation `gen` until none are left to claim.
    void drain(std::uint32_t gen);
    void finished(int jobs);

    // Generation (high 32 bits), job count (16 bits) and next job to claim (low 16 bits): a
    // claim succeeds only inside the generation it was meant for.
    std::atomic<std::uint64_t> state_ { 0 };
    std::atomic<int> remaining_ { 0 };
    std::atomic<std::uint32_t> wakes_ { 0 };
    Call call_ = nullptr;
    void* context_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wakeCv_, doneCv_;
    int sleepers_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// forRows over a pool: rows in contiguous chunks of at least minRowsPerChunk, a few per thread
// so that uneven rows still share out evenly.
template <typename RowFn>
void forRows(RowPool& pool, int rows, RowFn&& row, int minRowsPerChunk = 8)
{
    const int threads = pool.threads();
    const int chunks = std::clamp(threads == 1 ? 1 : threads * 4, 1, std::max(1, std::min(rows / minRowsPerChunk, 0xffff)));
    auto chunk = [&](int c) {
        for (int r = rows * c / chunks; r < rows * (c + 1) / chunks; ++r)
            row(r);
    };
    if (chunks == 1) {
        chunk(0);
        return;
    }
    pool.run(chunks, chunk);
}

} // namespace qv::room::ui::render
