// The room view's rendered surfaces: panel layouts and their cross-fade, the two render caches
// and the image drawn at physical pixel size.

#include "RoomViewImpl.h"

#include "qv/room/ui/model/Panels.h"
#include "qv/room/ui/render/RowBands.h"
#include "qv/room/ui/render/SurfaceRenderer.h"

#include <algorithm>

namespace qv::room::ui
{
void RoomView::Impl::drawSurfaces (juce::Graphics& g, const qv::rvb::room::design::a1::Dims& dims, float w, float h,
                                   double scale, int material)
{
    updateSurfaces (dims, w, h, scale, material);
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (surfaceImage, juce::AffineTransform::scale (static_cast<float> (1.0 / scale)));
}

void RoomView::Impl::updateSurfaces (const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale,
                                     int material)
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
}

bool RoomView::Impl::drawComposedRoom (juce::Graphics& g, juce::Rectangle<int> opening, juce::Colour background,
                                       const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale,
                                       int material)
{
    // The two draws map image pixels one to one onto the screen only at a whole pixel scale;
    // the background must be opaque and the opening clear of the view's rounded corners, where
    // the clip is partial. Elsewhere the caller draws the two images as they are.
    const int s = static_cast<int> (scale);
    constexpr int kCornerMargin = 8;
    if (! composeRoom || scale != s || s < 1 || ! background.isOpaque()
        || ! owner.getLocalBounds().reduced (kCornerMargin).contains (opening) || opening.isEmpty())
        return false;
    const int pw = render::surfaceWidth (w, scale), ph = render::surfaceHeight (h, scale);
    const auto& lens = lensOverlay (w, h, static_cast<float> (scale));
    if (lens.getWidth() != pw || lens.getHeight() != ph)
        return false;
    updateSurfaces (dims, w, h, scale, material);

    const auto area = (opening * s).getIntersection ({ pw, ph });
    const std::array<std::int64_t, 8> key { surfaceRenders, reinterpret_cast<std::intptr_t> (lens.getPixelData().get()),
                                            static_cast<std::int64_t> (background.getARGB()), area.getX(), area.getY(),
                                            area.getWidth(), area.getHeight(), s };
    bool fresh = false;
    if (! composedRoom.isValid() || composedRoom.getWidth() != pw || composedRoom.getHeight() != ph)
    {
        composedRoom = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
        fresh = true;
    }
    if (fresh || key != composedKey)
    {
        // Pixel for pixel what the screen receives: the background, the surfaces blended over it,
        // the lens blended over that, each with JUCE's own pixel blend.
        juce::Image::BitmapData out (composedRoom, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                     juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData surface (surfaceImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                               juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData vignette (lensImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                                juce::Image::BitmapData::readOnly);
        const auto base = background.getPixelARGB();
        render::forRows (area.getHeight(), renderThreads, [&] (int y)
        {
            auto* dst = out.getLinePointer (y);
            const auto* room = reinterpret_cast<const juce::PixelARGB*> (surface.getLinePointer (y));
            const auto* lensRow = reinterpret_cast<const juce::PixelARGB*> (vignette.getLinePointer (y));
            for (int x = 0; x < area.getWidth(); ++x, dst += out.pixelStride)
            {
                auto* p = reinterpret_cast<juce::PixelRGB*> (dst);
                p->set (base);
                p->blend (room[x]);
                p->blend (lensRow[x]);
            }
        });
        composedKey = key;
        ++roomCompositions;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (composedRoom, juce::AffineTransform::scale (static_cast<float> (1.0 / scale)));
    return true;
}
} // namespace qv::room::ui
