#pragma once
// The full design: a room case and a sample rate into a complete design record (early lanes,
// direct taps and the late block), or a refusal with a fixed message.

#include "qv/design/DesignRecords.h"
#include "qv/design/cp/CaseDef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::rvb::room {

namespace design::cp {
class S1Cache;
}

// Designs `c` at fs into `out` (value-initialised first). Returns false with a fixed message in
// *err (when given) when a block does not fit the record; `out` then stays not valid. Throws
// std::runtime_error for a rate that is not finite and positive or lies outside 22050..192000 Hz,
// and passes on the runtime errors of the stages. `keep` goes to the early lane selection;
// `cache` (may be null) spares repeated stage-1 designs, unit responses and coherence targets.
bool designRoom(const design::cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep, RoomDesignRT& out,
                std::string* err, design::cp::S1Cache* cache);

bool designRoom(const design::cp::CaseDef& c, double fs, RoomDesignRT& out, std::string* err);

} // namespace qv::rvb::room
