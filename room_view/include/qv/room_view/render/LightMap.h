#pragma once
// The room's lighting on a coarse screen grid (one sample per 5 x 5 points): ceiling lamps in
// three rows, a key light, occlusion near edges and corners, glows, a floor pool and a ceiling
// band. Each face also keeps its own light extrapolated one sample past its edges, so the
// renderer can interpolate within a face without bleeding light across the room's edges.

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/render/Look.h"
#include "qv/room_view/render/RowPool.h"
#include "qv/room_view/render/Texels.h"
#include "qv/design/a1/Params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::room::ui::render {

// Face numbers follow the room view's faces: floor, ceiling, left, right, back.
enum LightFace : std::uint8_t { kLightFloor = 0, kLightCeiling = 1, kLightLeft = 2, kLightRight = 3, kLightBack = 4 };

struct LightMap {
    int gw = 0, gh = 0;
    Texels map;                      // premultiplied ARGB of the face each sample sees
    std::vector<std::uint8_t> face;  // that face
    std::array<std::vector<std::uint32_t>, 5> faceLight; // each face's own light at every sample
};

// Grid size for a component of w x h points: ceil(w / 5) + 1 by ceil(h / 5) + 1.
int lightGridWidth(float w);
int lightGridHeight(float h);

// Rebuilds every entry; the buffers are reallocated only when the grid size changes. Rows are
// independent: with threads > 1 bands of rows are lit at once, entry for entry as serially.
void buildLightMap(LightMap& out, const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims,
                   float w, float h, const Look& look, int threads = 1);
void buildLightMap(LightMap& out, const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims,
                   float w, float h, const Look& look, RowPool& pool);

// Exposed for tests: the light of face `face` at depth t along the ray (dx, dy, 1), and its encoding.
double faceLightValue(const model::Camera& camera, const qv::rvb::room::design::a1::Dims& dims, const Look& look,
                      int face, double dx, double dy, double t);
std::uint32_t encodeLight(double f);

} // namespace qv::room::ui::render
