#pragma once
// Sections of independent, indexed design jobs. Each job writes only its own output slot, so a
// section's result does not depend on the order its jobs run in. The design stage starts no
// thread: a section is a plain loop on the calling thread, and a job that throws ends the section
// with that exception.

#include <cstdint>
#include <utility>

namespace qv::rvb::room::design {

// The process-wide design thread count (1; nothing in the system changes it).
std::int32_t& designThreadsRef();

template <typename Job>
void runSection(std::int32_t jobs, Job&& job) {
    for (std::int32_t i = 0; i < jobs; ++i) job(i);
}

} // namespace qv::rvb::room::design
