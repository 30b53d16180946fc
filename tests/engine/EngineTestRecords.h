/*
 * Builds room design records and prepared engines for the engine tests. fullDesign runs the early
 * design for a case and copies its early, direct, hash and lane-key parts into a record beside the
 * given late block. handDesign takes every part directly and hashes the early content. Both set
 * valid and a sequence number.
 */
#pragma once
// Full design records for the engine tests: real early parts from the early design and late
// blocks built by hand.

#include "qv/design/DesignRecords.h"
#include "qv/design/EarlyDesign.h"
#include "qv/engine/RoomEngine.h"

#include "LateTestRecords.h"

#include <memory>

namespace qv::rvb::test {

inline room::design::cp::CaseDef defaultCase() {
    room::design::cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    return c;
}

inline std::unique_ptr<room::RoomDesignRT> fullDesign(double fs, room::design::cp::CaseDef const& c = defaultCase(),
                                                     room::LateLoad const& late = withBridge(typicalLate()),
                                                     std::int64_t seq = 1) {
    auto early = std::make_unique<room::EarlyDesignRT>();
    // Returns null when the early design fails, so callers must check the result.
    if (!room::designEarly(c, fs, {}, *early, nullptr)) return nullptr;
    auto d = std::make_unique<room::RoomDesignRT>();
    d->fs = fs;
    d->valid = true;
    d->early = early->early;
    d->direct = early->direct;
    d->late = late;
    d->earlyHash = early->hash;
    d->laneKeyCount = early->laneKeyCount;
    // Copies the lane keys with their count, so later designs can be given these keys to keep lane
    // identity.
    d->laneKeys = early->laneKeys;
    d->seq = seq;
    return d;
}

// A record whose parts are given directly (hash from the content).
inline std::unique_ptr<room::RoomDesignRT> handDesign(double fs, room::EarlyLoad const& early,
                                                     room::DirectLoad const& direct, room::LateLoad const& late,
                                                     std::int64_t seq = 1) {
    auto d = std::make_unique<room::RoomDesignRT>();
    d->fs = fs;
    d->valid = true;
    d->early = early;
    d->direct = direct;
    d->late = late;
    // No design run supplies a hash here, so it is computed from the early and direct parts, and
    // the lane keys stay at their defaults.
    d->earlyHash = room::earlyContentHash(early, direct);
    d->seq = seq;
    return d;
}

inline std::unique_ptr<room::RoomEngine> preparedEngine(double fs) {
    auto e = std::make_unique<room::RoomEngine>();
    e->prepare(fs, room::RoomLimits{});
    return e;
}

} // namespace qv::rvb::test
