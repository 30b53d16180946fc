// The room view's rendered surfaces: panel layouts and their cross-fade, the two render caches
// and the image drawn at physical pixel size.

#include "RoomViewImpl.h"

#include "qv/room_view/model/Panels.h"
#include "qv/room_view/render/RowPool.h"
#include "qv/room_view/render/SurfaceRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::room::ui
{
namespace
{
// A premultiplied ARGB pixel over an opaque one (0x00RRGGBB), with the arithmetic of JUCE's
// PixelRGB::blend: each channel is min(src + (dst * (256 - src alpha) >> 8), 255).
inline std::uint32_t over (std::uint32_t dst, std::uint32_t src)
{
    const std::uint32_t keep = 256u - (src >> 24);
    auto channel = [&] (int shift)
    {
        const std::uint32_t v = ((src >> shift) & 0xffu) + ((((dst >> shift) & 0xffu) * keep) >> 8);
        return std::min (v, 255u) << shift;
    };
    return channel (16) | channel (8) | channel (0);
}

#if defined(__SSE2__)
// The same for four pixels: channels widened to 16 bits, where (dst * keep) still fits.
inline __m128i over4 (__m128i dst, __m128i src)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i keep = _mm_sub_epi32 (_mm_set1_epi32 (256), _mm_srli_epi32 (src, 24));
    keep = _mm_or_si128 (keep, _mm_slli_epi32 (keep, 16));
    auto half = [&] (__m128i d, __m128i sv, __m128i k)
    { return _mm_add_epi16 (_mm_srli_epi16 (_mm_mullo_epi16 (d, k), 8), sv); };
    const __m128i lo = half (_mm_unpacklo_epi8 (dst, zero), _mm_unpacklo_epi8 (src, zero), _mm_unpacklo_epi32 (keep, keep));
    const __m128i hi = half (_mm_unpackhi_epi8 (dst, zero), _mm_unpackhi_epi8 (src, zero), _mm_unpackhi_epi32 (keep, keep));
    return _mm_packus_epi16 (lo, hi); // saturates at 255: the min
}
#endif

// One row of the composed room: background, surfaces over it, lens over that, written as
// JUCE's 3-byte RGB pixels (blue, green, red: the low three bytes of 0x00RRGGBB).
void composeRow (juce::uint8* dst, const std::uint32_t* room, const std::uint32_t* lens, int width, std::uint32_t base)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i background = _mm_set1_epi32 ((int) base);
    alignas (16) std::uint32_t quad[4];
    // Four bytes stored per pixel, the fourth overwritten by the next pixel; the last pixel of
    // the row is left to the plain loop so nothing past the row is touched.
    for (; x + 4 < width; x += 4)
    {
        const __m128i room4 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (room + x));
        const __m128i lens4 = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lens + x));
        _mm_store_si128 (reinterpret_cast<__m128i*> (quad), over4 (over4 (background, room4), lens4));
        for (int k = 0; k < 4; ++k)
            std::memcpy (dst + 3 * (x + k), quad + k, 4);
    }
#endif
    for (; x < width; ++x)
    {
        const std::uint32_t p = over (over (base, room[x]), lens[x]);
        const juce::uint8 bgr[3] = { (juce::uint8) p, (juce::uint8) (p >> 8), (juce::uint8) (p >> 16) };
        std::memcpy (dst + 3 * x, bgr, 3);
    }
}
} // namespace

double RoomView::Impl::panelFade (const PanelCounts& counts) const
{
    if (counts.previous < 0 || reducedMotion)
        return 1.0;
    return std::clamp ((now() - counts.changedMs) / kPanelFadeMs, 0.0, 1.0);
}

render::RowPool& RoomView::Impl::rows()
{
    // Keyed by the count asked for: a pool that could start fewer workers is kept as it is.
    if (rowPool == nullptr || rowPoolThreads != renderThreads)
    {
        rowPool.reset(); // joins the old workers before new ones start
        rowPool = std::make_unique<render::RowPool> (renderThreads);
        rowPoolThreads = renderThreads;
    }
    return *rowPool;
}

void RoomView::Impl::drawSurfaces (juce::Graphics& g, const qv::rvb::room::design::a1::Dims& dims, float w, float h,
                                   double scale, int material)
{
    updateSurfaces (dims, w, h, scale, material);
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (surfaceImage, juce::AffineTransform::scale (static_cast<float> (1.0 / scale)));
}

bool RoomView::Impl::updateSurfaces (const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale,
                                     int material, const std::function<void (int, const std::uint32_t*)>& rowDone)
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
            const double fade = panelFade (counts);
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
        render::buildLightMap (lightMap, camera, dims, w, h, look, rows());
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
            in.rowDone = rowDone;
            render::renderSurfaces (pixels, in, rows());
        }
        surfaceKey = key;
        ++surfaceRenders;
        return true;
    }
    return false;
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
    const auto area = (opening * s).getIntersection ({ pw, ph });
    bool fresh = false;
    if (! composedRoom.isValid() || composedRoom.getWidth() != pw || composedRoom.getHeight() != ph)
    {
        composedRoom = juce::Image (juce::Image::RGB, pw, ph, false, juce::SoftwareImageType());
        fresh = true;
    }
    juce::Image::BitmapData out (composedRoom, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                 juce::Image::BitmapData::readWrite);
    if (out.pixelStride != 3) // rows are written as packed 3-byte pixels
        return false;

    // Pixel for pixel what the screen receives: the background, the surfaces blended over it,
    // the lens blended over that, each as JUCE blends pixels. Rows the renderer draws now are
    // composed as each is finished (still in the cache); the rest afterwards.
    const juce::Image::BitmapData vignette (lensImage, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                            juce::Image::BitmapData::readOnly);
    const std::uint32_t base = background.getARGB() & 0xffffffu;
    std::vector<char> composed ((size_t) area.getHeight(), 0);
    auto composeAt = [&] (int y, const std::uint32_t* surfaceRow) // a row of the image inside the area
    {
        const int r = y - area.getY();
        composeRow (out.getLinePointer (r), surfaceRow + area.getX(),
                    reinterpret_cast<const std::uint32_t*> (vignette.getLinePointer (r)), area.getWidth(), base);
        composed[(size_t) r] = 1;
    };
    const bool rendered = updateSurfaces (dims, w, h, scale, material, [&] (int y, const std::uint32_t* row)
    {
        if (y >= area.getY() && y < area.getBottom())
            composeAt (y, row);
    });

    // The lens depends on the size and the scale only, and any change of those renders the
    // surfaces anew, so the render count and the lens's size identify both pictures.
    const std::array<std::int64_t, 8> key { surfaceRenders, (std::int64_t) lens.getWidth() << 32 | lens.getHeight(),
                                            static_cast<std::int64_t> (background.getARGB()), area.getX(), area.getY(),
                                            area.getWidth(), area.getHeight(), s };
    if (fresh || rendered || key != composedKey)
    {
        // After a render only the area's rows outside the rendered region remain (its cleared
        // frame, or rows the region does not reach); otherwise every row.
        const juce::Image::BitmapData surface (surfaceImage, juce::Image::BitmapData::readOnly);
        render::forRows (rows(), area.getHeight(), [&] (int r)
        {
            const int y = area.getY() + r;
            if (! (rendered && composed[(size_t) r]))
                composeAt (y, reinterpret_cast<const std::uint32_t*> (surface.getLinePointer (y)));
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
