#pragma once
// Sections of independent, indexed design jobs. Each job writes only its own output slot, so a
// section's result does not depend on the order its jobs run in, nor on the thread that runs
// them. A section runs on the pool bound to the calling thread (DesignPool::Use), the caller
// taking jobs too, and returns when all its jobs have ended; with no pool bound, or a pool of one
// thread, it is a plain loop on the calling thread. A job that throws ends the section: no job
// numbered above it starts, and the exception of the lowest-numbered job that threw passes on.

#include "qv/design/DesignPool.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qv::rvb::room::design {

// The process-wide design thread count: the size of the shared pool (SharedDesignPool) when the
// first lease creates it. Starts at defaultDesignThreads(); set it only while no lease is held.
std::int32_t& designThreadsRef();

template <typename Job>
void runSection(std::int32_t jobs, Job&& job) {
    DesignPool* const pool = DesignPool::current();
    if (pool == nullptr) {
        for (std::int32_t i = 0; i < jobs; ++i) job(i);
        return;
    }
    using Fn = std::remove_reference_t<Job>;
    pool->run(jobs, [](void* f, std::int32_t i) { (*static_cast<Fn*>(f))(i); },
              const_cast<void*>(static_cast<void const*>(&job)));
}

} // namespace qv::rvb::room::design
