// The engine host with the design stage's own designs.

#include "qv/engine/RoomEngineHost.h"
#include "qv/engine/RoomHostServices.h"
#include "qv/design/EarlyDesign.h"
#include "qv/design/DesignRoom.h"

namespace qv::room {

// Fills the host services with lambdas that forward to the design stage's room and early
// designers, passing nullptr for their fifth argument.
RoomHostServices defaultHostServices() {
    RoomHostServices s;
    s.designFull = [](rvb::room::design::cp::CaseDef const& c, double fs, rvb::room::RoomDesignRT& out,
                      rvb::room::design::cp::S1Cache* cache) {
        // A static empty list gives designRoom a keep list that outlives every call without
        // building a vector each time.
        static std::vector<std::uint32_t> const none;
        return rvb::room::designRoom(c, fs, none, out, nullptr, cache);
    };
    s.designEarly = [](rvb::room::design::cp::CaseDef const& c, double fs, std::vector<std::uint32_t> const& keep,
                       rvb::room::EarlyDesignRT& out) { return rvb::room::designEarly(c, fs, keep, out, nullptr); };
    return s;
}

// The default constructor delegates to the constructor that takes services, passing these
// defaults.
RoomEngineHost::RoomEngineHost() : RoomEngineHost(defaultHostServices()) {}

} // namespace qv::room
