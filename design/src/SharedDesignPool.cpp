#include "qv/design/SharedDesignPool.h"

#include "qv/design/DesignJobs.h"

#include <cstdint>
#include <mutex>
#include <type_traits>

namespace qv::rvb::room::design {
namespace {

struct Shared {
    std::mutex mutex;
    std::int64_t leases = 0;
    DesignPool* pool = nullptr;
};

// Constant-initialised and trivially destroyed, so it needs no static constructor or
// destructor (and no allocation a leak checker would report once the library is unloaded);
// the pool itself goes with the last lease.
static_assert(std::is_trivially_destructible_v<Shared>);
constinit Shared sharedState;

Shared& shared() { return sharedState; }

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
