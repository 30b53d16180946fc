/*
 * Builds one renderer test scene in its constructor and keeps every input the surface renderer
 * reads in its own members. The camera is fitted to a fixed 1076 by 452 point view, the light map
 * is built through that camera for the material's look, and `in` then holds pointers to `look`,
 * `light` and `panels`. Because of those pointers, a copy of a `RenderScene` would still point
 * into the original. `render` and `region` only read the scene, and `digest` reduces a render to
 * one number for comparison.
 */
#pragma once
// A room seen by the room view's fitted camera at its real size, for the renderer's tests: the
// real light map, or a neutral one (fully transparent) under which every pixel is its texel.

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Panels.h"
#include "qv/room_view/model/Picking.h"
#include "qv/room_view/model/ViewFit.h"
#include "qv/room_view/render/LightMap.h"
#include "qv/room_view/render/PanelLayer.h"
#include "qv/room_view/render/SurfaceRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace render_test {

using namespace qv::room::ui;

struct RenderScene {
    static constexpr float kW = 1076.0f, kH = 452.0f;
    qv::rvb::room::design::a1::Dims dims { 6.0, 7.0, 3.0, 0.0, 0.0 };
    model::Camera camera;
    render::LightMap light;
    std::array<render::PanelRow, 2> panels;
    render::SurfaceInputs in;

    explicit RenderScene(int material, double scale = 1.0, bool neutralLight = false,
                         qv::rvb::room::design::a1::Dims room = { 6.0, 7.0, 3.0, 0.0, 0.0 })
        : dims(room)
    {
        // The camera must exist before `buildLightMap`, which projects the room through it; both
        // use view scale 1.0, and the render scale only enters later through `in.scale`.
        camera = model::cameraFor(model::fitViewAnchored(dims, kW, kH, 1.0), kW, kH, 1.0);
        const auto& look = render::lookFor(material);
        render::buildLightMap(light, camera, dims, kW, kH, look);
        // Zeroing both the light map and every face's light values is what makes the light
        // neutral, so each rendered pixel shows its texel unchanged.
        if (neutralLight) {
            std::fill(light.map.argb.begin(), light.map.argb.end(), 0u);
            for (auto& v : light.faceLight) std::fill(v.begin(), v.end(), 0u);
        }
        panels = { render::backPanelRow(dims.width), render::sidePanelRow(dims.depth) };
        in.camera = camera;
        in.dims = dims;
        in.w = kW;
        in.h = kH;
        in.scale = scale;
        in.look = &look;
        in.light = &light;
        // A null pointer here leaves the panel rows undrawn for looks without panels, even though
        // the rows are always built.
        in.panels = look.panels ? &panels : nullptr;
    }

    render::Texels render(int threads = 1, std::uint32_t fill = 0u) const
    {
        render::Texels out(render::surfaceWidth(kW, in.scale), render::surfaceHeight(kH, in.scale));
        // Pre-filling with `fill` makes every pixel the renderer leaves untouched show that value,
        // so a test can tell drawn pixels from undrawn ones.
        std::fill(out.argb.begin(), out.argb.end(), fill);
        render::renderSurfaces(render::viewOf(out), in, threads);
        return out;
    }

    // The front opening's pixel region, as the renderer finds it.
    struct Region { int x0, x1, y0, y1; };
    Region region() const
    {
        const auto front = model::facesFor(camera, dims)[model::kOpenFront];
        // The bounds start at the first corner, so no sentinel values are needed.
        double l = front[0].x, r = l, t = front[0].y, b = t;
        for (const auto& p : front) { l = std::min(l, p.x); r = std::max(r, p.x); t = std::min(t, p.y); b = std::max(b, p.y); }
        // The box is scaled from view points to output pixels. Floor and ceil widen it to whole
        // pixels, so for example a left edge of 10.4 at scale 2 becomes 20.8 and then 20.
        return { static_cast<int>(std::floor(l * in.scale)), static_cast<int>(std::ceil(r * in.scale)),
                 static_cast<int>(std::floor(t * in.scale)), static_cast<int>(std::ceil(b * in.scale)) };
    }
};

inline std::uint64_t digest(const render::Texels& t)
{
    // FNV-1a is applied to each pixel's bytes, lowest byte first, so two renders are equal under
    // this digest whenever every channel of every pixel matches.
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : t.argb)
        for (int b = 0; b < 4; ++b) { h ^= (p >> (8 * b)) & 0xffu; h *= 1099511628211ull; }
    return h;
}

} // namespace render_test
