#pragma once
// Threads that help run design sections (runSection, DesignJobs.h). A pool of n threads is the
// calling thread plus n - 1 helpers; a pool of 1 starts no thread and runs every section as a
// plain loop on the caller.
//
// A section is offered to the helpers, and its caller takes jobs too: every caller can finish its
// own section alone when every helper is busy elsewhere, so any number of callers (and sections
// nested inside jobs) share one pool without deadlock. The caller returns when every job of its
// section has ended; while the last ones run on helpers, it helps the sections those jobs start
// (never another caller's), so that nested work does not wait for a free helper. A job that
// throws: no job numbered above it starts from then on, and the exception of the lowest-numbered
// job that threw passes to the caller.
//
// Helpers run a section's jobs with the caller's floating-point control word and its reference
// kernel choice (ReferenceKernels), so a job gives the same bits on any thread.
//
// Threads: run from any number of threads at once. The destructor joins the helpers; no section
// may be running then.

#include <cstdint>
#include <memory>

namespace qv::rvb::room::design {

class DesignPool {
public:
    // The order in which job indices are handed out: descending exists to prove that a section's
    // result does not depend on it.
    enum class Order { ascending, descending };

    // `threads` counts the caller: a pool of 4 starts 3 helpers. Fewer are started if the system
    // refuses a thread (threads() tells how many run).
    explicit DesignPool(std::int32_t threads, Order order = Order::ascending);
    ~DesignPool();
    DesignPool(DesignPool const&) = delete;
    DesignPool& operator=(DesignPool const&) = delete;

    // The helpers that run, plus the caller.
    std::int32_t threads() const noexcept;

    // Runs job(context, i) for every i in [0, jobs), on the caller and the helpers.
    void run(std::int32_t jobs, void (*job)(void*, std::int32_t), void* context);

    // The pool the sections of the calling thread run on (none: plain loops on the thread).
    static DesignPool* current() noexcept;

    // Binds a pool (or none) to the calling thread for its lifetime.
    class Use {
    public:
        explicit Use(DesignPool* pool) noexcept;
        ~Use();
        Use(Use const&) = delete;
        Use& operator=(Use const&) = delete;

    private:
        DesignPool* before_;
    };

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The hardware's threads minus one, at least 1 and at most 4.
std::int32_t defaultDesignThreads() noexcept;

} // namespace qv::rvb::room::design
