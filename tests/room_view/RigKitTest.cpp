// The rig drawing kit on a real view's camera: lighting values, the cylinder's silhouette and
// shading rules, the hull, the procedural images, floor shadows and rounded cable routes.

#include "RoomViewFixture.h"

#include "RigKit.h"

#include <cmath>

using namespace room_view_test;
namespace model = qv::room::ui::model;
namespace rig = qv::room::ui::rig;

namespace
{
using rig::operator-;
using rig::operator+;
using rig::operator*;

class RigKit : public RoomViewFixture
{
protected:
    void SetUp() override { paint(); } // fits the camera the kit projects through

    model::Vec3 eye() { return { s().camera.x, s().camera.y, s().camera.z }; }

    static void expectColour (juce::Colour c, float r, float g, float b)
    {
        EXPECT_NEAR (c.getFloatRed(), r, 0.5 / 255.0 + 1e-6);
        EXPECT_NEAR (c.getFloatGreen(), g, 0.5 / 255.0 + 1e-6);
        EXPECT_NEAR (c.getFloatBlue(), b, 0.5 / 255.0 + 1e-6);
        EXPECT_EQ (c.getAlpha(), 255);
    }

    static int vertices (const juce::Path& path)
    {
        int n = 0;
        for (juce::Path::Iterator it (path); it.next();)
            n += it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo;
        return n;
    }
};

TEST_F (RigKit, TheKeyLightAndFinishesGiveTheStatedColours)
{
    const auto& l = rig::toLight();
    EXPECT_NEAR (l[0], -0.4969039949999532, 1e-15);
    EXPECT_NEAR (l[1], 0.7950463919999251, 1e-15);
    EXPECT_NEAR (l[2], -0.34783279649996723, 1e-15);

    struct Case
    {
        const char* name;
        const qv::room::ui::Finish& finish;
        model::Vec3 normal, toViewer;
        float r, g, b;
    };
    const Case cases[] = {
        // Facing the light and the eye: ambient + diffuse, both lobes at full.
        { "rubber, lit head-on", rig::kRubber, l, l, 0.114f, 0.1122f, 0.1128f },
        // Facing the floor: no key, no highlight, only the warm bounce (0.1) on the ambient.
        { "rubber, facing down", rig::kRubber, { 0, -1, 0 }, { 0, 1, 0 }, 0.0315f, 0.0288f, 0.028128f },
        { "satin grey clips to white", rig::kSatinGrey, l, l, 1.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectColour (rig::lit (c.finish, c.normal, c.toViewer), c.r, c.g, c.b);
    }

    // The listener's glow leans every finish towards white; without it the colour is plain.
    const auto plain = rig::lit (rig::kNickel, { 0, 0, -1 }, { 0, 0, -1 });
    s().listenerGlow = 0.0f;
    EXPECT_EQ (s().litRig (rig::kNickel, { 0, 0, -1 }, { 0, 0, -1 }), plain);
    s().listenerGlow = 0.5f;
    EXPECT_EQ (s().litRig (rig::kNickel, { 0, 0, -1 }, { 0, 0, -1 }), plain.interpolatedWith (juce::Colours::white, 0.5f));
    s().listenerGlow = 0.0f;
}

TEST_F (RigKit, ACylinderIsShadedAcrossItsSilhouetteOrFlatWhenTooNarrow)
{
    const double y = s().camera.y - 0.8; // below the eye: the top end faces it
    // Upright, seen from the front: the gradient runs across the screen, left to right.
    const auto upright = s().solidShading ({ 0.5, y, 3.0 }, { 0.5, y + 0.4, 3.0 }, 0.05, rig::kSatinGrey, 3);
    ASSERT_TRUE (upright.visible);
    ASSERT_GE (upright.stops.size(), 2u);
    EXPECT_NEAR (upright.from.y, upright.to.y, 1e-3);
    EXPECT_FLOAT_EQ (upright.stops.front().first, 0.0f);
    EXPECT_FLOAT_EQ (upright.stops.back().first, 1.0f);
    EXPECT_TRUE (std::is_sorted (upright.stops.begin(), upright.stops.end(),
                                 [] (const auto& a, const auto& b) { return a.first < b.first; }));
    // Only the top cap faces the eye; the bottom one is not drawn.
    ASSERT_EQ (upright.caps.size(), 1u);
    EXPECT_EQ (upright.caps.front().colour, s().litRig (rig::kSatinGrey, { 0, 1, 0 }, rig::normalize (eye() - model::Vec3 { 0.5, y + 0.4, 3.0 })));
    EXPECT_EQ (vertices (upright.caps.front().outline), rig::kRingPoints);

    // End-on (the screen axis shorter than 0.01 point): shaded across screen x.
    const auto endOn = s().solidShading ({ 1.0, 1.0, 3.0 }, { 1.0, 1.0, 3.0001 }, 0.1, rig::kNickel, 0);
    ASSERT_TRUE (endOn.visible);
    ASSERT_GE (endOn.stops.size(), 2u);
    EXPECT_FLOAT_EQ (endOn.from.y, endOn.to.y);
    EXPECT_LT (endOn.from.x, endOn.to.x);

    // A hair-thin cylinder: the samples span 0.05 point or less, so one flat colour.
    const model::Vec3 a { 0.0, 0.5, 3.0 }, b { 0.0, 1.5, 3.0 };
    const auto thin = s().solidShading (a, b, 1e-5, rig::kBand, 0);
    ASSERT_TRUE (thin.visible);
    EXPECT_TRUE (thin.stops.empty());
    const auto c = rig::normalize (eye() - (a + b) * 0.5);
    EXPECT_EQ (thin.flat, s().litRig (rig::kBand, c, c));

    // Under 0.3 point both ways: nothing at all.
    EXPECT_FALSE (s().solidShading ({ 0.0, 1.0, 5.0 }, { 0.0, 1.0001, 5.0 }, 1e-4, rig::kBand, 3).visible);
}

TEST_F (RigKit, TheHullKeepsOnlyCornerPoints)
{
    const auto hull = rig::hullPath ({ { 0, 0 }, { 10, 0 }, { 5, 0 }, { 10, 10 }, { 4, 6 }, { 0, 10 }, { 10, 5 } });
    EXPECT_EQ (vertices (hull), 4); // the centre and the two edge midpoints are dropped
    EXPECT_EQ (hull.getBounds(), juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_TRUE (rig::hullPath ({ { 0, 0 }, { 1, 1 } }).isEmpty());
}

TEST_F (RigKit, TheProceduralImagesHoldTheirStatedPixels)
{
    const auto& disc = rig::softDisc();
    ASSERT_EQ (disc.getWidth(), 96);
    ASSERT_EQ (disc.getHeight(), 96);
    EXPECT_EQ (disc.getPixelAt (0, 0).getAlpha(), 0);        // outside the unit circle
    EXPECT_NEAR (disc.getPixelAt (47, 47).getAlpha(), 248, 1); // t = 0.985: nearly opaque
    EXPECT_NEAR (disc.getPixelAt (47, 71).getAlpha(), 70, 1);  // half way out: t^1.6 (0.6 + 0.4 t) = 0.274
    EXPECT_EQ (disc.getPixelAt (47, 71).getRed(), 0);

    const auto& mesh = rig::meshTile();
    ASSERT_EQ (mesh.getWidth(), 4);
    EXPECT_EQ (mesh.getPixelAt (2, 2), juce::Colours::black.withAlpha (0.42f));
    EXPECT_EQ (mesh.getPixelAt (3, 2).getAlpha(), juce::Colours::white.withAlpha (0.06f).getAlpha());
    EXPECT_GT (mesh.getPixelAt (3, 2).getRed(), 200);
}

TEST_F (RigKit, FloorShadowsStayVisibleOrAreSkipped)
{
    // Far back, where the floor is seen nearly edge-on: at least 2 points high.
    const double far = s().frame.solved.dims.depth - 0.2;
    const auto flat = s().shadowBounds (0.0, far, 0.04);
    ASSERT_TRUE (flat.has_value());
    EXPECT_FLOAT_EQ (flat->getHeight(), 2.0f);
    EXPECT_GE (flat->getWidth(), 1.0f);
    // Narrower than a point: not drawn, and the image stays empty.
    EXPECT_FALSE (s().shadowBounds (0.0, 2.0, 0.0005).has_value());
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g (image);
        s().shadow (g, 0.0, 2.0, 0.0005, 1.0f);
    }
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (pixels.getPixelColour (x, y).getAlpha(), 0);
}

TEST_F (RigKit, ARoundedRouteReplacesEachInnerCornerWithACurve)
{
    const auto route = rig::roundedRoute ({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, 0.2);
    ASSERT_EQ (route.size(), 9u); // start, the curve's start and six samples, end
    EXPECT_EQ (route.front(), (model::Vec3 { 0, 0, 0 }));
    EXPECT_EQ (route.back(), (model::Vec3 { 1, 1, 0 }));
    EXPECT_NEAR (route[1][0], 0.8, 1e-12);
    EXPECT_NEAR (route[4][0], 0.94125, 1e-12); // the curve's middle
    EXPECT_NEAR (route[4][1], 0.05875, 1e-12);
    EXPECT_NEAR (route[7][1], 0.2, 1e-12);
    EXPECT_NEAR (route[7][0], 1.0, 1e-12);

    // A short leg limits the radius to half its length.
    const auto tight = rig::roundedRoute ({ { 0, 0, 0 }, { 0.1, 0, 0 }, { 0.1, 1, 0 } }, 0.2);
    EXPECT_NEAR (tight[1][0], 0.05, 1e-12);
    // A straight run has no corner to round.
    EXPECT_EQ (rig::roundedRoute ({ { 0, 0, 0 }, { 1, 0, 0 } }, 0.2).size(), 2u);
}
} // namespace
