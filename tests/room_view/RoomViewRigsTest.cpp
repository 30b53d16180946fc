// The listener and source rigs on a real view: the listener's layout for each microphone
// arrangement, the depth order inside it, the screen records picking reads, the floor ring's
// keyboard light and the hover glow with and without reduced motion.

#include "RoomViewFixture.h"

#include "ListenerRig.h"

#include "qv/room_view/model/Picking.h"

#include <cmath>

using namespace room_view_test;
namespace model = qv::room::ui::model;
namespace rig = qv::room::ui::rig;

namespace
{
class RoomViewRigs : public RoomViewFixture
{
protected:
    model::Vec3 listenerAt() { return s().toView (s().frame.solved.listener); }
    rig::ListenerLayout layout() { return s().listenerLayout (listenerAt()); }

    static float brightnessAt (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getBrightness();
    }
};

TEST_F (RoomViewRigs, TheListenerHoldsOneMicrophonePerCapsuleOverATripod)
{
    const double r = s().rigScale;
    struct Case
    {
        const char* name;
        const char* mic;
        const char* outputs;
        std::vector<int> sides;
        bool coincident;
    };
    const Case cases[] = {
        { "spaced pair", "near", "stereo", { -1, 1 }, false },
        { "coincident pair", "coincident", "stereo", { -1, 1 }, true },
        { "one capsule", "near", "mono", { 1 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Params p = scene;
        p.mic = c.mic;
        p.outputs = c.outputs;
        edit (p);
        paint();
        const auto rigLayout = layout();
        ASSERT_EQ (rigLayout.mics.size(), c.sides.size());
        for (size_t i = 0; i < c.sides.size(); ++i)
            EXPECT_EQ (rigLayout.mics[i].side, c.sides[i]);

        const auto& mics = rigLayout.mics;
        double lowest = mics.front().front[1];
        for (const auto& m : mics)
            lowest = std::min (lowest, m.front[1]);
        EXPECT_NEAR (rigLayout.barY, lowest - 0.0357 * r, 1e-12);
        EXPECT_EQ (rigLayout.hasBar, mics.size() >= 2);
        // One microphone sits straight on the mast; a bar is 0.007 r thick under a pair.
        EXPECT_NEAR (rigLayout.mastTop, mics.size() >= 2 ? rigLayout.barY - 0.007 * r : rigLayout.barY, 1e-12);
        if (c.coincident)
        {
            EXPECT_NEAR (mics[1].front[1] - mics[0].front[1], 2.0 * (0.0105 * r + 0.0005), 1e-12);
            EXPECT_NEAR (mics[1].front[0], mics[0].front[0], 1e-9);
            EXPECT_NEAR (mics[1].front[2], mics[0].front[2], 1e-9);
        }
        // The stand under the rear points, its feet 0.34 m out.
        for (const auto& foot : rigLayout.feet)
            EXPECT_NEAR (std::hypot (foot[0] - rigLayout.cx, foot[2] - rigLayout.cz), 0.34, 1e-6);
        EXPECT_LE (rigLayout.legH, 0.3);
        EXPECT_GT (rigLayout.collarY, rigLayout.legH);
        EXPECT_LT (rigLayout.collarY, rigLayout.y2);
    }
}

TEST_F (RoomViewRigs, StandPiecesAndMicrophonesAreDrawnFarthestFirst)
{
    // Listener to one side, so the stand's legs and braces spread in depth.
    Params p = scene;
    p.listenerX = 0.1;
    edit (p);
    paint();
    const auto rigLayout = layout();
    ASSERT_EQ (rigLayout.stand.size(), 14u);
    for (size_t i = 1; i < rigLayout.stand.size(); ++i)
        EXPECT_GE (rigLayout.stand[i - 1].depth, rigLayout.stand[i].depth);
    ASSERT_EQ (rigLayout.drawOrder.size(), 2u);
    EXPECT_GE (rigLayout.mics[rigLayout.drawOrder[0]].depth, rigLayout.mics[rigLayout.drawOrder[1]].depth);
    // The back leg (straight into the room) behind the two front ones.
    EXPECT_GT (rigLayout.stand.front().depth, rigLayout.cz - s().camera.z);
}

TEST_F (RoomViewRigs, ScreenRecordsFollowTheRigsAsDrawn)
{
    Params p = scene;
    p.sourceWidth = 0.0;
    for (const double listenerX : { 0.3, 0.7 }) // a second paint after an edit must not keep stale records
    {
        SCOPED_TRACE (listenerX);
        p.listenerX = listenerX;
        edit (p);
        paint();
        const auto& solved = s().frame.solved;
        const auto head = listenerAt();
        const auto screen = [&] (const model::Vec3& v) { return s().screenOf (v); };
        EXPECT_EQ (s().listenerHead, screen (head));
        EXPECT_EQ (s().listenerBase, screen ({ head[0], 0.0, head[2] }));
        EXPECT_EQ (s().listenerZHandle, screen ({ head[0], head[1] + 0.42, head[2] }));
        const double depth = model::project (s().camera, head).depth;
        EXPECT_FLOAT_EQ (s().listenerRadius, std::max (0.18f * (float) (s().camera.focal / depth), 12.0f));

        const auto source = s().toView (solved.source);
        EXPECT_EQ (s().sourcePoint, screen (source));
        EXPECT_EQ (s().sourceZHandle, screen ({ source[0], source[1] + 0.42, source[2] }));

        ASSERT_EQ (s().hitItems.size(), 2u);
        for (const auto& hit : s().hitItems)
        {
            if (hit.kind == Kind::listener)
            {
                EXPECT_EQ (hit.centre, s().listenerHead);
                EXPECT_EQ (hit.radius, s().listenerRadius);
            }
            else
            {
                EXPECT_EQ (hit.kind, Kind::source);
                EXPECT_EQ (hit.centre, s().sourcePoint);
                const double sourceDepth = model::project (s().camera, source).depth;
                EXPECT_NEAR (hit.radius, 2.2 * std::max (0.11 * s().camera.focal / sourceDepth, 5.0), 1e-3);
            }
        }
    }
}

TEST_F (RoomViewRigs, AHeightHandleAboveTheOpeningIsDrawnWhole)
{
    // A tall listener right at the open front: its handle stands above the room's top edge.
    Params p = scene;
    p.listenerX = 0.0;
    p.listenerY = 0.99;
    p.listenerZ = 1.0;
    edit (p);
    const auto plain = paint();
    const float openingTop = (float) std::min (s().faces[model::kOpenFront][0].y, s().faces[model::kOpenFront][3].y);
    const auto handle = s().listenerZHandle;
    const juce::Point<float> above (handle.x - 4.0f, handle.y - 6.0f); // inside the handle's disc
    ASSERT_LT (above.y, openingTop - 1.0f);
    s().hovered = Kind::listener;
    view.setReducedMotion (true);
    const auto lit = paint();
    EXPECT_NE (lit.getPixelAt ((int) above.x, (int) above.y), plain.getPixelAt ((int) above.x, (int) above.y));
}

TEST_F (RoomViewRigs, TheFloorRingLightsFullyForTheFocusedKeyboardTarget)
{
    const auto plain = paint();
    const auto head = listenerAt();
    const auto ringPoint = s().screenOf ({ head[0] + 0.55, 0.0, head[2] }); // the ring's right end
    s().listenerRingLit = true;
    const auto lit = paint();
    EXPECT_GT (brightnessAt (lit, ringPoint), brightnessAt (plain, ringPoint) + 0.15f);
    s().listenerRingLit = false;
    EXPECT_EQ (brightnessAt (paint(), ringPoint), brightnessAt (plain, ringPoint));
}

TEST_F (RoomViewRigs, HoverGlowsTheMicrophonesAfterItsFadeOrAtOnceWithReducedMotion)
{
    const auto glowAt = [&] (const juce::Image& image)
    {
        bool all = true;
        for (const auto& mic : layout().mics)
        {
            const auto colour = image.getPixelAt (juce::roundToInt (s().screenOf (mic.front).x),
                                                  juce::roundToInt (s().screenOf (mic.front).y));
            const auto accent = qv::room::ui::paletteFor (view).accentLight;
            all = all && std::abs (colour.getHue() - accent.getHue()) < 0.05f && colour.getSaturation() > 0.2f;
        }
        return all;
    };
    paint();
    s().hovered = Kind::listener;
    EXPECT_FALSE (glowAt (paint())); // the fade has not started to move
    nowMs += 80.0;
    EXPECT_TRUE (glowAt (paint()));
    EXPECT_EQ (s().listenerGlow, 0.0f); // the glow lasts only while the listener is drawn

    s().hovered = Kind::none;
    view.setReducedMotion (true);
    EXPECT_FALSE (glowAt (paint()));
    s().hovered = Kind::listener;
    EXPECT_TRUE (glowAt (paint()));
}
} // namespace
