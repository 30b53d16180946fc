// The lens overlay: the vignette darkens towards the corners and the film grain tile is laid
// over it, repeating every 128 pixels from the view's origin.

#include "RoomViewFixture.h"

#include <cstring>

namespace qv::room::ui
{
const juce::Image& grainTile();
}

namespace room_view_test
{
namespace
{
TEST (RoomViewLens, GrainTileIsFaintBlackOrWhiteFromTheGridHash)
{
    const auto& tile = qv::room::ui::grainTile();
    ASSERT_EQ (tile.getWidth(), 128);
    ASSERT_EQ (tile.getHeight(), 128);
    EXPECT_EQ (&tile, &qv::room::ui::grainTile()); // made once

    // Pixel (x, y) from the hash of ((7x + 3) * 73856093) ^ (13y * 19349663 + 0xa3fbbcd4): white
    // above the middle of the hash's range, black below, at most 1.4 % opaque.
    int black = 0, white = 0, alphaSum = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const auto p = tile.getPixelAt (x, y);
            ASSERT_LE (p.getAlpha(), 4) << x << "," << y;
            alphaSum += p.getAlpha();
            if (p.getAlpha() > 0)
                (p.getRed() == 0 ? black : white) += 1;
        }
    EXPECT_NEAR (alphaSum / (128.0 * 128.0), 0.014 * 255.0 / 2.0, 0.15); // |g| is even on 0..0.5
    EXPECT_NEAR ((double) black / (black + white), 0.5, 0.03);

    const struct { int x, y; std::uint32_t argb; } pinned[] = {
        { 0, 0, 0x02000000u }, { 1, 0, 0u }, { 66, 0, 0x04ffffffu }, { 100, 3, 0x03000000u }, { 127, 127, 0x02000000u },
    };
    for (const auto& c : pinned)
        EXPECT_EQ (tile.getPixelAt (c.x, c.y).getARGB(), c.argb) << c.x << "," << c.y;
}

TEST (RoomViewLens, TheOverlayCarriesTheVignetteAndTheTiledGrain)
{
    ViewRig rig;
    auto& s = rig.s();
    const auto& lens = s.lensOverlay (1076.0f, 452.0f, 1.0f);
    ASSERT_EQ (lens.getWidth(), 1076);
    ASSERT_EQ (lens.getHeight(), 452);
    EXPECT_EQ (&lens, &s.lensOverlay (1076.0f, 452.0f, 1.0f)); // cached by size and scale

    // At the vignette's centre the gradient is clear, so the grain alone shows.
    const auto& tile = qv::room::ui::grainTile();
    for (int x = 536; x <= 540; ++x)
        EXPECT_EQ (lens.getPixelAt (x, 203).getARGB(), tile.getPixelAt (x % 128, 203 % 128).getARGB()) << x;
    // The corners are darkened towards 42 % black.
    EXPECT_GT (lens.getPixelAt (2, 2).getAlpha(), 80);
    EXPECT_GT (lens.getPixelAt (1073, 449).getAlpha(), 80);

    // At double density the overlay is made at the physical size.
    const auto& dense = s.lensOverlay (1076.0f, 452.0f, 2.0f);
    ASSERT_EQ (dense.getWidth(), 2152);
    ASSERT_EQ (dense.getHeight(), 904);
}
} // namespace
} // namespace room_view_test

namespace room_view_test
{
namespace
{
// The surfaces and the lens are composed once into an opaque picture of the opening; a frame
// drawn through it must be the frame the two images drawn one after the other give.
TEST (RoomViewLens, TheComposedRoomDrawsTheVeryPixelsOfTheTwoImages)
{
    struct Case
    {
        float scale;
        int material;
        Kind hovered;
        bool bypassed;
        bool composes; // the composed path applies at whole pixel scales only
    };
    const Case cases[] = {
        { 1.0f, 0, Kind::none, false, true },  { 2.0f, 1, Kind::none, false, true },
        { 2.0f, 3, Kind::wallL, false, true }, { 3.0f, 2, Kind::none, false, true },
        { 2.0f, 0, Kind::none, true, true },   { 1.5f, 0, Kind::none, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << " material " << c.material);
        ViewRig rig;
        rig.editParameter ("surfaces", (float) c.material);
        rig.view.setBypassed (c.bypassed);
        rig.s().hovered = c.hovered;
        rig.s().reducedMotion = true;
        const auto composed = rig.paint (c.scale); // rendered and composed row by row
        const auto cached = rig.paint (c.scale);   // drawn from the kept composition
        EXPECT_EQ (rig.s().roomCompositions, c.composes ? 1 : 0);
        rig.s().composeRoom = false;
        const auto separate = rig.paint (c.scale);
        auto differingRows = [] (const juce::Image& x, const juce::Image& y)
        {
            const juce::Image::BitmapData a (x, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (y, juce::Image::BitmapData::readOnly);
            int rows = 0;
            for (int r = 0; r < x.getHeight(); ++r)
                rows += std::memcmp (a.getLinePointer (r), b.getLinePointer (r), (size_t) (a.width * a.pixelStride)) != 0;
            return rows;
        };
        ASSERT_EQ (composed.getBounds(), separate.getBounds());
        EXPECT_EQ (differingRows (composed, separate), 0);
        EXPECT_EQ (differingRows (cached, separate), 0);
    }
}
} // namespace
} // namespace room_view_test
