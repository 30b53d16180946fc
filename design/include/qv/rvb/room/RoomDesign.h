#pragma once
// The full room design: early lanes, direct taps and the late field of a case at rate fs.

#include "qv/rvb/room/DesignRecords.h"
#include "qv/rvb/room/design/cp/CaseDef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::rvb::room {

namespace design::cp {
class S1Cache;
}

// Fills `out` and returns true, or returns false with a fixed message in *err (when given) at the
// first capacity problem. `keep` goes to the early selection; `cache` may be null. Exceptions of
// the design stages pass to the caller. Allocates; runs on the calling thread.
bool designRoom(const design::cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep,
                RoomDesignRT& out, std::string* err, design::cp::S1Cache* cache);

// The same with no lanes to keep and no cache.
bool designRoom(const design::cp::CaseDef& c, double fs, RoomDesignRT& out, std::string* err);

} // namespace qv::rvb::room
