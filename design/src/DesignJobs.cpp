/*
 * Holds the process-wide design thread count, initialised from defaultDesignThreads.
 */
#include "qv/design/DesignJobs.h"

namespace qv::rvb::room::design {

std::int32_t& designThreadsRef() {
    static std::int32_t threads = defaultDesignThreads();
    return threads;
}

} // namespace qv::rvb::room::design
