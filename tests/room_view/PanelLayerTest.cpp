#include "RenderTestScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace render_test {
namespace {

using Spans = std::vector<std::pair<double, double>>;

void expectSpans(const Spans& got, const Spans& want, const char* name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].first, want[k].first, 1e-9) << name << " " << k;
        EXPECT_NEAR(got[k].second, want[k].second, 1e-9) << name << " " << k;
    }
}

TEST(RoomPanelLayer, BackWallLayouts) {
    expectSpans(render::backWallPanels({}, 6.0), {}, "none");
    expectSpans(render::backWallPanels({ { 1.0, 2.0 } }, 3.0), { { 0.75, 2.25 } }, "3 m wall: one centred 1.5 m panel");
    expectSpans(render::backWallPanels({ { 0.5, 1.5 } }, 2.0), { { 0.4, 1.6 } }, "2 m wall: 0.4 m clear each side");
    expectSpans(render::backWallPanels({ { 0.2, 1.8 } }, 2.0), { { 0.2, 1.8 } }, "a wider slot stays");
    // Four slots: 0.7 m panels outside, the two middle slots joined.
    expectSpans(render::backWallPanels({ { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 } }, 7.0),
                { { 0.15, 0.85 }, { 2, 5 }, { 6.15, 6.85 } }, "four slots");
    // Five slots: the middle one widened by 0.45 of a gap (1 m) on each side.
    expectSpans(render::backWallPanels({ { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 9 } }, 9.0),
                { { 0.15, 0.85 }, { 2.15, 2.85 }, { 3.55, 5.45 }, { 6.15, 6.85 }, { 8.15, 8.85 } }, "five slots");
    // The view's rows: back wall reshaped, side walls as slotted.
    const auto back = render::backPanelRow(6.0);
    EXPECT_EQ(back.count, static_cast<int>(back.spans.size()));
    EXPECT_EQ(render::sidePanelRow(7.0).spans, model::panelSpans(7.0));
}

TEST(RoomPanelLayer, HeightAndShadow) {
    const struct { double room, bottom, top; } heights[] = { { 3.0, 0.45, 2.25 }, { 2.4, 0.45, 2.1 }, { 2.1, 0.45, 1.8 }, { 1.5, 0.3, 1.2 } };
    for (const auto& c : heights) {
        const auto ph = render::panelHeight(c.room);
        EXPECT_NEAR(ph.bottom, c.bottom, 1e-12) << c.room;
        EXPECT_NEAR(ph.top, c.top, 1e-12) << c.room;
    }
    const auto ph = render::panelHeight(3.0);
    EXPECT_NEAR(render::panelShadow(0.0, 1e9, 1.0, ph), 0.55, 1e-12);           // inside the shadow band
    EXPECT_NEAR(render::panelShadow(0.0, 0.0, 1.0, ph), 0.55 * 0.78, 1e-12);    // and touching the panel
    EXPECT_EQ(render::panelShadow(1e9, 1e9, 1.0, ph), 1.0);                     // no panel near
    EXPECT_EQ(render::panelShadow(0.0, 1e9, 2.5, ph), 1.0);                     // far above it
    EXPECT_GT(render::panelShadow(0.05, 1e9, 1.0, ph), 0.55);                   // softening outwards
}

TEST(RoomPanelLayer, TreatedWallsShowPanelsAndSkirting) {
    // Under neutral light: the fabric is darker than the dark wall around it, and the skirting
    // at the foot of the back wall is its colour lightened along its top edge.
    const RenderScene s(3, 1.0, true);
    const auto img = s.render();
    const auto& row = s.panels[0];
    ASSERT_GT(row.count, 0);
    const auto ph = render::panelHeight(s.dims.height);
    auto screen = [&](double along, double y) {
        const auto p = model::project(s.camera, { along - s.dims.width / 2, y, s.dims.depth });
        return img.at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const double mid = 0.5 * (row.spans[0].first + row.spans[0].second);
    const double gap = row.count > 1 ? 0.5 * (row.spans[0].second + row.spans[1].first) : 0.1;
    auto lum = [](std::uint32_t p) { return render::redOf(p) + render::greenOf(p) + render::blueOf(p); };
    EXPECT_LT(lum(screen(mid, 0.5 * (ph.bottom + ph.top))), lum(screen(gap, 0.5 * (ph.bottom + ph.top))));
    // Half-way down the skirting it is shaded to 0.875 of its colour (a pixel spans about 2.5 cm
    // of the back wall here, so within a step of that).
    const std::uint32_t sk = s.in.look->skirtingColour, foot = screen(mid, 0.05);
    EXPECT_NEAR(render::redOf(foot), render::redOf(sk) * 0.875, 2.0);
    EXPECT_NEAR(render::greenOf(foot), render::greenOf(sk) * 0.875, 2.0);
    EXPECT_NEAR(render::blueOf(foot), render::blueOf(sk) * 0.875, 2.0);
}

TEST(RoomPanelLayer, CrossFadeAtHalfIsTheRoundedMean) {
    const RenderScene now(3, 1.0, true);
    RenderScene before(3, 1.0, true), fading(3, 1.0, true);
    const auto oldBack = render::backPanelRow(now.dims.width, now.panels[0].count + 1);
    const auto oldSide = render::sidePanelRow(now.dims.depth, now.panels[1].count - 1);
    before.panels = { oldBack, oldSide };
    fading.panels[0].previous = &oldBack;
    fading.panels[1].previous = &oldSide;
    fading.in.fades = { 0.5, 0.5 };
    const auto a = now.render(), b = before.render(), c = fading.render();
    int differing = 0;
    for (std::size_t k = 0; k < a.argb.size(); ++k) {
        auto mean = [&](int shift) {
            const int o = static_cast<int>((b.argb[k] >> shift) & 255u), n = static_cast<int>((a.argb[k] >> shift) & 255u);
            return static_cast<std::uint32_t>(std::lround(o + (n - o) * 0.5)) << shift;
        };
        const std::uint32_t want = (a.argb[k] & 0xff000000u) | mean(16) | mean(8) | mean(0);
        ASSERT_EQ(c.argb[k], want) << k;
        differing += a.argb[k] != b.argb[k];
    }
    EXPECT_GT(differing, 1000);   // the layouts do differ
    // Settled (fade 1), the old layout is ignored.
    fading.in.fades = { 1.0, 1.0 };
    EXPECT_EQ(fading.render().argb, a.argb);
}

} // namespace
} // namespace render_test
