#include "RenderTestScene.h"

#include <gtest/gtest.h>

namespace render_test {
namespace {

using render::argb;

TEST(RoomLightMap, GridIsOneSamplePerFivePointsPlusOne) {
    const struct { float w, h; int gw, gh; } cases[] = {
        { 1076, 452, 217, 92 }, { 1100, 632, 221, 128 }, { 1, 1, 2, 2 }, { 5, 10, 2, 3 }, { 5.5f, 10.01f, 3, 4 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render::lightGridWidth(c.w), c.gw) << c.w;
        EXPECT_EQ(render::lightGridHeight(c.h), c.gh) << c.h;
    }
    // The grid is in points: the pixel scale does not enter.
    RenderScene s(0);
    EXPECT_EQ(s.light.gw, 217);
    EXPECT_EQ(s.light.gh, 92);
    EXPECT_EQ(s.light.map.width, 217);
    EXPECT_EQ(s.light.face.size(), 217u * 92u);
}

TEST(RoomLightMap, EncodingDarkensBelowOneAndWarmsAbove) {
    const struct { double f; std::uint32_t pixel; } cases[] = {
        { 1.0, 0u },                              // neutral: transparent
        { 0.0, argb(245, 0, 0, 0) },              // 0.96 x 255 = 244.8
        { -0.5, argb(255, 0, 0, 0) },             // clamped
        { 0.5, argb(122, 0, 0, 0) },
        { 1.5, argb(64, 64, 55, 41) },            // 25 % of the warm colour, premultiplied
        { 2.0, argb(71, 71, 61, 46) },            // the 28 % cap
        { 9.0, argb(71, 71, 61, 46) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::encodeLight(c.f), c.pixel) << c.f;
}

TEST(RoomLightMap, FacesAndTheirLightAcrossEdges) {
    RenderScene s(0);
    const auto& lm = s.light;
    auto at = [&](int j, int i) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(lm.gw) + static_cast<std::size_t>(j); };
    // Sample (j, i) looks through ((j + 0.5) * 5, (i + 0.5) * 5).
    auto sampleOf = [](double x, double y) { return std::pair<int, int>(static_cast<int>(x / 5), static_cast<int>(y / 5)); };
    const auto back = model::facesFor(s.camera, s.dims)[model::kFarWall];
    const double cx = 0.5 * (back[0].x + back[1].x), midY = 0.5 * (back[0].y + back[3].y);
    const struct { double x, y; int face; } cases[] = {
        { cx, midY, render::kLightBack },
        { cx, back[0].y + 40, render::kLightFloor },
        { cx, back[3].y - 20, render::kLightCeiling },
        { back[0].x - 40, midY, render::kLightLeft },
        { back[1].x + 40, midY, render::kLightRight },
    };
    for (const auto& c : cases) {
        const auto [j, i] = sampleOf(c.x, c.y);
        EXPECT_EQ(lm.face[at(j, i)], c.face) << c.x << "," << c.y;
    }
    // Every sample's map entry is the light of the face it sees; next to an edge, the other
    // face's vector holds that face's own light, extrapolated onto its plane.
    int extrapolated = 0;
    for (int i = 0; i < lm.gh; ++i)
        for (int j = 0; j < lm.gw; ++j) {
            const auto k = at(j, i);
            ASSERT_EQ(lm.map.argb[k], lm.faceLight[lm.face[k]][k]);
            if (lm.face[k] != render::kLightBack || i + 1 >= lm.gh || lm.face[at(j, i + 1)] != render::kLightFloor)
                continue;
            const double dx = ((j + 0.5) * 5 - s.camera.cx) / s.camera.focal;
            const double dy = -((i + 0.5) * 5 - s.camera.cy) / s.camera.focal;
            const double t = -s.camera.y / dy;   // the floor's plane, behind the back wall here
            EXPECT_EQ(lm.faceLight[render::kLightFloor][k],
                      render::encodeLight(render::faceLightValue(s.camera, s.dims, *s.in.look, render::kLightFloor, dx, dy, t)));
            ++extrapolated;
        }
    EXPECT_GT(extrapolated, 20);
}

TEST(RoomLightMap, LeftWallLiftRaisesOnlyTheLeftWall) {
    RenderScene s(2);
    render::Look flat = render::lookFor(2);
    ASSERT_EQ(flat.leftWallLift, 0.12);
    flat.leftWallLift = 0.0;
    const double dy = -0.1;
    const double left = render::faceLightValue(s.camera, s.dims, render::lookFor(2), render::kLightLeft, -0.5, dy, 6.0);
    const double leftFlat = render::faceLightValue(s.camera, s.dims, flat, render::kLightLeft, -0.5, dy, 6.0);
    EXPECT_GT(left - leftFlat, 0.05);   // 0.12 times the occlusion product there
    EXPECT_LT(left - leftFlat, 0.12 + 1e-12);
    for (int face : { int(render::kLightFloor), int(render::kLightRight), int(render::kLightBack) })
        EXPECT_EQ(render::faceLightValue(s.camera, s.dims, render::lookFor(2), face, 0.3, dy, 6.0),
                  render::faceLightValue(s.camera, s.dims, flat, face, 0.3, dy, 6.0));
}

TEST(RoomLightMap, ParallelBuildEqualsSerial) {
    // Band edges fall between rows whose faces the second pass reads across; odd grids leave
    // uneven bands, and a banded rebuild into a map of another size must still match.
    const struct { int material; float w, h; int threads; } cases[] = {
        { 3, RenderScene::kW, RenderScene::kH, 4 }, { 0, RenderScene::kW, RenderScene::kH, 2 },
        { 1, 333.0f, 97.0f, 3 }, { 2, 1100.0f, 632.0f, 4 }, { 0, 12.0f, 9.0f, 4 },
    };
    for (const auto& c : cases) {
        RenderScene s(c.material);
        const auto camera = model::cameraFor(model::fitViewAnchored(s.dims, c.w, c.h, 1.0), c.w, c.h, 1.0);
        render::LightMap serial, banded = s.light;
        render::buildLightMap(serial, camera, s.dims, c.w, c.h, *s.in.look, 1);
        render::buildLightMap(banded, camera, s.dims, c.w, c.h, *s.in.look, c.threads);
        ASSERT_EQ(serial.gw, banded.gw);
        ASSERT_EQ(serial.gh, banded.gh);
        EXPECT_EQ(serial.map.argb, banded.map.argb) << c.w << " x " << c.h << ", threads " << c.threads;
        EXPECT_EQ(serial.face, banded.face) << c.w << " x " << c.h;
        EXPECT_EQ(serial.faceLight, banded.faceLight) << c.w << " x " << c.h;
    }
}

} // namespace
} // namespace render_test
