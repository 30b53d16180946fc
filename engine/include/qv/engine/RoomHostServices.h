#pragma once
// What the engine host calls out to for its designs and worker threads. The defaults run the
// design stage (`defaultHostServices`); tests substitute their own.

#include "qv/design/DesignRecords.h"
#include "qv/design/cp/CaseDef.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace qv::rvb::room::design::cp {
class S1Cache;
}

namespace qv::room {

struct RoomHostServices {
    // The full design of a case at rate fs (no lanes to keep), with the host's design cache.
    using FullDesign = std::function<bool(rvb::room::design::cp::CaseDef const&, double fs, rvb::room::RoomDesignRT&,
                                          rvb::room::design::cp::S1Cache*)>;
    // The early design of a case at rate fs, keeping the lanes of `keep` where it can.
    using EarlyDesign = std::function<bool(rvb::room::design::cp::CaseDef const&, double fs,
                                           std::vector<std::uint32_t> const& keep, rvb::room::EarlyDesignRT&)>;
    // Starts a thread running its argument; may throw std::system_error. Empty: std::thread.
    using Spawn = std::function<std::thread(std::function<void()>)>;

    FullDesign designFull;
    EarlyDesign designEarly;
    Spawn spawn;
};

// designRoom and designEarly of the design stage.
RoomHostServices defaultHostServices();

} // namespace qv::room
