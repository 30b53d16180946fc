/*
 * Supplies per-material render settings: a fixed table of four looks, built once, from which
 * lookFor returns one by index.
 */
#include "qv/room_view/render/Look.h"

#include <algorithm>
#include <array>

namespace qv::room::ui::render {

const Look& lookFor(int material)
{
    static const std::array<Look, 4> looks { {
        { tex::woodFloor, tex::woodWall, 0xffa86c3eu, 1.0, 1.0, 1.0, 1.0, 0.0, false, 0.0, 0u },
        { tex::concreteFloor, tex::paintedWall, 0xffc8c2b8u, 1.0, 1.04, 1.1, 0.85, 0.0, false, 0.0, 0u },
        { tex::stoneFloor, tex::brickWall, 0xffb2987au, 1.22, 1.0, 1.55, 1.35, 0.12, false, 0.0, 0u },
        { tex::carpetFloor, tex::darkWall, 0xff544d46u, 1.0, 1.0, 1.0, 1.45, 0.0, true, 0.1, 0xff282522u },
    } };
    // Out-of-range indices clamp to the ends: -2 gives the first look and 7 the last.
    return looks[static_cast<std::size_t>(std::clamp(material, 0, 3))];
}

} // namespace qv::room::ui::render
