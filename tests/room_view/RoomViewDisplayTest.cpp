// What the room view shows: the room on its camera fit, the listener and the sources where the
// scene puts them, the bypassed and the first-use states, and the tooltips.

#include "RoomViewFixture.h"

#include "qv/room_view/model/Camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace room_view_test;
namespace model = qv::room::ui::model;

namespace
{
class RoomViewDisplay : public RoomViewFixture
{
protected:
    // The brightest pixel within r points of p, as it shows over a black ground.
    static float brightestNear (const juce::Image& image, juce::Point<float> p, int r)
    {
        float best = 0.0f;
        for (int y = (int) p.y - r; y <= (int) p.y + r; ++y)
            for (int x = (int) p.x - r; x <= (int) p.x + r; ++x)
                best = std::max (best, juce::Colours::black.overlaidWith (image.getPixelAt (x, y)).getBrightness());
        return best;
    }
};

TEST_F (RoomViewDisplay, TheDefaultRoomStandsOnTheAnchoredFitWithItsFloorEdge50PointsAboveTheBottom)
{
    const auto image = paint();
    EXPECT_TRUE (s().viewFitted);
    // 6 x 7 x 3 m in 1076 x 452: the eighteenth distance is too near, the nineteenth fits.
    EXPECT_NEAR (s().view.distance, 1.2 * std::pow (1.08, 19), 1e-12);
    EXPECT_DOUBLE_EQ (s().view.height, 2.1);
    const auto& floor = s().faces[model::kFloor];
    EXPECT_NEAR (floor[0].y, 402.0, 1e-9);
    EXPECT_NEAR (floor[1].y, 402.0, 1e-9);
    EXPECT_NEAR (0.5 * (floor[0].x + floor[1].x), 538.0, 1e-9);

    // The room ends there: its floor above the edge, the view's background below it.
    const float background = image.getPixelAt (538, 430).getBrightness();
    EXPECT_GT (brightestNear (image, { 538.0f, 398.0f }, 1), background + 0.05f);
    EXPECT_LT (brightestNear (image, { 538.0f, 430.0f }, 3), background + 0.02f);
    EXPECT_LT (brightestNear (image, { 538.0f, 406.0f }, 1), background + 0.02f);
}

TEST_F (RoomViewDisplay, ListenerAndSourcesAreDrawnWhereTheSceneHasThem)
{
    struct Case
    {
        const char* name;
        double sourceWidth;
        size_t sources;
    };
    const Case cases[] = { { "a wide source twice", 2.0, 2 }, { "a point source once", 0.0, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Params p = scene;
        p.sourceWidth = c.sourceWidth;
        edit (p);
        const auto image = paint();
        const auto& solved = view.frame().solved;
        const auto& d = solved.dims;
        // Scene (across, depth from the far wall, height) to view (across from the centre,
        // up, into the room from the open front).
        const auto screen = [&] (const qv::rvb::room::design::a1::Point& q)
        {
            const auto r = model::project (s().camera, { q[0] - 0.5 * d.width, q[2], d.depth - q[1] });
            return juce::Point<float> ((float) r.x, (float) r.y);
        };

        ASSERT_EQ (s().hitItems.size(), 1 + c.sources);
        size_t sources = 0;
        for (const auto& hit : s().hitItems)
        {
            if (hit.kind == Kind::listener)
            {
                EXPECT_LT (hit.centre.getDistanceFrom (screen (solved.listener)), 1e-3f);
            }
            else
            {
                ASSERT_EQ (hit.kind, Kind::source);
                EXPECT_LT (hit.centre.getDistanceFrom (screen (solved.sourcePts[sources])), 1e-3f);
                ++sources;
            }
            EXPECT_GT (brightestNear (image, hit.centre, (int) hit.radius + 2), 0.5f);
        }
        EXPECT_EQ (sources, c.sources);
        EXPECT_LT (s().sourcePoint.getDistanceFrom (screen (solved.source)), 1e-3f);
        auto above = solved.source;
        above[2] += 0.42;
        EXPECT_LT (s().sourceZHandle.getDistanceFrom (screen (above)), 1e-3f);
        EXPECT_LT (s().listenerHead.getDistanceFrom (screen (solved.listener)), 1e-3f);
        auto foot = solved.listener;
        foot[2] = 0.0;
        EXPECT_LT (s().listenerBase.getDistanceFrom (screen (foot)), 1e-3f);
    }
}

TEST_F (RoomViewDisplay, BypassedViewIsDrawnFaded)
{
    paint();
    const auto head = s().listenerHead;
    const float normal = brightestNear (paint(), head, 14);
    view.setBypassed (true);
    const float bypassed = brightestNear (paint(), head, 14);
    EXPECT_LT (bypassed, 0.5f * normal);
    EXPECT_GT (bypassed, 0.0f);
}

TEST_F (RoomViewDisplay, AViewWithoutAreaKeepsItsCamera)
{
    paint();
    const auto camera = s().camera;
    view.setSize (0, 0);
    paint();
    view.setSize (1076, 0);
    paint();
    EXPECT_EQ (s().camera.focal, camera.focal);
    EXPECT_EQ (s().camera.cy, camera.cy);
    EXPECT_EQ (s().faces[model::kFloor][0].y, 402.0);
}

TEST_F (RoomViewDisplay, TheFirstUseHintFadesOnlyOnceSeenAndAtOnceWithReducedMotion)
{
    // A new user has not seen it: shown in full, and the ticks leave it.
    EXPECT_FALSE (s().hintSeen);
    EXPECT_EQ (s().hintAlpha, 1.0f);
    view.refresh();
    EXPECT_EQ (s().hintAlpha, 1.0f);

    s().hintSeen = true;
    view.refresh();
    view.refresh();
    EXPECT_NEAR (s().hintAlpha, 0.9f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        view.refresh();
    EXPECT_EQ (s().hintAlpha, 0.0f);

    s().hintAlpha = 0.7f;
    view.setReducedMotion (true);
    view.refresh();
    EXPECT_EQ (s().hintAlpha, 0.0f);
}

// The hint and the width label share the strip above the floor's front edge, the label's plate
// reaching into the hint's line: where they would meet, the hint gives way, whatever the units,
// the room or the way the label came up, and comes back when the label goes.
TEST_F (RoomViewDisplay, TheFirstUseHintNeverRunsIntoADimensionLabelOrTheTypedEntry)
{
    struct Case
    {
        const char* name;
        double width;
        bool feet;
        Kind hover, drag;
        bool entry; // the typed entry open where the hint stands, the pointer gone elsewhere
    };
    const Case cases[] {
        { "left wall", 6.0, false, Kind::wallL, Kind::none, false },
        { "left wall in feet", 6.0, true, Kind::wallL, Kind::none, false },
        { "narrowest room", 2.0, false, Kind::wallL, Kind::none, false },
        { "widest room in feet", 20.0, true, Kind::wallR, Kind::none, false },
        { "ceiling", 6.0, false, Kind::ceil, Kind::none, false },
        { "dragging the right wall", 6.0, false, Kind::none, Kind::wallR, false },
        { "typed entry", 6.0, false, Kind::none, Kind::none, true },
        { "nothing", 6.0, false, Kind::none, Kind::none, false },
    };
    view.setReducedMotion (true); // a new room is fitted at once
    const float w = (float) view.getWidth(), h = (float) view.getHeight();
    const juce::Rectangle<float> hintLine (0.0f, h - 78.0f, w, 16.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = scene;
        p.width = c.width;
        edit (p);
        view.setUnits (c.feet ? qv::room::locale::Units::imperial : qv::room::locale::Units::metric);
        s().hovered = c.hover;
        s().dragged = c.drag;
        paint();
        if (c.entry)
            s().openEntry (Kind::wallR, hintLine.getCentre());

        std::vector<juce::Rectangle<float>> others;
        for (const auto& l : s().dimensionLabels())
            others.push_back (RoomView::Impl::labelBox (l.text, l.at.x, l.at.y));
        if (c.entry)
            others.push_back (s().entry->getBounds().toFloat());
        // Each case but the last puts something into the hint's line.
        EXPECT_EQ (std::any_of (others.begin(), others.end(), [&] (const auto& r) { return r.intersects (hintLine); }),
                   c.hover != Kind::none || c.drag != Kind::none || c.entry);
        const auto hint = s().hintBox();
        for (const auto& r : others)
            EXPECT_FALSE (r.intersects (hint)) << r.toString() << " and " << hint.toString();

        // The hint is drawn exactly where hintBox says: nothing of it when it gives way.
        s().hintAlpha = 1.0f;
        const auto with = paint();
        s().hintAlpha = 0.0f;
        const auto without = paint();
        s().hintAlpha = 1.0f;
        int ink = 0, stray = 0;
        for (int y = 0; y < with.getHeight(); ++y)
            for (int x = 0; x < with.getWidth(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                    (hint.expanded (1.0f).contains ((float) x, (float) y) ? ink : stray) += 1;
        EXPECT_EQ (stray, 0);
        EXPECT_EQ (ink > 200, c.name == juce::String ("nothing")) << ink;
        s().closeEntry();
    }
    s().hovered = s().dragged = Kind::none;
}

TEST_F (RoomViewDisplay, TheSourceLockIsReadOnEveryTick)
{
    bridge.setSourceLock (true);
    view.refresh();
    EXPECT_TRUE (s().sourceLocked);
    bridge.setSourceLock (false);
    view.refresh();
    EXPECT_FALSE (s().sourceLocked);
}

TEST_F (RoomViewDisplay, TooltipsNameWhatIsUnderThePointerAndMeasureWhatIsDragged)
{
    const juce::String sourceText (juce::CharPointer_UTF8 (
        "Moves where the room\xe2\x80\x99s reflections come from. Your track\xe2\x80\x99s own pan stays as it is. "
        "For full placement, use Mix 100\xc2\xa0% and turn up Direct."));
    const juce::String locked (juce::CharPointer_UTF8 ("Source locked \xc2\xb7 unlock it in More"));
    struct Case
    {
        Kind kind;
        juce::String hover;
        juce::String metric;   // while dragged
        juce::String imperial; // while dragged, in feet and inches
    };
    // The default scene: listener and source 3.3 m apart, listener 1.6 m and source 1.5 m high.
    const Case cases[] = {
        { Kind::none, "", "", "" },
        { Kind::listener, "Listener", "3.3 m from source", juce::CharPointer_UTF8 ("10\xe2\x80\xb2 11\xe2\x80\xb3 from source") },
        { Kind::listenerZ, "Listener", "Height 1.6 m", juce::CharPointer_UTF8 ("Height 5\xe2\x80\xb2 4\xe2\x80\xb3") },
        { Kind::source, sourceText, "3.3 m from listener", juce::CharPointer_UTF8 ("10\xe2\x80\xb2 11\xe2\x80\xb3 from listener") },
        { Kind::sourceZ, sourceText, "Height 1.5 m", juce::CharPointer_UTF8 ("Height 4\xe2\x80\xb2 11\xe2\x80\xb3") },
        { Kind::sourceLocked, locked, locked, locked },
        { Kind::wallL, "", "", "" },
        { Kind::wallR, "", "", "" },
        { Kind::ceil, "", "", "" },
        { Kind::depth, "", "", "" },
        { Kind::floor, "Click to place the listener here", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.kind));
        view.setUnits (qv::room::locale::Units::metric);
        s().hovered = c.kind;
        EXPECT_EQ (view.getTooltip(), c.hover);
        EXPECT_EQ (s().tipFor (c.kind, true), c.metric);
        view.setUnits (qv::room::locale::Units::imperial);
        EXPECT_EQ (s().tipFor (c.kind, true), c.imperial);
    }

    // Nothing while something is dragged or while the view is dimmed.
    s().hovered = Kind::listener;
    s().dragged = Kind::listener;
    EXPECT_EQ (view.getTooltip(), "");
    s().dragged = Kind::none;
    view.setDimmed (true);
    EXPECT_EQ (view.getTooltip(), "");
}

TEST_F (RoomViewDisplay, DuringAMorphTipsMeasureTheDestination)
{
    paint();
    Params far = scene;
    far.listenerZ = 1.0; // the highest the clearances allow
    load (far);
    ASSERT_TRUE (s().morph.active);
    view.setUnits (qv::room::locale::Units::metric);
    const auto destination = s().tipFor (Kind::listenerZ, true);
    // What the painter sees: the interpolated scene in frame, the destination in morphFrame.
    std::swap (s().frame, s().morphFrame);
    s().paintingMorph = true;
    EXPECT_EQ (s().tipFor (Kind::listenerZ, true), destination);
    s().paintingMorph = false;
    std::swap (s().frame, s().morphFrame);
    EXPECT_EQ (destination, "Height 2.7 m"); // 3 m room, 0.3 m clearance under the ceiling
}
} // namespace
