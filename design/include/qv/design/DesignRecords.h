#pragma once
// The flat design records handed from the design workers to the real-time engine.
//
// Both records are trivially copyable aggregates of fixed capacity: they are copied whole through
// the engine host's triple buffers and into the engine without allocation. Value-initialised
// records are not `valid`. `seq` and `generation` are stamped by the engine host after a design.

#include "qv/design/EarlyLoad.h"
#include "qv/design/LateLoad.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace qv::rvb::room {

inline constexpr int kMaxLaneKeys = 192;

// Early field and direct path only (the early worker's result).
struct EarlyDesignRT {
    double fs = 0.0;      // sample rate the record was designed for
    bool valid = false;   // the design completed
    EarlyLoad early{};
    DirectLoad direct{};
    std::uint64_t hash = 0;   // earlyContentHash(early, direct)
    std::int32_t laneKeyCount = 0;
    std::array<std::uint32_t, kMaxLaneKeys> laneKeys{};   // path keys that got lanes, ascending
    std::int64_t seq = 0;
    std::int32_t generation = 0;
};

// A full design.
struct RoomDesignRT {
    double fs = 0.0;
    bool valid = false;
    EarlyLoad early{};
    DirectLoad direct{};
    LateLoad late{};
    std::uint64_t earlyHash = 0;   // earlyContentHash(early, direct)
    std::int32_t laneKeyCount = 0;
    std::array<std::uint32_t, kMaxLaneKeys> laneKeys{};
    std::int64_t seq = 0;
    std::int32_t generation = 0;
};

static_assert(std::is_trivially_copyable_v<EarlyDesignRT>);
static_assert(std::is_trivially_copyable_v<RoomDesignRT>);

// 64-bit FNV-1a content hash of what the early and direct streams render: counts, scatter settings,
// the early window, and every lane and tap below its count, each field as little-endian bytes.
// Lane keys, `pathLanes`, `mergedLanes` and `allpassGain` are not part of it, so two designs
// that sound the same compare equal and the engine skips the early hand-over.
std::uint64_t earlyContentHash(const EarlyLoad& early, const DirectLoad& direct) noexcept;

} // namespace qv::rvb::room
