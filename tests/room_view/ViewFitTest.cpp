#include "qv/room_view/model/ViewFit.h"

#include "qv/design/a1/SceneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

// The room view's place in the editor.
constexpr double kW = 1076.0;
constexpr double kH = 452.0;
constexpr double kRel = 1e-12;   // pow and repeated multiplication may differ in the last bit

a1::Dims room(double w, double d, double h) {
    a1::Params p;
    p.width = w;
    p.depth = d;
    p.height = h;
    return a1::dims(p);
}

double step(int k) {
    double d = 1.2;
    for (int i = 0; i < k; ++i) d *= 1.08;
    return d;
}

void expectRel(double actual, double expected) { EXPECT_NEAR(actual, expected, std::abs(expected) * kRel); }

// The open front frame on the screen: its top, bottom, left and right edges.
struct Frame {
    double top, bottom, left, right;
};

Frame frontOnScreen(const View& v, const a1::Dims& dims, double width, double scale) {
    const Camera c = cameraFor(v, width, 0.0, scale);
    const Projected lowLeft = project(c, {-0.5 * dims.width, 0.0, 0.0});
    const Projected highRight = project(c, {0.5 * dims.width, dims.height, 0.0});
    return {highRight.y, lowLeft.y, lowLeft.x, highRight.x};
}

TEST(RoomViewFit, AnchoredFitStandsTheFloorOnTheBottomMargin) {
    const a1::Dims dims = room(6.0, 7.0, 3.0);
    const View v = fitViewAnchored(dims, kW, kH, 1.0);

    // The frame (3 m tall) is 375.37 points tall at the 19th distance, more than the 352 the
    // margins leave; the 20th (k = 19) is the first that fits.
    const double tallAt18 = 3.0 * 600.0 / step(18);
    EXPECT_NEAR(tallAt18, 375.37, 0.005);
    expectRel(v.distance, step(19));
    // A view just tall enough for it takes the 19th distance.
    expectRel(fitViewAnchored(dims, kW, 100.0 + tallAt18 + 1e-9, 1.0).distance, step(18));
    expectRel(fitViewAnchored(dims, kW, 100.0 + tallAt18 - 1e-9, 1.0).distance, step(19));
    EXPECT_NEAR(v.height, 2.1, 1e-15);

    const Frame f = frontOnScreen(v, dims, kW, 1.0);
    EXPECT_NEAR(f.bottom, 402.0, 1e-9);
    EXPECT_LE(f.bottom - f.top, 352.0);
    EXPECT_NEAR(v.offset, 402.0 - 0.7 * 3.0 * 600.0 / step(19), 1e-9);
}

TEST(RoomViewFit, AnchoredFitIgnoresTheWidth) {
    // A 20 m front is far wider than the view at that distance; only the height counts.
    const View wide = fitViewAnchored(room(20.0, 7.0, 3.0), kW, kH, 1.0);
    const View narrow = fitViewAnchored(room(6.0, 7.0, 3.0), kW, kH, 1.0);
    EXPECT_EQ(wide.distance, narrow.distance);
    EXPECT_EQ(wide.offset, narrow.offset);
    EXPECT_GT(frontOnScreen(wide, room(20.0, 7.0, 3.0), kW, 1.0).right, kW);
}

TEST(RoomViewFit, FitCentresTheFrontBetweenTheMargins) {
    struct Case {
        const char* name;
        a1::Dims dims;
        int firstFitting;   // step index
    };
    const Case cases[] = {
        {"height decides", room(6.0, 7.0, 3.0), 19},
        {"width decides", room(20.0, 7.0, 3.0), 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const View v = fitView(k.dims, kW, kH, 1.0);
        expectRel(v.distance, step(k.firstFitting));
        EXPECT_NEAR(v.height, 0.7 * k.dims.height, 1e-15);

        const Frame f = frontOnScreen(v, k.dims, kW, 1.0);
        EXPECT_LE(f.right - f.left, kW - 60.0);
        EXPECT_LE(f.bottom - f.top, kH - 100.0);
        EXPECT_NEAR(f.top - 50.0, (kH - 50.0) - f.bottom, 1e-9);
        EXPECT_NEAR(f.left, kW - f.right, 1e-9);

        // One step nearer, the frame would not fit.
        const View nearer{step(k.firstFitting - 1), v.height, v.offset};
        const Frame g = frontOnScreen(nearer, k.dims, kW, 1.0);
        EXPECT_TRUE(g.right - g.left > kW - 60.0 || g.bottom - g.top > kH - 100.0);
    }
}

TEST(RoomViewFit, FitsAreTheSameAtEveryScale) {
    for (const a1::Dims& dims : {room(6.0, 7.0, 3.0), room(20.0, 25.0, 10.0), room(2.0, 2.0, 2.1)}) {
        for (const double scale : {0.75, 2.0}) {
            SCOPED_TRACE(dims.width);
            SCOPED_TRACE(scale);
            const View one = fitView(dims, kW, kH, 1.0);
            const View scaled = fitView(dims, kW * scale, kH * scale, scale);
            expectRel(scaled.distance, one.distance);
            expectRel(scaled.offset, one.offset);
            const View anchored = fitViewAnchored(dims, kW, kH, 1.0);
            const View anchoredScaled = fitViewAnchored(dims, kW * scale, kH * scale, scale);
            expectRel(anchoredScaled.distance, anchored.distance);
            expectRel(anchoredScaled.offset, anchored.offset);
        }
    }
}

TEST(RoomViewFit, WithoutAFittingDistanceTheFarthestOneShowsTheTopOnTheMargin) {
    struct Case {
        const char* name;
        a1::Dims dims;
        double width, height;
    };
    const Case cases[] = {
        {"view narrower than its margins", room(6.0, 7.0, 3.0), 50.0, kH},
        {"room too large at every distance", room(1000.0, 1000.0, 1000.0), kW, kH},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const View v = fitView(k.dims, k.width, k.height, 1.0);
        expectRel(v.distance, 112.50784851913039);
        EXPECT_NEAR(v.height, 0.7 * k.dims.height, 1e-12 * k.dims.height);
        EXPECT_NEAR(frontOnScreen(v, k.dims, k.width, 1.0).top, 50.0, 1e-9);
    }

    // The anchored fit falls back to the same view when no height fits.
    const a1::Dims dims = room(6.0, 7.0, 3.0);
    const View fallback = fitViewAnchored(dims, kW, 90.0, 1.0);
    const View plain = fitView(dims, kW, 90.0, 1.0);
    EXPECT_EQ(fallback.distance, plain.distance);
    EXPECT_EQ(fallback.height, plain.height);
    EXPECT_EQ(fallback.offset, plain.offset);
    expectRel(fallback.distance, 112.50784851913039);
}

} // namespace
} // namespace qv::room::ui::model
