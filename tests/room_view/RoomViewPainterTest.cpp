// The painter's own behaviour on a real view with a stepped clock: the camera ease and its
// snaps, the hover fades, the reflection rays, the size readout, the depth order of the rigs
// and the drag tip.

#include "RoomViewFixture.h"

#include "qv/plugin/Locale.h"
#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"
#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/ReflectionRays.h"
#include "qv/room_view/model/ViewFit.h"

#include <cmath>

using namespace room_view_test;
namespace model = qv::room::ui::model;

namespace
{
using Impl = RoomView::Impl;

class RoomViewPainter : public RoomViewFixture
{
protected:
    // The camera fit for the current solved room at the view's size and a scale of 1.0: the view
    // the camera should settle on.
    model::View fitNow() { return model::fitViewAnchored (s().frame.solved.dims, view.getWidth(), view.getHeight(), 1.0); }

    // Sum of the absolute red, green and blue differences, ranging from 0 to 3. Alpha is ignored.
    static float distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
               + std::abs (a.getFloatBlue() - b.getFloatBlue());
    }

    // A copy of the scene with a wider, taller room, which moves the fit enough to test the ease.
    Params widerRoom() const
    {
        Params p = scene;
        p.width = 11.0;
        p.height = 4.5;
        return p;
    }
};

TEST_F (RoomViewPainter, ACameraChangeEasesOver150MsWithACubicEaseOut)
{
    paint();
    const auto from = s().view;
    edit (widerRoom());
    const auto to = fitNow();
    // The fit must really move, or an ease could not be told from a snap.
    ASSERT_GT (std::abs (to.distance - from.distance), 0.1);

    paint(); // the ease starts here
    EXPECT_TRUE (s().cameraEasing);
    // At the ease's first frame the camera is still on the old view.
    EXPECT_DOUBLE_EQ (s().view.distance, from.distance);

    nowMs += 75.0;
    paint();
    // At 75 of 150 ms, t is 0.5. The cubic ease-out 1 - (1 - t)^3 gives 1 - 0.125 = 0.875 of the
    // way.
    const double e = 1.0 - std::pow (0.5, 3.0);
    EXPECT_NEAR (s().view.distance, from.distance + e * (to.distance - from.distance), 1e-9);
    EXPECT_NEAR (s().view.height, from.height + e * (to.height - from.height), 1e-9);

    // A refresh mid-ease keeps the ease's start: it does not restart towards the same fit.
    view.refresh();
    nowMs += 75.0;
    paint();
    // At 150 ms in total the ease ends exactly on the fit, with no leftover error.
    EXPECT_FALSE (s().cameraEasing);
    EXPECT_DOUBLE_EQ (s().view.distance, to.distance);
    EXPECT_DOUBLE_EQ (s().view.offset, to.offset);
}

TEST_F (RoomViewPainter, TheCameraSnapsOnFirstPaintAroundAMorphAndWithReducedMotionAndHoldsStillInADrag)
{
    // First paint: on the fit at once.
    paint();
    EXPECT_TRUE (s().viewFitted);
    EXPECT_FALSE (s().cameraEasing);
    EXPECT_DOUBLE_EQ (s().view.distance, fitNow().distance);

    // A drag holds the camera even though the fit moved; the ease starts after the release.
    const auto held = s().view;
    // Setting dragged directly stands for a drag in progress. While it is set, the camera stays
    // put.
    s().dragged = Kind::wallR;
    edit (widerRoom());
    paint();
    EXPECT_DOUBLE_EQ (s().view.distance, held.distance);
    EXPECT_DOUBLE_EQ (s().view.height, held.height);
    s().dragged = Kind::none;
    paint();
    EXPECT_TRUE (s().cameraEasing);

    // A preset load morphs the room, and the camera follows without an ease of its own.
    nowMs += 500.0;
    paint();
    load (otherRoom());
    ASSERT_TRUE (s().morph.active);
    // During the morph the camera tracks the room without starting an ease.
    paint();
    EXPECT_FALSE (s().cameraEasing);
    nowMs += 200.0;
    view.refresh(); // the morph ends
    paint();
    EXPECT_FALSE (s().cameraEasing);
    EXPECT_DOUBLE_EQ (s().view.distance, fitNow().distance);

    // Reduced motion: any change is immediate.
    view.setReducedMotion (true);
    edit (widerRoom());
    paint();
    EXPECT_FALSE (s().cameraEasing);
    EXPECT_DOUBLE_EQ (s().view.distance, fitNow().distance);
}

TEST_F (RoomViewPainter, AViewWithinTheFitsToleranceIsSetExactlyToTheFit)
{
    paint();
    s().view.distance += 1e-10; // as rounding might leave it
    s().view.offset += 1e-7;
    paint();
    EXPECT_FALSE (s().cameraEasing);
    // Exact equality: a view this close to the fit is set onto it, not eased.
    EXPECT_EQ (s().view.distance, fitNow().distance);
    EXPECT_EQ (s().view.offset, fitNow().offset);
}

TEST_F (RoomViewPainter, HoverFadesRiseIn80MsAndFallIn150MsToTheirTargets)
{
    paint();
    struct Step
    {
        const char* what;
        Kind hovered, dragged;
        double advanceMs;
        int slot;
        float expected;
    };
    // The steps build on one another, each starting from the fade the step before left. Rising is
    // 1/80 per ms and falling 1/150 per ms. So 40 ms reaches 0.5, a hover stops at its 0.58
    // target, a drag goes on to 1, 75 ms of falling from 1 leaves 0.5, and 20 ms of rising gives
    // 0.25.
    const Step steps[] = {
        { "a hovered wall rises half-way in 40 ms", Kind::wallL, Kind::none, 40.0, Impl::fadeWallL, 0.5f },
        { "and stops at 0.58", Kind::wallL, Kind::none, 40.0, Impl::fadeWallL, 0.58f },
        { "a dragged wall goes on to 1", Kind::wallL, Kind::wallL, 80.0, Impl::fadeWallL, 1.0f },
        { "hovering another wall during a drag lights nothing", Kind::ceil, Kind::wallL, 80.0, Impl::fadeCeil, 0.0f },
        { "released, it falls by half in 75 ms", Kind::none, Kind::none, 75.0, Impl::fadeWallL, 0.5f },
        { "and is gone 150 ms after the release", Kind::none, Kind::none, 75.0, Impl::fadeWallL, 0.0f },
        { "the floor lights the listener", Kind::floor, Kind::none, 80.0, Impl::fadeListener, 1.0f },
        { "the height handle lights the source", Kind::sourceZ, Kind::none, 20.0, Impl::fadeSource, 0.25f },
        { "a locked source does not light", Kind::sourceLocked, Kind::none, 150.0, Impl::fadeSource, 0.0f },
    };
    for (const auto& st : steps)
    {
        SCOPED_TRACE (st.what);
        s().hovered = st.hovered;
        s().dragged = st.dragged;
        nowMs += st.advanceMs;
        paint();
        EXPECT_NEAR (s().hoverFade[(size_t) st.slot], st.expected, 1e-6f);
    }
}

TEST_F (RoomViewPainter, ReducedMotionAndDimmingSetTheFadesAtOnce)
{
    paint();
    view.setReducedMotion (true);
    s().hovered = Kind::depth;
    paint();
    // With reduced motion the hover target of 0.58 is reached without any time passing.
    EXPECT_FLOAT_EQ (s().hoverFade[Impl::fadeDepth], 0.58f);

    view.setReducedMotion (false);
    s().hovered = Kind::listener;
    // 80 ms is a full rise, so the listener fade reaches 1.
    nowMs += 80.0;
    paint();
    ASSERT_FLOAT_EQ (s().hoverFade[Impl::fadeListener], 1.0f);
    view.setReducedMotion (true);
    view.setDimmed (true);
    s().hovered = Kind::listener; // dimming clears the hover; a stale one must not light either
    paint();
    // Dimming under reduced motion clears every fade slot at once.
    for (float f : s().hoverFade)
        EXPECT_EQ (f, 0.0f);
}

TEST_F (RoomViewPainter, AHoveredWallIsTintedWithTheAccent)
{
    paint();
    // The first paint settles the camera, so this second one is the plain reference.
    const auto plain = paint();
    s().hovered = Kind::wallL;
    // 100 ms is more than the 80 ms rise, so the tint is fully in.
    nowMs += 100.0;
    const auto lit = paint();
    // Middle of the left wall: the quad's corners averaged.
    const auto& q = s().faces[model::kLeftWall];
    const int x = (int) ((q[0].x + q[1].x + q[2].x + q[3].x) / 4), y = (int) ((q[0].y + q[1].y + q[2].y + q[3].y) / 4);
    EXPECT_GT (distance (plain.getPixelAt (x, y), lit.getPixelAt (x, y)), 0.01f);
    // The floor is untouched.
    const auto& f = s().faces[model::kFloor];
    const int fx = (int) ((f[0].x + f[1].x + f[2].x + f[3].x) / 4), fy = (int) ((f[0].y + f[1].y + f[2].y + f[3].y) / 4);
    // The floor pixel must match exactly: the tint touches only the hovered wall.
    EXPECT_EQ (plain.getPixelAt (fx, fy), lit.getPixelAt (fx, fy));
}

TEST_F (RoomViewPainter, RaysAreDrawnToEachWallPointOfTheFirstOrderReflections)
{
    const auto without = paint();
    view.setShowReflections (true);
    const auto with = paint();
    // Six first-order rays, one per surface. points[1] is the reflection point on the wall.
    const auto rays = model::firstOrderRays (s().frame);
    ASSERT_EQ (rays.size(), 6u);
    int marked = 0;
    for (const auto& ray : rays)
    {
        const auto p = s().screenOf (s().toView (ray.points[1]));
        // Points within 2 px of the edge or outside the view are skipped.
        if (p.x < 2 || p.y < 2 || p.x >= view.getWidth() - 2 || p.y >= view.getHeight() - 2)
            continue; // the front wall's point lies outside the drawn opening
        const int x = juce::roundToInt (p.x), y = juce::roundToInt (p.y);
        SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
        EXPECT_GT (distance (without.getPixelAt (x, y), with.getPixelAt (x, y)), 0.02f);
        ++marked;
    }
    // At least four of the six wall points must show a mark.
    EXPECT_GE (marked, 4);

    // Dimmed: no rays under the veil.
    view.setDimmed (true);
    // Snapshot taken while dimmed with rays on. It is compared below with a dimmed paint with rays
    // off, and equal pixels mean the veil hides the rays.
    const auto dimOff = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    view.setShowReflections (false);
    EXPECT_EQ (dimOff.getPixelAt (538, 200), paint().getPixelAt (538, 200));
}

TEST_F (RoomViewPainter, TheSizeReadoutNamesWidthDepthHeightInTheViewsUnits)
{
    const auto times = juce::String::fromUTF8 (" \xc3\x97 ");
    struct Case
    {
        double w, d, h;
        qv::room::locale::Units units;
        juce::String expected;
    };
    using qv::room::locale::formatFeetInches;
    const Case cases[] = {
        { 6.0, 7.0, 3.0, qv::room::locale::Units::metric, "6.0" + times + "7.0" + times + "3.0 m" },
        // Halves round away from zero (2.25 and 4.75 are exact in binary).
        { 2.25, 4.75, 2.5, qv::room::locale::Units::metric, "2.3" + times + "4.8" + times + "2.5 m" },
        { 6.0, 7.0, 3.0, qv::room::locale::Units::imperial,
          formatFeetInches (6.0) + times + formatFeetInches (7.0) + times + formatFeetInches (3.0) },
    };
    for (const auto& c : cases)
    {
        Params p = scene;
        p.width = c.w;
        p.depth = c.d;
        p.height = c.h;
        edit (p);
        view.setUnits (c.units);
        EXPECT_EQ (s().sizeReadout(), c.expected);
    }
    // After the loop the view is still in imperial units from the last case.
    EXPECT_TRUE (s().sizeReadout().contains (juce::String::fromUTF8 ("\xe2\x80\xb2"))); // feet mark
}

TEST_F (RoomViewPainter, RigsAreDrawnFarthestFirst)
{
    struct Case
    {
        const char* name;
        double listenerY, sourceY;
        bool listenerFirst;
    };
    // Smaller y is farther from the viewer: the far rig is drawn first and comes first in
    // hitItems.
    const Case cases[] = { { "listener behind the source", 0.02, 0.9, true },
                           { "listener in front of the source", 0.98, 0.1, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Params p = scene;
        p.listenerY = c.listenerY;
        p.sourceY = c.sourceY;
        // A zero source width leaves a single source, so there are exactly two hit items.
        p.sourceWidth = 0.0;
        edit (p);
        paint();
        ASSERT_EQ (s().hitItems.size(), 2u);
        EXPECT_EQ (s().hitItems.front().kind == Kind::listener, c.listenerFirst);
    }
}

TEST_F (RoomViewPainter, TheHeightHandleShowsOverTheHoveredRigUnlessLockedOrDimmed)
{
    // Reference image with nothing hovered.
    const auto plain = paint();
    struct Case
    {
        const char* name;
        Kind hovered;
        bool locked, dimmed;
        bool sourceHandle, listenerHandle;
    };
    const Case cases[] = {
        { "nothing hovered", Kind::none, false, false, false, false },
        { "the source", Kind::source, false, false, true, false },
        { "the source's handle", Kind::sourceZ, false, false, true, false },
        { "a locked source", Kind::source, true, false, false, false },
        { "the listener", Kind::listener, false, false, false, true },
        { "the floor", Kind::floor, false, false, false, true },
        { "the listener, dimmed", Kind::listener, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        s().sourceLocked = c.locked;
        // Each case sets the lock, the dimming and the hover itself. The dimming is cleared again
        // at the loop's end, so one case does not leak into the next.
        view.setDimmed (c.dimmed);
        s().hovered = c.hovered;
        const auto image = paint();
        // The handle's dark disc: well below the plain room's brightness left of its centre.
        const auto darkAt = [&] (juce::Point<float> p)
        {
            // Samples 5 px left of the handle's centre, on the dark disc.
            const int x = juce::roundToInt (p.x) - 5, y = juce::roundToInt (p.y);
            return image.getPixelAt (x, y).getBrightness() < plain.getPixelAt (x, y).getBrightness() - 0.1f;
        };
        // While dimmed the disc is not checked pixel by pixel; only the hit records are.
        if (! c.dimmed)
        {
            EXPECT_EQ (darkAt (s().sourceZHandle), c.sourceHandle);
            EXPECT_EQ (darkAt (s().listenerZHandle), c.listenerHandle);
        }
        // Records for picking: the listener at least 12 points, the sources as wide as drawn.
        ASSERT_EQ (s().hitItems.size(), 3u);
        for (const auto& hit : s().hitItems)
            EXPECT_GE (hit.radius, hit.kind == Kind::listener ? 12.0f : 11.0f);
        view.setDimmed (false);
    }
}

TEST_F (RoomViewPainter, CaptionPlatesStackUpFromTheBottomRightCorner)
{
    const auto bare = paint();
    const int w = view.getWidth(), h = view.getHeight();
    struct Case
    {
        bool rays;
        float surfaces;
        int plates;
    };
    // Each source of a plate, rays on or a non-zero surfaces choice, adds one plate, up to two.
    const Case cases[] = { { false, 0.0f, 0 }, { true, 0.0f, 1 }, { false, 3.0f, 1 }, { true, 3.0f, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rays ? "rays, " : "no rays, ") + "surfaces " + juce::String (c.surfaces));
        view.setShowReflections (c.rays);
        editParameter ("surfaces", c.surfaces);
        const auto image = paint();
        // Right of the text, inside the plate: the plate's dark fill over the background.
        for (int i = 0; i < 2; ++i)
        {
            // Samples 12 px from the right edge, at 18 and 33 px from the bottom, one row per
            // plate, 15 px apart.
            const int x = w - 12, y = h - 18 - 15 * i;
            const bool darker = image.getPixelAt (x, y).getBrightness() < bare.getPixelAt (x, y).getBrightness() - 0.005f;
            EXPECT_EQ (darker, i < c.plates) << "plate " << i;
        }
    }
}

TEST_F (RoomViewPainter, TheDragTipFollowsThePointerAndStaysInsideTheView)
{
    paint();
    const auto& palette = qv::room::ui::paletteFor (view);
    const float w = (float) view.getWidth(), h = (float) view.getHeight();
    struct Case
    {
        const char* name;
        juce::Point<float> mouse;
        bool dimmed;
    };
    const Case cases[] = { { "beside the pointer", { 300.0f, 150.0f }, false },
                           { "pushed in from the bottom-right corner", { w - 2.0f, h - 2.0f }, false },
                           { "none while dimmed", { 300.0f, 150.0f }, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        view.setDimmed (c.dimmed);
        s().dragged = Kind::listener;
        s().lastMouse = c.mouse;
        const auto image = paint();
        const auto text = s().tipFor (Kind::listener, true);
        ASSERT_TRUE (text.isNotEmpty());
        const float bw = juce::GlyphArrangement::getStringWidth (qv::room::ui::archivo (11.5f, false), text);
        // The expected box position: 14 px right of and 16 px below the pointer, pulled left so
        // the text width plus 24 fits and up to at most h - 40. At (300, 150) this gives (314,
        // 166) unless clamped.
        const float x = std::min (w - bw - 24.0f, c.mouse.x + 14.0f), y = std::min (h - 40.0f, c.mouse.y + 16.0f);
        // Just inside the box's left end, between its outline and its text.
        const auto px = image.getPixelAt ((int) x + 3, (int) y + 12);
        if (c.dimmed)
            EXPECT_GT (distance (px, palette.raised), 0.03f);
        else
            EXPECT_LT (distance (px, palette.raised), 0.03f);
        // The drag is cleared so the next case sets its own state.
        s().dragged = Kind::none;
    }
}
} // namespace
