// When the room view solves its scene again, and when a room change is animated.

#include "RoomViewFixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace room_view_test;

namespace
{
class RoomViewScene : public RoomViewFixture
{
};

TEST_F (RoomViewScene, SolvesAgainOnAChangeOfAnyOfTheEighteenSceneFieldsAndOnlyThen)
{
    struct Case
    {
        const char* field;
        std::function<void (Params&)> change;
    };
    // The smallest step a double can take: the comparison is exact, not within a tolerance.
    const auto nudge = [] (double& v) { v = std::nextafter (v, 1e9); };
    const Case cases[] = {
        { "width", [&] (Params& p) { nudge (p.width); } },
        { "depth", [&] (Params& p) { nudge (p.depth); } },
        { "height", [&] (Params& p) { nudge (p.height); } },
        { "decay", [&] (Params& p) { nudge (p.decay); } },
        { "diffusion", [&] (Params& p) { nudge (p.diffusion); } },
        { "predelayMs", [&] (Params& p) { nudge (p.predelayMs); } },
        { "sourceX", [&] (Params& p) { nudge (p.sourceX); } },
        { "sourceY", [&] (Params& p) { nudge (p.sourceY); } },
        { "sourceZ", [&] (Params& p) { nudge (p.sourceZ); } },
        { "sourceWidth", [&] (Params& p) { nudge (p.sourceWidth); } },
        { "listenerX", [&] (Params& p) { nudge (p.listenerX); } },
        { "listenerY", [&] (Params& p) { nudge (p.listenerY); } },
        { "listenerZ", [&] (Params& p) { nudge (p.listenerZ); } },
        { "surface", [] (Params& p) { p.surface = "treated"; } },
        { "mic", [] (Params& p) { p.mic = "coincident"; } },
        { "law", [] (Params& p) { p.law = "physical"; } },
        { "inputs", [] (Params& p) { p.inputs = "mono"; } },
        { "outputs", [] (Params& p) { p.outputs = "mono"; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        Params p = scene;
        c.change (p);
        ASSERT_FALSE (p == scene);
        const int before = s().solves;
        edit (p);
        EXPECT_EQ (s().solves, before + 1);
        EXPECT_TRUE (view.frame().params == p);
        // Ticks without a change solve nothing.
        view.refresh();
        view.refresh();
        EXPECT_EQ (s().solves, before + 1);
    }

    // A field that is not a number never equals itself: every tick solves.
    Params p = scene;
    p.predelayMs = std::numeric_limits<double>::quiet_NaN();
    const int before = s().solves;
    edit (p);
    view.refresh();
    EXPECT_EQ (s().solves, before + 2);
}

TEST_F (RoomViewScene, FollowsTheProcessorsParametersThroughTheBridge)
{
    s().sceneSource = nullptr;
    paint();
    editParameter ("room_width_m", 9.0f);
    editParameter ("listener_height_m", 1.0f);
    view.refresh();
    EXPECT_DOUBLE_EQ (view.frame().solved.dims.width, 9.0);
    EXPECT_NEAR (view.frame().solved.listener[2], 1.0, 1e-4); // through the normalised position
    EXPECT_TRUE (view.frame().params == bridge.sceneParams());
    EXPECT_FALSE (s().morph.active); // an edit, not a load

    // A preset load through the bridge moves its counter: the change is animated.
    bridge.loadPreset (1);
    view.refresh();
    EXPECT_TRUE (s().morph.active);
    EXPECT_TRUE (view.frame().params == bridge.sceneParams());
}

TEST_F (RoomViewScene, AnimatesOnlyARoomChangeThatCameWithALoad)
{
    struct Case
    {
        const char* name;
        std::function<void (ViewRig&)> before; // what happens before the change
        bool countMoves;
        bool morphs;
    };
    const Case cases[] = {
        { "a load after the first paint", [] (ViewRig& t) { t.paint(); }, true, true },
        { "a plain edit", [] (ViewRig& t) { t.paint(); }, false, false },
        { "a load before the first paint", [] (ViewRig&) {}, true, false },
        { "a load after a resize, before the paint",
          [] (ViewRig& t)
          {
              t.paint();
              t.view.setSize (900, 400);
          },
          true, false },
        { "a load with reduced motion",
          [] (ViewRig& t)
          {
              t.paint();
              t.view.setReducedMotion (true);
          },
          true, false },
        { "a load during a drag",
          [] (ViewRig& t)
          {
              t.paint();
              t.s().dragged = Kind::wallR;
          },
          true, false },
        // The load changed nothing; its count is taken then, so the edit that follows is plain.
        { "an edit after a load that changed nothing",
          [] (ViewRig& t)
          {
              t.paint();
              t.load (t.scene);
          },
          false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewRig t;
        c.before (t);
        const auto from = t.scene;
        if (c.countMoves)
            t.load (otherRoom());
        else
            t.edit (otherRoom());
        EXPECT_EQ (t.s().morph.active, c.morphs);
        // Whether animated or not, the view's scene (the Decay knob's) is the new one at once.
        EXPECT_TRUE (t.view.frame().params == otherRoom());
        if (c.morphs)
        {
            EXPECT_TRUE (t.s().morph.from == from);
            EXPECT_TRUE (t.s().morph.to == otherRoom());
            EXPECT_DOUBLE_EQ (t.s().morphFrame.solved.dims.width, from.width); // at its start
        }
    }
}

// The eased interpolation 1 - (1 - t)^3 of the sizes and positions; everything else is the
// destination's from the start.
TEST_F (RoomViewScene, MorphEasesSizesAndPositionsFor150MsThenEndsOnce)
{
    paint();
    const Params a = scene;
    const Params b = otherRoom();
    load (b);
    ASSERT_TRUE (s().morph.active);

    const auto ease = [] (double t) { return 1.0 - std::pow (1.0 - t, 3.0); };
    for (const double at : { 0.0, 30.0, 75.0, 120.0 })
    {
        SCOPED_TRACE (at);
        nowMs = s().morph.startMs + at;
        const double e = ease (at / 150.0);
        const Params m = s().morphNow();
        for (auto f : { &Params::width, &Params::depth, &Params::height, &Params::sourceX, &Params::sourceY,
                        &Params::sourceZ, &Params::sourceWidth, &Params::listenerX, &Params::listenerY,
                        &Params::listenerZ })
            EXPECT_NEAR (m.*f, a.*f + e * (b.*f - a.*f), 1e-12);
        EXPECT_EQ (m.decay, b.decay);
        EXPECT_EQ (m.diffusion, b.diffusion);
        EXPECT_EQ (m.predelayMs, b.predelayMs);
        EXPECT_EQ (m.surface, b.surface);
        EXPECT_EQ (m.mic, b.mic);
        EXPECT_EQ (m.law, b.law);

        // Each tick solves the interpolated scene.
        view.refresh();
        EXPECT_TRUE (s().morphFrame.params == m);
        EXPECT_TRUE (s().morph.active);
        EXPECT_FALSE (s().morphEnded);
    }

    nowMs = s().morph.startMs + 150.0;
    const int solves = s().solves;
    view.refresh();
    EXPECT_FALSE (s().morph.active);
    EXPECT_TRUE (s().morphEnded);
    EXPECT_EQ (s().solves, solves); // the end solves nothing: frame already holds the scene
    EXPECT_TRUE (view.frame().params == b);
}

TEST_F (RoomViewScene, ASecondLoad100MsIntoAMorphRestartsFromTheMorphedScene)
{
    paint();
    const Params a = scene;
    const Params b = otherRoom();
    load (b);
    const double firstStart = s().morph.startMs;

    nowMs = firstStart + 100.0;
    const double e100 = 1.0 - std::pow (1.0 - 100.0 / 150.0, 3.0); // 0.963
    Params c = a;
    c.width = 4.0;
    c.listenerX = 0.1;
    load (c);

    ASSERT_TRUE (s().morph.active);
    EXPECT_EQ (s().morph.startMs, firstStart + 100.0);
    EXPECT_NEAR (s().morph.from.width, a.width + e100 * (b.width - a.width), 1e-12);
    EXPECT_NEAR (s().morph.from.depth, a.depth + e100 * (b.depth - a.depth), 1e-12);
    EXPECT_NEAR (s().morph.from.listenerX, a.listenerX + e100 * (b.listenerX - a.listenerX), 1e-12);
    EXPECT_TRUE (s().morph.to == c);
    // The drawing does not jump back: the new morph's first scene is where the old one was.
    EXPECT_NEAR (s().morphFrame.solved.dims.width, a.width + e100 * (b.width - a.width), 1e-9);

    // A new 150 ms from the second load: half-way it is between the morphed scene and c.
    nowMs = firstStart + 175.0;
    const double e75 = 1.0 - std::pow (0.5, 3.0);
    const double from = s().morph.from.width;
    EXPECT_NEAR (s().morphNow().width, from + e75 * (c.width - from), 1e-12);
    nowMs = firstStart + 249.0;
    view.refresh();
    EXPECT_TRUE (s().morph.active);
    nowMs = firstStart + 250.0;
    view.refresh();
    EXPECT_FALSE (s().morph.active);
}

TEST_F (RoomViewScene, APlainEditDuringAMorphEndsItAtOnce)
{
    paint();
    load (otherRoom());
    nowMs += 50.0;
    view.refresh();
    ASSERT_TRUE (s().morph.active);
    Params p = otherRoom();
    p.height = 4.0;
    edit (p);
    EXPECT_FALSE (s().morph.active);
    EXPECT_DOUBLE_EQ (view.frame().solved.dims.height, 4.0);
    // Ended by the edit, not run out: the camera's one-time snap is not asked for.
    EXPECT_FALSE (s().morphEnded);
}

TEST_F (RoomViewScene, ThePaintDuringAMorphDrawsTheInterpolatedRoomAndLeavesTheSceneAsItWas)
{
    paint();
    const auto backWallWidth = [this]
    {
        const auto& q = s().faces[qv::room::ui::model::kFarWall];
        return q[1].x - q[0].x;
    };
    const double before = backWallWidth();
    load (otherRoom());
    nowMs += 150.0;
    view.refresh(); // ends the morph
    paint();
    const double after = backWallWidth();
    ASSERT_NE (before, after);

    load (Params {});
    nowMs += 60.0;
    view.refresh();
    ASSERT_TRUE (s().morph.active);
    paint();
    const double during = backWallWidth();
    EXPECT_GT (during, std::min (before, after));
    EXPECT_LT (during, std::max (before, after));
    // Swapped back after the paint: the scene is the destination, the morph's is interpolated.
    EXPECT_TRUE (view.frame().params == Params {});
    EXPECT_FALSE (s().morphFrame.params == Params {});
    EXPECT_FALSE (s().paintingMorph);
}
} // namespace
