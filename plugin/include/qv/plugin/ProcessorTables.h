#pragma once

#include <array>
#include <cstdint>

namespace qv::room
{
// The longest predelay, in milliseconds: the "predelay_ms" range and the limit of a synced
// note.
inline constexpr double kPredelayMaxMs = 250.0;

// Lengths of the "predelay_note" choices in quarter notes: 1/64, 1/32, 1/16T, 1/16, 1/8T,
// 1/16D, 1/8.
inline constexpr std::array<double, 7> kPredelayNoteQuarters { 1.0 / 16.0, 1.0 / 8.0, 1.0 / 6.0, 1.0 / 4.0,
                                                               1.0 / 3.0,  3.0 / 8.0, 1.0 / 2.0 };

// The room's fixed tone ahead of the user equaliser, in the units of a user band's
// parameters.
struct RoomToneRow
{
    bool on;
    int32_t type; // as the band "type" choice: 0 Bell, 2 High shelf, 3 Low cut
    float freqHz;
    float gainDb;
    float q;
    float slopeDb;
};

inline constexpr std::array<RoomToneRow, 3> kRoomToneBands { {
    { true, 3, 139.1f, 0.0f, 0.685f, 12.0f },
    { true, 0, 327.1f, -2.5f, 1.087f, 12.0f },
    { true, 2, 7575.3f, -3.14f, 0.71f, 12.0f },
} };
} // namespace qv::room
