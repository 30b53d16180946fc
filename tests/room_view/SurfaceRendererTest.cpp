/*
 * Checks the room view's surface renderer: how the look table clamps materials, the physical image
 * size, the blend of a texel with light, where a render may write in its image, that splitting a
 * render into bands changes no pixel, pinned digests of whole pictures, and that the fast lit-span
 * kernel matches its plain form. Most tests build a RenderScene, may give it the previous panel
 * rows and fade weights to run a cross-fade, then render with a band count and a background value
 * and compare pixels or a 64-bit digest.
 */
#include "RenderTestScene.h"
#include "qv/room_view/render/LitSpan.h"

#include <gtest/gtest.h>

namespace render_test {
namespace {

using render::argb;

// Materials below 0 get entry 0 and materials above 3 get entry 3. The address check shows lookFor
// returns a reference into one table, not a copy, and only the last entry has panels.
TEST(RoomSurfaceLooks, MaterialIsClampedToTheTable) {
    const struct { int material; std::uint32_t ceiling; bool panels; } cases[] = {
        { -1, 0xffa86c3eu, false }, { 0, 0xffa86c3eu, false }, { 1, 0xffc8c2b8u, false },
        { 2, 0xffb2987au, false }, { 3, 0xff544d46u, true }, { 7, 0xff544d46u, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render::lookFor(c.material).ceiling, c.ceiling) << c.material;
        EXPECT_EQ(render::lookFor(c.material).panels, c.panels) << c.material;
    }
    EXPECT_EQ(&render::lookFor(-1), &render::lookFor(0));
    EXPECT_EQ(render::lookFor(2).floorTile, &tex::stoneFloor);
    EXPECT_EQ(render::lookFor(2).wallTile, &tex::brickWall);
}

// Each size is the logical size times the scale, rounded up and at least 1. So 452.2 × 1.0 gives
// 453, and 0 × 2.0 gives 1 instead of an empty image.
TEST(RoomSurfaceRenderer, ImageSizeIsPhysicalPixels) {
    EXPECT_EQ(render::surfaceWidth(1100, 2.0), 2200);
    EXPECT_EQ(render::surfaceHeight(632, 2.0), 1264);
    EXPECT_EQ(render::surfaceWidth(1076, 1.5), 1614);
    EXPECT_EQ(render::surfaceHeight(452.2f, 1.0), 453);
    EXPECT_EQ(render::surfaceWidth(0, 2.0), 1);
}

// The expected outputs fit texel × (1 − a/255) plus the light channel, capped at 255. For example,
// 100 × 184/255 + 71 = 143.16 gives 143; a = 255 with no light gives black; a = 0 leaves the texel
// unchanged; and 255 × 245/255 + 200 = 445 is capped to 255.
TEST(RoomSurfaceRenderer, CompositeOfTexelAndLight) {
    const struct { std::uint32_t texel; float a, r, g, b; std::uint32_t out; } cases[] = {
        { argb(255, 100, 100, 100), 71, 71, 61, 46, argb(255, 143, 133, 118) },   // strongest warm light
        { argb(255, 100, 150, 200), 255, 0, 0, 0, argb(255, 0, 0, 0) },            // opaque black
        { argb(255, 100, 150, 200), 0, 0, 0, 0, argb(255, 100, 150, 200) },        // transparent
        { argb(255, 250, 250, 250), 71, 71, 71, 71, argb(255, 251, 251, 251) },
        { argb(255, 255, 255, 255), 10, 200, 200, 200, argb(255, 255, 255, 255) },  // saturates
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::composite(c.texel, c.a, c.r, c.g, c.b), c.out) << std::hex << c.texel;
}

TEST(RoomSurfaceRenderer, RegionFrameAndUntexturedCeiling) {
    for (double scale : { 1.0, 2.0 })
        for (int material = 0; material < 4; ++material) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " material " << material);
            const RenderScene s(material, scale, true);
            // This is the background value passed to render, so any pixel that still holds it
            // afterwards was never written.
            const std::uint32_t sentinel = 0x12345678u;
            const auto img = s.render(1, sentinel);
            const auto r = s.region();
            // The region must lie more than 8 pixels inside the image so that the ring checked
            // below, which reaches 6 pixels past the region, stays in bounds.
            ASSERT_GT(r.x0, 8);
            ASSERT_GT(r.y0, 8);
            ASSERT_LT(r.x1 + 8, img.width);
            ASSERT_LT(r.y1 + 8, img.height);
            // Inside the region every pixel must be opaque, the 4-pixel band around it must be
            // zero, and everything farther out must keep the sentinel, so the render writes
            // nowhere else.
            for (int y = r.y0 - 6; y < r.y1 + 6; ++y)
                for (int x = r.x0 - 6; x < r.x1 + 6; ++x) {
                    const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    const bool frame = !inside && x >= r.x0 - 4 && x < r.x1 + 4 && y >= r.y0 - 4 && y < r.y1 + 4;
                    const auto p = img.at(x, y);
                    if (inside) ASSERT_EQ(p >> 24, 255u) << x << "," << y;
                    else if (frame) ASSERT_EQ(p, 0u) << x << "," << y;
                    else ASSERT_EQ(p, sentinel) << x << "," << y;
                }
            // Under neutral light the ceiling's middle is its flat colour, from edge to edge.
            const auto back = model::facesFor(s.camera, s.dims)[model::kFarWall];
            // The row lies half-way between the region's top and the y of the far wall's corner 3,
            // taken in logical units and then scaled. The columns run from corner 3 to corner 2,
            // with 2 pixels trimmed off each end.
            const int row = static_cast<int>((0.5 * (r.y0 / scale) + 0.5 * back[3].y) * scale);
            for (int x = static_cast<int>(back[3].x * scale) + 2; x < static_cast<int>(back[2].x * scale) - 2; ++x)
                ASSERT_EQ(img.at(x, row), s.in.look->ceiling) << x;
        }
}

// Rendering with 1, 4 or 7 bands must give identical pixels. For the panelled material, the
// previous rows and fade weights bring the cross-fade path into the comparison.
TEST(RoomSurfaceRenderer, ParallelBandsDrawTheSerialPixels) {
    for (int material = 0; material < 4; ++material) {
        RenderScene s(material, 2.0);
        // The old rows live on this loop's stack and are reached only through previous, so they
        // must outlive every render below.
        render::PanelRow oldBack = render::backPanelRow(s.dims.width, 1), oldSide = render::sidePanelRow(s.dims.depth, 2);
        if (s.in.look->panels) {
            s.panels[0].previous = &oldBack;
            s.panels[1].previous = &oldSide;
            s.in.fades = { 0.3, 0.7 };
        }
        EXPECT_EQ(s.render(1).argb, s.render(4).argb) << material;
        EXPECT_EQ(s.render(1).argb, s.render(7).argb) << material;
    }
}

TEST(RoomSurfaceRenderer, ReferencePicturesOfEachMaterial) {
    // Pinned on this platform: the same build draws the same pixels. They depend on the lamp
    // rows' numbering (1 back, 2 left, 3 right) through the lamps' jitter.
    const std::uint64_t expected[4] = { 0x416e47499f8d8242ull, 0x19e0fd7b6663d1fdull, 0x5238ee7b090e513dull, 0xfbc9ee8b115e490aull };
    for (int material = 0; material < 4; ++material) {
        const auto d = digest(RenderScene(material).render());
        EXPECT_EQ(d, expected[material]) << material << std::hex << " 0x" << d;
    }
}

TEST(RoomSurfaceRenderer, PinnedPicturesAcrossScalesRoomsAndCrossFades) {
    // Pins the fast per-row kernels to the plain per-pixel render they replaced: digests of that
    // render for every material at fractional, double and triple density, in a small and a large
    // room, and for the treated room half-way through both panel cross-fades.
    struct Case { int material; double scale; double w, d, hgt; double fadeBack, fadeSide; std::uint64_t expected; };
    const Case cases[] = {
        { 0, 1.5, 6, 7, 3, 1, 1, 0x5452c10ea71e28f5ull },
        { 1, 1.5, 6, 7, 3, 1, 1, 0xc21605947c56193eull },
        { 2, 1.5, 6, 7, 3, 1, 1, 0x3ff51efa9602af45ull },
        { 3, 1.5, 6, 7, 3, 1, 1, 0x53f3b56512b8b5edull },
        { 0, 2.0, 6, 7, 3, 1, 1, 0xcf9ef1287f8cdfa7ull },
        { 1, 2.0, 6, 7, 3, 1, 1, 0x43ef4c231cad881cull },
        { 2, 2.0, 6, 7, 3, 1, 1, 0xb187c2fd58bbda63ull },
        { 3, 2.0, 6, 7, 3, 1, 1, 0xfed4322c232b8aeeull },
        { 0, 3.0, 6, 7, 3, 1, 1, 0x4a20d010f5fd8c55ull },
        { 3, 3.0, 6, 7, 3, 1, 1, 0x19ef239f8f80df7cull },
        { 0, 2.0, 2, 2.5, 2.1, 1, 1, 0x18954cf4de81e873ull },
        { 2, 1.0, 14, 25, 6, 1, 1, 0xec7c1d5476d711a8ull },
        { 3, 2.0, 2, 2.5, 2.1, 1, 1, 0x1783c2f6523667dbull },
        { 3, 1.0, 14, 25, 6, 1, 1, 0xfbee9e958c39eeull },
        { 3, 2.0, 6, 7, 3, 0.3, 0.7, 0x93191944974ab0f1ull },
        { 3, 2.0, 6, 7, 3, 0.5, 0.5, 0x86e23a44bcb8897ull },
        { 3, 1.0, 9.5, 12, 4, 0.25, 0.6, 0xd1f022179fdef252ull },
    };
    for (const auto& c : cases) {
        RenderScene s(c.material, c.scale, false, { c.w, c.d, c.hgt, 0.0, 0.0 });
        render::PanelRow oldBack, oldSide;
        // Only fading cases get previous rows: a back row with one panel fewer and a side row with
        // one panel more than the current ones. That way both cross-fades blend two different
        // panel counts.
        if (c.fadeBack < 1 || c.fadeSide < 1) {
            oldBack = render::backPanelRow(s.dims.width, s.panels[0].count - 1);
            oldSide = render::sidePanelRow(s.dims.depth, s.panels[1].count + 1);
            s.panels[0].previous = &oldBack;
            s.panels[1].previous = &oldSide;
            s.in.fades = { c.fadeBack, c.fadeSide };
        }
        // The scene is rendered in one band over the sentinel background, so the digest also
        // covers the pixels the renderer leaves untouched.
        const auto d = digest(s.render(1, 0x12345678u));
        EXPECT_EQ(d, c.expected) << "material " << c.material << " scale " << c.scale << " room " << c.w << "x" << c.d
                                 << "x" << c.hgt << std::hex << " 0x" << d;
    }
}

} // namespace
} // namespace render_test

namespace render_test {
namespace {

TEST(RoomSurfaceRenderer, LitSpansMatchThePlainFormBitForBit) {
    // Runs of every length from 1 to 17 pixels per light entry pair (the vector path does four
    // at a time and the last four again), random texels, lights over the whole range, weights
    // from 0 to 1.
    std::uint32_t seed = 12345u;
    // This is a linear congruential generator with a fixed seed, so every run draws the same
    // lights, weights and texels.
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed; };
    std::vector<render::Light4> lights(64);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const float a = static_cast<float>(next() % 25600u) / 100.0f;
        // Mostly premultiplied; every third entry brighter than its alpha, so sums saturate.
        auto ch = [&] { const float c = static_cast<float>(next() % 25600u) / 100.0f; return i % 3 == 2 ? c : std::min(a, c); };
        lights[i] = { a, ch(), ch(), ch() };
    }
    for (int runLength = 1; runLength <= 17; ++runLength) {
        std::vector<int> col;
        std::vector<float> fx;
        // Each column index from 0 to 58 repeats runLength times, so col and col + 1 both index
        // inside the 64 lights. fx is 0 on a run's first pixel, 1 on its last and random in
        // between, and a run of 1 gets only the 0.
        for (int i = 0; i + 1 < 60; ++i)
            for (int k = 0; k < runLength; ++k) {
                col.push_back(i);
                fx.push_back(k == 0 ? 0.0f : (k == runLength - 1 ? 1.0f : static_cast<float>(next() % 1000u) / 1000.0f));
            }
        const int n = static_cast<int>(col.size());
        std::vector<std::uint32_t> texels(static_cast<std::size_t>(n)), fast(texels.size()), plain(texels.size());
        for (auto& t : texels) t = next() | 0xff000000u;
        // fast and plain are not cleared between offsets, but both kernels write the same leading
        // n − offset entries, and the leftovers at the tail are already equal from the previous
        // pass.
        for (int offset : { 0, 1, 3 }) { // spans starting part-way through a run
            render::compositeSpan(fast.data(), texels.data() + offset, col.data() + offset, fx.data() + offset, n - offset, lights.data());
            render::compositeSpanPlain(plain.data(), texels.data() + offset, col.data() + offset, fx.data() + offset, n - offset, lights.data());
            ASSERT_EQ(fast, plain) << "run length " << runLength << " offset " << offset;
        }
    }
}

} // namespace
} // namespace render_test
