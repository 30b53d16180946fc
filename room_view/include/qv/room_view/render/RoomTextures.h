#pragma once
// The nine procedural material textures of the room view, each a tile of a few metres that
// repeats seamlessly, with its box-filtered mip levels. Built from fixed seeds on first use
// (thread-safe) and kept until the process ends; a built tile is never modified.

#include "qv/room_view/render/Texels.h"

#include <vector>

namespace qv::room::ui::tex {

struct Tile {
    double width = 0.0;   // metres along u (image columns)
    double height = 0.0;  // metres along v (image rows)
    std::vector<render::Texels> mips;          // level 0 first, opaque
    std::vector<double> texelsPerMetre;        // halves from level to level

    // The coarsest level still carrying at least pixelsPerMetre texels per metre; 0 when none.
    int levelFor(double pixelsPerMetre) const;
};

const Tile& woodFloor();
const Tile& woodWall();
const Tile& concreteFloor();
const Tile& paintedWall();
const Tile& brickWall();
const Tile& stoneFloor();
const Tile& carpetFloor();
const Tile& darkWall();
const Tile& panelFabric();

// Exposed for tests: the board layout of the wooden textures, and the fractal value noise.
std::vector<float> boardEdges(float total, float minWidth, float maxWidth, int seed);

// Lattice values of the cell each octave last visited: neighbouring texels mostly share a cell,
// so a generator walking its texels reuses them (the values are the same either way).
struct FieldCache {
    static constexpr int kOctaves = 8;
    int cellX[kOctaves], cellY[kOctaves];
    float value[kOctaves][4];
    FieldCache() { for (int o = 0; o < kOctaves; ++o) cellX[o] = cellY[o] = -1; }
};

struct Field {
    float freqX = 0.0f, freqY = 0.0f;   // lattice cells per metre
    int periodX = 1, periodY = 1;       // lattice cells per repeat
    unsigned seed = 0;
    int octaves = 0;
    float operator()(float x, float y) const;   // -1..1; NaN without octaves
    float operator()(float x, float y, FieldCache& cache) const;
};

} // namespace qv::room::ui::tex
