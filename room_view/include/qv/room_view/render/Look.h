#pragma once
// The per-material recipe of the rendered room: which textures, the ceiling's flat colour and
// how strongly each light term shows.

#include "qv/room_view/render/RoomTextures.h"

#include <cstdint>

namespace qv::room::ui::render {

struct Look {
    const tex::Tile& (*floorTile)() = nullptr;
    const tex::Tile& (*wallTile)() = nullptr;
    std::uint32_t ceiling = 0;   // ARGB
    double lampGain = 1.0, ambientGain = 1.0, glowGain = 1.0, poolGain = 1.0;
    double leftWallLift = 0.0;   // added to the left wall's light
    bool panels = false;         // acoustic panels on the back and side walls
    double skirtingHeight = 0.0; // m, drawn only where panels are
    std::uint32_t skirtingColour = 0;
};

// Material 0 wood, 1 drywall, 2 brick, 3 treated; out-of-range values are clamped.
const Look& lookFor(int material);

} // namespace qv::room::ui::render
