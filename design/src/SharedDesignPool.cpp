#include "qv/design/SharedDesignPool.h"

#include "qv/design/DesignJobs.h"

#include <cstdint>
#include <mutex>

namespace qv::rvb::room::design {
namespace {

struct Shared {
    std::mutex mutex;
    std::int64_t leases = 0;
    DesignPool* pool = nullptr;
};

// Never destroyed: the pool itself goes with the last lease.
Shared& shared() {
    static auto& s = *new Shared;
    return s;
}

} // namespace

SharedDesignPool::SharedDesignPool() {
    Shared& s = shared();
    std::lock_guard const lock(s.mutex);
    if (s.leases == 0) s.pool = new DesignPool(designThreadsRef());
    ++s.leases;
    pool_ = s.pool;
}

SharedDesignPool::~SharedDesignPool() {
    Shared& s = shared();
    std::lock_guard const lock(s.mutex);
    if (--s.leases > 0) return;
    delete s.pool;   // joins its threads
    s.pool = nullptr;
}

} // namespace qv::rvb::room::design
