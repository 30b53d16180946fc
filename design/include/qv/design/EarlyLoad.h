#pragma once
// The early block of a design record: early-reflection lanes and the scatter units they feed.
// Fixed capacity and trivially copyable; readers test `laneCount` before touching `lanes`.

#include <array>
#include <cstdint>
#include <type_traits>

namespace qv::rvb::room {

// One early lane: a fractional delay, a one-pole air-absorption filter and two gains.
struct EarlyLane {
    std::int32_t capsule = 0;   // output channel (0 left, 1 right)
    std::int32_t source = 0;    // input side feeding the lane (0 left, 1 right)
    double delay = 0.0;         // samples at the record's rate, fractional, >= 0
    float b0 = 0.0f;            // 1 - pole
    float pole = 0.0f;          // one-pole air-absorption coefficient
    float gainDry = 0.0f;       // gain of the specular output
    float gainScatter = 0.0f;   // gain of the feed into the scatter units
    std::uint32_t key = 0;      // lane identity; bit 30 marks a merged lane
};

struct EarlyLoad {
    static constexpr int kMaxLanes = 192;
    static constexpr int kScatterSections = 4;

    std::int32_t laneCount = 0;    // lanes in use, 0..kMaxLanes
    std::int32_t pathLanes = 0;    // leading lanes carrying one image-source path each
    std::int32_t mergedLanes = 0;  // trailing lanes carrying merged leftover paths
    std::array<EarlyLane, kMaxLanes> lanes{};
    // All-pass lengths in samples of each capsule's scatter unit, [capsule][section], each >= 1.
    std::array<std::array<std::int32_t, kScatterSections>, 2> scatterDelays{};
    std::int32_t scatterPre = 0;   // scatter pre-delay in samples
    float allpassGain = 0.6f;      // all-pass coefficient of the scatter units
    double windowEnd = 0.0;        // end of the early window in seconds
};

// One direct-path tap.
struct DirectTap {
    std::int32_t capsule = 0;
    std::int32_t source = 0;
    double delay = 1.0;   // samples at the record's rate
    float gain = 0.0f;
    float b0 = 1.0f;
    float pole = 0.0f;
};

struct DirectLoad {
    static constexpr int kMaxTaps = 8;

    std::int32_t tapCount = 0;   // 0..kMaxTaps
    std::array<DirectTap, kMaxTaps> taps{};
};

static_assert(std::is_trivially_copyable_v<EarlyLane>);
static_assert(std::is_trivially_copyable_v<EarlyLoad>);
static_assert(std::is_trivially_copyable_v<DirectTap>);
static_assert(std::is_trivially_copyable_v<DirectLoad>);

} // namespace qv::rvb::room
