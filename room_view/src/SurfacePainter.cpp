// The room view's rendered surfaces: panel layouts and their cross-fade, the two render caches
// and the image drawn at physical pixel size.

#include "RoomViewImpl.h"

#include "qv/room/ui/model/Panels.h"
#include "qv/room/ui/render/SurfaceRenderer.h"

#include <algorithm>

namespace qv::room::ui
{
void RoomView::Impl::drawSurfaces (juce::Graphics& g, const qv::rvb::room::design::a1::Dims& dims, float w, float h,
                                   double scale, int material)
{
    const auto& look = render::lookFor (material);
    std::array<double, 2> fades { 1.0, 1.0 };
    if (look.panels)
    {
        for (std::size_t group = 0; group < 2; ++group)
        {
            const bool back = group == 0;
            const double length = back ? dims.width : dims.depth;
            auto& counts = panelCounts[group];
            const int n = model::panelCount (length);
            if (n != counts.current)
            {
                counts.previous = counts.current;
                counts.current = n;
                counts.changedMs = now();
            }
            double fade = 1.0;
            if (counts.previous >= 0 && ! reducedMotion)
                fade = std::clamp ((now() - counts.changedMs) / kPanelFadeMs, 0.0, 1.0);
            fades[group] = fade;
            panelRows[group] = back ? render::backPanelRow (length, n) : render::sidePanelRow (length, n);
            if (fade < 1.0)
            {
                fadingPanelRows[group] = back ? render::backPanelRow (length, counts.previous)
                                              : render::sidePanelRow (length, counts.previous);
                panelRows[group].previous = &fadingPanelRows[group];
                owner.repaint();
            }
        }
    }

    const std::array<double, 11> lightKey { dims.width, dims.depth, dims.height, camera.y, camera.z, camera.cx,
                                            camera.cy, camera.focal, w, h, static_cast<double> (material) };
    bool rebuilt = false;
    if (! lightMapValid || lightKey != lightMapKey)
    {
        render::buildLightMap (lightMap, camera, dims, w, h, look, renderThreads);
        lightMapKey = lightKey;
        lightMapValid = true;
        rebuilt = true;
        ++lightMapBuilds;
    }

    const std::array<double, 14> key { dims.width, dims.depth, dims.height, camera.y, camera.z, camera.cx, camera.cy,
                                       camera.focal, w, h, scale, static_cast<double> (material), fades[0], fades[1] };
    const int pw = render::surfaceWidth (w, scale), ph = render::surfaceHeight (h, scale);
    if (rebuilt || ! surfaceImage.isValid() || key != surfaceKey)
    {
        if (! surfaceImage.isValid() || surfaceImage.getWidth() != pw || surfaceImage.getHeight() != ph)
            surfaceImage = juce::Image (juce::Image::ARGB, pw, ph, true, juce::NativeImageType());
        {
            juce::Image::BitmapData data (surfaceImage, juce::Image::BitmapData::readWrite);
            // JUCE's ARGB pixels are 32-bit 0xAARRGGBB words in native order, as the renderer writes.
            const render::PixelView pixels { reinterpret_cast<std::uint32_t*> (data.data), pw, ph, data.lineStride / 4 };
            render::SurfaceInputs in;
            in.camera = camera;
            in.dims = dims;
            in.w = w;
            in.h = h;
            in.scale = scale;
            in.look = &look;
            in.light = &lightMap;
            in.panels = look.panels ? &panelRows : nullptr;
            in.fades = fades;
            render::renderSurfaces (pixels, in, renderThreads);
        }
        surfaceKey = key;
        ++surfaceRenders;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (surfaceImage, juce::AffineTransform::scale (static_cast<float> (1.0 / scale)));
}
} // namespace qv::room::ui
