#pragma once
// A lease on the process's shared design pool. The first lease creates the pool with
// designThreadsRef() threads and the last one joins it, so no design thread outlives the last
// holder (a host may unload the library right after) and nothing is left to static destructors.
// Every engine host holds one; its design threads bind the pool (DesignPool::Use).
//
// Threads: leases are taken and dropped on any thread. A lease must outlive every section its
// holder runs on the pool.

#include "qv/design/DesignPool.h"

namespace qv::rvb::room::design {

class SharedDesignPool {
public:
    SharedDesignPool();
    ~SharedDesignPool();
    SharedDesignPool(SharedDesignPool const&) = delete;
    SharedDesignPool& operator=(SharedDesignPool const&) = delete;

    DesignPool* get() const noexcept { return pool_; }

private:
    DesignPool* pool_;
};

} // namespace qv::rvb::room::design
