// The room view's rendered surfaces: the two caches, the material from the parameter and the
// treated walls' panel cross-fade, through the component's own paint.

#include "RoomViewFixture.h"

namespace room_view_test
{
namespace
{
class RoomViewSurfaces : public RoomViewFixture
{
};

TEST_F (RoomViewSurfaces, CachesRebuildOnlyWhenTheirKeysChange)
{
    paint();
    EXPECT_EQ (s().lightMapBuilds, 1);
    EXPECT_EQ (s().surfaceRenders, 1);
    EXPECT_EQ (s().surfaceImage.getWidth(), 1076);

    paint();   // warm: nothing rebuilt
    EXPECT_EQ (s().lightMapBuilds, 1);
    EXPECT_EQ (s().surfaceRenders, 1);

    paint (2.0f);   // another pixel scale: the image only, at physical size
    EXPECT_EQ (s().lightMapBuilds, 1);
    EXPECT_EQ (s().surfaceRenders, 2);
    EXPECT_EQ (s().surfaceImage.getWidth(), 2152);
    EXPECT_EQ (s().surfaceImage.getHeight(), 904);

    auto wider = scene;
    wider.width += 0.01;
    edit (wider);
    paint (2.0f);
    EXPECT_EQ (s().lightMapBuilds, 2);
    EXPECT_EQ (s().surfaceRenders, 3);

    editParameter ("surfaces", 2.0f);   // the material comes from the parameter
    paint (2.0f);
    EXPECT_EQ (s().lightMapBuilds, 3);
    EXPECT_EQ (s().surfaceRenders, 4);
    EXPECT_EQ (s().lightMapKey[10], 2.0);
}

TEST_F (RoomViewSurfaces, TheRoomIsDrawnInsideTheFrontOpeningOnly)
{
    const auto img = paint();
    const auto& front = s().faces[qv::room::ui::model::kOpenFront];
    const auto& back = s().faces[qv::room::ui::model::kFarWall];
    // The back wall's middle shows the wood, warm and opaque; outside the opening the view's
    // own background stays.
    const auto wall = img.getPixelAt ((int) (0.5 * (back[0].x + back[1].x)), (int) (0.5 * (back[0].y + back[3].y)));
    EXPECT_GT (wall.getRed(), wall.getBlue() + 20);
    const auto outside = img.getPixelAt ((int) front[0].x - 10, (int) (0.5 * (front[0].y + front[3].y)));
    const auto corner = img.getPixelAt (3, 226);
    EXPECT_EQ (outside.getARGB(), corner.getARGB());
}

TEST_F (RoomViewSurfaces, TreatedPanelsCrossFadeFor150MsWhenTheirCountChanges)
{
    editParameter ("surfaces", 3.0f);
    paint();
    ASSERT_GT (s().panelRows[0].count, 0);
    EXPECT_EQ (s().panelRows[0].previous, nullptr);
    const int renders = s().surfaceRenders;

    // Wide enough for another back-wall panel (one more per 1.4 m).
    auto wider = scene;
    wider.width += 1.4;
    edit (wider);
    paint();
    ASSERT_NE (s().panelRows[0].previous, nullptr);
    EXPECT_EQ (s().panelCounts[0].previous + 1, s().panelCounts[0].current);
    EXPECT_NE (s().panelRows[0].previous->spans, s().panelRows[0].spans);
    EXPECT_EQ (s().panelRows[1].previous, nullptr);   // the depth did not change
    EXPECT_EQ (s().surfaceKey[12], 0.0);
    EXPECT_EQ (s().surfaceKey[13], 1.0);

    nowMs += 75.0;
    paint();
    EXPECT_DOUBLE_EQ (s().surfaceKey[12], 0.5);
    EXPECT_NE (s().panelRows[0].previous, nullptr);

    nowMs += 75.0;
    paint();
    EXPECT_EQ (s().surfaceKey[12], 1.0);
    EXPECT_EQ (s().panelRows[0].previous, nullptr);
    const int settled = s().surfaceRenders;
    EXPECT_EQ (settled, renders + 3);
    paint();
    EXPECT_EQ (s().surfaceRenders, settled);   // settled: cached again

    // With reduced motion the count changes at once.
    s().reducedMotion = true;
    wider.width += 1.4;
    edit (wider);
    paint();
    EXPECT_EQ (s().panelRows[0].previous, nullptr);
    EXPECT_EQ (s().surfaceKey[12], 1.0);
}
} // namespace
} // namespace room_view_test
