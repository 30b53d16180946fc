#pragma once
// The room's five inner faces as one bitmap at physical pixel size: texture-mapped floor and
// walls, the flat ceiling, all lit by the light map, and with the treated material the panel
// layer on the walls. Pure pixel maths over plain inputs; the room view hands it its image.

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/render/LightMap.h"
#include "qv/room_view/render/Look.h"
#include "qv/room_view/render/PanelLayer.h"
#include "qv/room_view/render/RowPool.h"
#include "qv/room_view/render/Texels.h"
#include "qv/design/a1/Params.h"

#include <array>
#include <functional>

namespace qv::room::ui::render {

struct SurfaceInputs {
    model::Camera camera;
    qv::rvb::room::design::a1::Dims dims;
    float w = 0.0f, h = 0.0f;        // component size, points
    double scale = 1.0;              // physical pixels per point
    const Look* look = nullptr;
    const LightMap* light = nullptr; // built for the same camera, room, size and look
    const std::array<PanelRow, 2>* panels = nullptr; // back, sides; only with a panelled look
    std::array<double, 2> fades { 1.0, 1.0 };        // cross-fade positions, 1 = settled
    // Called with each rendered row (its index and pixels) as soon as it is finished, on the
    // thread that rendered it, so a caller can use the row while it is still in the cache.
    std::function<void(int row, const std::uint32_t* pixels)> rowDone;
};

// The image size for a component: max(1, ceil(w * scale)) by max(1, ceil(h * scale)).
int surfaceWidth(float w, double scale);
int surfaceHeight(float h, double scale);

// Renders the front opening's region of `out` and clears a 4-pixel frame around it; pixels
// further out are left alone. `out` must have the size above. Rows are independent: with
// threads > 1 bands of rows are rendered at once, pixel for pixel as the serial render.
void renderSurfaces(const PixelView& out, const SurfaceInputs& in, int threads = 1);
// The same on a pool's threads (any count gives the same pixels).
void renderSurfaces(const PixelView& out, const SurfaceInputs& in, RowPool& pool);

// One composite: texel under premultiplied light, opaque. Inline: it runs once per pixel.
inline std::uint32_t composite(std::uint32_t texel, float la, float lr, float lg, float lb)
{
    const float k = (255.0f - la) * (1.0f / 255.0f);
    auto ch = [k](int t, float l) {
        const float v = static_cast<float>(t) * k + l + 0.5f;
        return static_cast<std::uint32_t>(static_cast<int>(v < 255.0f ? v : 255.0f));
    };
    return argb(255, ch(redOf(texel), lr), ch(greenOf(texel), lg), ch(blueOf(texel), lb));
}

} // namespace qv::room::ui::render
