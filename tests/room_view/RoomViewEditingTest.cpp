// Editing the room view with the pointer and by typing: picking, the drags with their limits,
// Shift and accumulation, a click on the floor, the undo steps they make, the typed size entry
// and the locked source. Synthetic mouse events on a painted view, whose paint leaves the screen
// records that picking reads.

#include "RoomViewFixture.h"

#include "GestureCounter.h"
#include "MessagePump.h"
#include "WidgetTestSupport.h"
#include "qv/engine/Positions.h"
#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Picking.h"

#include <cmath>

using namespace room_view_test;
namespace model = qv::room::ui::model;
using qv::room::locale::Units;
using qv::test::mouseAt;

namespace
{
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto shiftDrag = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// A view that edits the processor's parameters through its bridge, painted once so the camera,
// the faces and the drawn objects are known.
struct EditRig : ViewRig
{
    EditRig()
    {
        s().sceneSource = nullptr;
        view.refresh();
        paint();
    }

    // Sets a parameter as a control would and paints the changed room.
    void set (const juce::String& id, float v)
    {
        editParameter (id, v);
        view.refresh();
        paint();
    }

    float value (const juce::String& id) { return bridge.value (id); }

    juce::Point<float> faceCentre (int face)
    {
        juce::Point<float> sum;
        for (const auto& corner : s().faces[(size_t) face])
            sum += { (float) corner.x, (float) corner.y };
        return sum / 4.0f;
    }

    // A drawn source disc.
    juce::Point<float> sourceDisc()
    {
        for (const auto& item : s().hitItems)
            if (item.kind == Kind::source)
                return item.centre;
        ADD_FAILURE() << "no source drawn";
        return {};
    }

    // High on the far wall, above the source and the listener.
    juce::Point<float> farWall()
    {
        const auto& f = s().faces[model::kFarWall];
        return { (float) (f[0].x + f[1].x) / 2.0f, (float) (0.2 * (f[0].y + f[1].y) / 2.0 + 0.8 * (f[2].y + f[3].y) / 2.0) };
    }

    // The screen point of a scene point.
    juce::Point<float> screenAt (const model::Vec3& scenePoint)
    {
        const auto q = model::project (s().camera, s().toView (scenePoint));
        return { (float) q.x, (float) q.y };
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton) { view.mouseDown (mouseAt (view, p, mods)); }
    void release (juce::Point<float> p) { view.mouseUp (mouseAt (view, p)); }
    // Drags from where the pointer is to p in `steps` events.
    void dragTo (juce::Point<float> from, juce::Point<float> to, int steps = 8, juce::ModifierKeys mods = leftButton)
    {
        for (int i = 1; i <= steps; ++i)
            view.mouseDrag (mouseAt (view, from + (to - from) * ((float) i / (float) steps), mods));
    }

    // Undoes everything, counting the steps.
    int undoSteps()
    {
        nowMs += 350; // past the nudge burst's quiet time, which the bridge's timer then sees
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! bridge.burstIsOpen(); }));
        int steps = 0;
        while (processor.undoEdit())
            ++steps;
        return steps;
    }

    juce::TextEditor* openEditors()
    {
        juce::TextEditor* found = nullptr;
        int count = 0;
        for (auto* child : view.getChildren())
            if (auto* e = dynamic_cast<juce::TextEditor*> (child))
                found = e, ++count;
        EXPECT_LE (count, 1);
        return found;
    }
};

class RoomViewEditing : public testing::Test, public EditRig
{
};

TEST_F (RoomViewEditing, PicksObjectsHandlesWallsAndTheStripOutsideTheOpening)
{
    const auto& f = s().faces;
    const auto head = s().listenerHead;
    EXPECT_EQ (s().hitTest (head), Kind::listener);
    EXPECT_EQ (s().hitTest (sourceDisc()), Kind::source);
    EXPECT_EQ (s().hitTest (faceCentre (model::kLeftWall)), Kind::wallL);
    EXPECT_EQ (s().hitTest (faceCentre (model::kRightWall)), Kind::wallR);
    EXPECT_EQ (s().hitTest (faceCentre (model::kCeiling)), Kind::ceil);
    EXPECT_EQ (s().hitTest (farWall()), Kind::depth);

    // Up to 12 points outside the opening's side edges, at the opening's height.
    const float midY = (float) (f[model::kOpenFront][0].y + f[model::kOpenFront][3].y) / 2.0f;
    const float left = (float) f[model::kOpenFront][0].x, right = (float) f[model::kOpenFront][1].x;
    if (left > 12.0f)
    {
        EXPECT_EQ (s().hitTest ({ left - 11.5f, midY }), Kind::wallL);
        EXPECT_EQ (s().hitTest ({ left - 12.5f, midY }), Kind::none);
    }
    if (right < (float) view.getWidth() - 12.0f)
    {
        EXPECT_EQ (s().hitTest ({ right + 11.5f, midY }), Kind::wallR);
        EXPECT_EQ (s().hitTest ({ right + 12.5f, midY }), Kind::none);
    }

    // A height handle is grabbed only once its rig is hovered; hovering sets the cursor.
    const auto handle = s().listenerZHandle;
    EXPECT_NE (s().hitTest (handle), Kind::listenerZ);
    view.mouseMove (mouseAt (view, head));
    EXPECT_EQ (s().hovered, Kind::listener);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ (s().hitTest (handle), Kind::listenerZ);
    view.mouseMove (mouseAt (view, faceCentre (model::kLeftWall)));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    view.mouseExit (mouseAt (view, { -5.0f, -5.0f }));
    EXPECT_EQ (s().hovered, Kind::none);
}

TEST_F (RoomViewEditing, TheFarWallDragIsExponentialAndLosesTravelBeyondItsLimits)
{
    set ("room_depth_m", 2.0f);
    const auto p = farWall();
    press (p);
    ASSERT_EQ (s().dragged, Kind::depth);
    dragTo (p, p + juce::Point<float> (0.0f, -200.0f));
    EXPECT_NEAR (value ("room_depth_m"), 2.0 * std::sqrt (12.5), 1e-3); // halfway in log terms
    dragTo (p + juce::Point<float> (0.0f, -200.0f), p + juce::Point<float> (0.0f, -400.0f));
    EXPECT_NEAR (value ("room_depth_m"), 25.0, 1e-3);
    dragTo (p + juce::Point<float> (0.0f, -400.0f), p + juce::Point<float> (0.0f, -500.0f));
    EXPECT_NEAR (value ("room_depth_m"), 25.0, 1e-3);
    // The 100 points beyond the limit are not owed: coming back 100 points shrinks it at once.
    dragTo (p + juce::Point<float> (0.0f, -500.0f), p + juce::Point<float> (0.0f, -400.0f));
    EXPECT_NEAR (value ("room_depth_m"), 25.0 / std::pow (12.5, 0.25), 1e-2);
    release (p);
    EXPECT_EQ (s().dragged, Kind::none);
}

TEST_F (RoomViewEditing, WallDragsAreSymmetricFineWithShiftAndAccumulatePastTheLimit)
{
    const float startWidth = value ("room_width_m");
    const auto right = faceCentre (model::kRightWall);
    const float axis = (float) s().camera.cx;
    const juce::Point<float> left { 2.0f * axis - right.x, right.y };
    const juce::Point<float> out { 30.0f, 0.0f };

    // Pulled out by the same points on either side, the room widens by the same amount.
    struct Case
    {
        const char* name;
        juce::Point<float> at, by;
        juce::ModifierKeys mods;
    };
    const Case cases[] = { { "right wall", right, out, leftButton },
                           { "left wall", left, -out, leftButton },
                           { "right wall with Shift", right, out, shiftDrag } };
    std::vector<float> grown;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig;
        rig.press (c.at, c.mods);
        rig.dragTo (c.at, c.at + c.by, 6, c.mods);
        rig.release (c.at + c.by);
        grown.push_back (rig.value ("room_width_m") - startWidth);
    }
    EXPECT_GT (grown[0], 0.5f);
    EXPECT_NEAR (grown[1], grown[0], 1e-4);
    EXPECT_NEAR (grown[2], grown[0] / 10.0f, 1e-3);

    // Letting go of Shift mid-drag continues from where the value is, without a jump.
    press (right, shiftDrag);
    dragTo (right, right + out, 6, shiftDrag);
    const float fine = value ("room_width_m");
    view.mouseDrag (mouseAt (view, right + out));
    EXPECT_FLOAT_EQ (value ("room_width_m"), fine);
    dragTo (right + out, right + out * 2.0f);
    EXPECT_NEAR (value ("room_width_m"), fine + grown[0], 1e-3);
    release (right + out * 2.0f);

    // Pulled far past 20 m, the wall has to come back the whole excess before the room narrows.
    set ("room_width_m", 18.0f);
    // The right wall now lies off the view: it is grabbed in the strip along the view's edge.
    const auto& front = s().faces[model::kOpenFront];
    ASSERT_GT (front[1].x, view.getWidth());
    const juce::Point<float> edge { (float) view.getWidth() - 6.0f, (float) (front[1].y + front[2].y) / 2.0f };
    const juce::Point<float> step { 20.0f, 0.0f };
    press (edge);
    ASSERT_EQ (s().dragged, Kind::wallR);
    dragTo (edge, edge + step);
    const float near = value ("room_width_m");
    ASSERT_LT (near, 20.0f);
    dragTo (edge + step, edge + step * 40.0f, 40);
    EXPECT_FLOAT_EQ (value ("room_width_m"), 20.0f);
    dragTo (edge + step * 40.0f, edge + step * 6.0f, 40);
    EXPECT_FLOAT_EQ (value ("room_width_m"), 20.0f);
    dragTo (edge + step * 6.0f, edge + step);
    EXPECT_NEAR (value ("room_width_m"), near, 1e-3);
    dragTo (edge + step, edge);
    EXPECT_NEAR (value ("room_width_m"), 18.0f, 1e-3);
    release (edge);
}

TEST_F (RoomViewEditing, TheCeilingAndTheHeightHandlesFollowThePointer)
{
    const float height = value ("room_height_m");
    const auto ceiling = faceCentre (model::kCeiling);
    press (ceiling);
    ASSERT_EQ (s().dragged, Kind::ceil);
    dragTo (ceiling, ceiling + juce::Point<float> (0.0f, -30.0f));
    release (ceiling + juce::Point<float> (0.0f, -30.0f));
    EXPECT_GT (value ("room_height_m"), height + 0.2f);

    // The listener's handle, once the rig is hovered: only the height moves.
    paint();
    view.mouseMove (mouseAt (view, s().listenerHead));
    const auto handle = s().listenerZHandle;
    const float x = value ("listener_x_m"), y = value ("listener_y_m"), z = value ("listener_height_m");
    press (handle);
    ASSERT_EQ (s().dragged, Kind::listenerZ);
    dragTo (handle, handle + juce::Point<float> (0.0f, 20.0f));
    release (handle + juce::Point<float> (0.0f, 20.0f));
    EXPECT_LT (value ("listener_height_m"), z - 0.1f);
    EXPECT_EQ (value ("listener_x_m"), x);
    EXPECT_EQ (value ("listener_y_m"), y);
}

TEST_F (RoomViewEditing, TheListenerStopsAtTheClearanceAndComesBackOnlyWithThePointer)
{
    const float x = value ("listener_x_m"), y = value ("listener_y_m");
    const auto head = s().listenerHead;
    press (head);
    ASSERT_EQ (s().dragged, Kind::listener);
    const juce::Point<float> farRight { 600.0f, 0.0f };
    dragTo (head, head + farRight, 20);
    const float atWall = value ("listener_x_m");
    EXPECT_NEAR (atWall, qv::room::normToAcross (1.0, s().frame.solved.dims.width), 1e-4);
    dragTo (head + farRight, head + farRight * 0.9f);
    EXPECT_FLOAT_EQ (value ("listener_x_m"), atWall); // still paying back the excess
    dragTo (head + farRight * 0.9f, head, 20);
    EXPECT_NEAR (value ("listener_x_m"), x, 2e-4);
    EXPECT_EQ (value ("listener_y_m"), y); // an across move writes only across
    release (head);
}

TEST_F (RoomViewEditing, AFloorClickPlacesTheListenerWhereThePressWas)
{
    const auto& solved = s().frame.solved;
    const double W = solved.dims.width;
    // A floor point 1.2 m to the left of the listener, at its depth.
    const model::Vec3 target { solved.listener[0] - 1.2, solved.listener[1], 0.0 };
    const auto at = screenAt (target);
    ASSERT_EQ (s().hitTest (at), Kind::floor);
    // The parameter measures across from the centre line, as view x does.
    const auto wantedX = [&] (juce::Point<float> p)
    {
        const auto h = model::hitY (s().camera, p.x, p.y, 0.0);
        return (float) qv::room::normToAcross (qv::room::acrossToNorm (h.x, W), W);
    };

    struct Case
    {
        const char* name;
        juce::Point<float> wanderTo, releaseAt;
        bool places;
    };
    const juce::Point<float> slight { 2.5f, 1.5f }, far { 4.0f, 0.0f };
    const Case cases[] = {
        { "still", at, at, true },
        { "a slight wander places at the press", at + slight, at + slight, true },
        { "moving four points places nothing", at + far, at, false },
        { "releasing four points away places nothing", at, at + far, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig;
        const float x = rig.value ("listener_x_m"), y = rig.value ("listener_y_m"), z = rig.value ("listener_height_m");
        GestureCounter gestures (*rig.bridge.param ("listener_x_m"));
        rig.press (at);
        EXPECT_EQ (gestures.begins, 0); // no gesture for a press that may not place
        if (c.wanderTo != at)
            rig.view.mouseDrag (mouseAt (rig.view, c.wanderTo));
        rig.release (c.releaseAt);
        if (c.places)
        {
            EXPECT_NEAR (rig.value ("listener_x_m"), wantedX (at), 2e-3);
            EXPECT_NE (rig.value ("listener_x_m"), x);
            EXPECT_EQ (gestures.begins, 1);
            EXPECT_EQ (rig.undoSteps(), 1);
        }
        else
        {
            EXPECT_EQ (rig.value ("listener_x_m"), x);
            EXPECT_EQ (gestures.begins, 0);
        }
        // Across only: the depth and the height are not written.
        EXPECT_EQ (rig.value ("listener_y_m"), y);
        EXPECT_EQ (rig.value ("listener_height_m"), z);
    }
}

TEST_F (RoomViewEditing, EachDragIsOneGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        std::function<juce::Point<float> (EditRig&)> at;
        juce::Point<float> by;
        const char* id;
    };
    const Case cases[] = {
        { "source", [] (EditRig& r) { return r.sourceDisc(); }, { -60.0f, -25.0f }, "source_x_m" },
        { "listener", [] (EditRig& r) { return r.s().listenerHead; }, { 50.0f, 30.0f }, "listener_x_m" },
        { "far wall", [] (EditRig& r) { return r.farWall(); }, { 0.0f, -40.0f }, "room_depth_m" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig;
        const auto p = c.at (rig);
        const float before = rig.value (c.id);
        GestureCounter gestures (*rig.bridge.param (c.id));
        rig.press (p);
        rig.dragTo (p, p + c.by, 12);
        EXPECT_TRUE (gestures.open());
        rig.release (p + c.by);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_FALSE (gestures.open());
        EXPECT_NE (rig.value (c.id), before);
        EXPECT_EQ (rig.undoSteps(), 1);
        EXPECT_EQ (rig.value (c.id), before);
    }
}

TEST_F (RoomViewEditing, ADraggedRoomFollowsAtOnceUnderAStillCameraWithoutTips)
{
    const auto p = faceCentre (model::kCeiling);
    const juce::Point<float> out { 0.0f, -60.0f };
    press (p);
    const auto camera = s().view;
    // A load counted while the pointer drags (automation of a preset change) is not animated.
    ++bridge.loadCounter;
    const int solves = s().solves;
    view.mouseDrag (mouseAt (view, p + out * 0.25f));
    EXPECT_FALSE (s().morph.active);
    EXPECT_EQ (s().solves, solves + 1);
    dragTo (p + out * 0.25f, p + out);
    EXPECT_NEAR (s().frame.solved.dims.height, value ("room_height_m"), 1e-3);
    paint();
    EXPECT_EQ (s().view.distance, camera.distance); // the camera holds still under the pointer
    EXPECT_EQ (s().view.offset, camera.offset);
    s().hovered = Kind::listener; // would name the listener, were nothing dragged
    EXPECT_EQ (view.getTooltip(), juce::String());
    release (p + out);
    paint(); // the ease starts
    nowMs += 200.0;
    paint();
    EXPECT_NE (s().view.distance, camera.distance); // and refits once it is let go
}

TEST_F (RoomViewEditing, TheLockedSourceAndSecondaryPressesDragNothing)
{
    bridge.setSourceLock (true);
    view.refresh();
    paint();
    const auto p = sourceDisc();
    EXPECT_EQ (s().hitTest (p), Kind::sourceLocked);
    GestureCounter gestures (*bridge.param ("source_x_m"));
    const float x = value ("source_x_m");
    press (p);
    EXPECT_EQ (s().dragged, Kind::none);
    EXPECT_EQ (s().hovered, Kind::sourceLocked);
    dragTo (p, p + juce::Point<float> (80.0f, 0.0f));
    release (p + juce::Point<float> (80.0f, 0.0f));
    EXPECT_EQ (value ("source_x_m"), x);
    EXPECT_EQ (gestures.begins, 0);

    // A right-button or Ctrl press starts no drag.
    const auto wall = faceCentre (model::kRightWall);
    for (auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) })
    {
        press (wall, mods);
        EXPECT_EQ (s().dragged, Kind::none);
    }
}

TEST_F (RoomViewEditing, TypedSizesAreParsedInTheViewsUnitsAndLimited)
{
    struct Case
    {
        Units units;
        Kind kind;
        const char* text; // UTF-8
        const char* id;
        double metres;    // NaN: refused
    };
    const double refused = std::nan ("");
    const Case cases[] = {
        { Units::imperial, Kind::wallR, "236\"", "room_width_m", 5.9944 },
        { Units::imperial, Kind::wallL, "20", "room_width_m", 6.096 },
        { Units::imperial, Kind::depth, "19\xe2\x80\xb2 8\xe2\x80\xb3", "room_depth_m", 5.9944 },
        { Units::imperial, Kind::depth, "30 ft 2 in", "room_depth_m", 9.1948 },
        { Units::imperial, Kind::ceil, "6 ft 2 in", "room_height_m", 2.1 }, // 1.88 m, raised to the least height
        { Units::imperial, Kind::ceil, "6 ft 2", "room_height_m", refused },
        { Units::metric, Kind::wallR, "7.5", "room_width_m", 7.5 },
        { Units::metric, Kind::wallR, "30 m", "room_width_m", 20.0 },
        { Units::metric, Kind::depth, "1.85", "room_depth_m", 2.0 },
        { Units::metric, Kind::ceil, "2,75", "room_height_m", 2.75 },
        { Units::metric, Kind::wallR, "-3", "room_width_m", refused },
        { Units::metric, Kind::wallR, "nan", "room_width_m", refused },
        { Units::metric, Kind::wallR, "", "room_width_m", refused },
        { Units::metric, Kind::ceil, "tall", "room_height_m", refused },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.units == Units::metric ? " (metres)" : " (feet)"));
        EditRig rig;
        rig.view.setUnits (c.units);
        const float before = rig.value (c.id);
        rig.s().openEntry (c.kind, { 300.0f, 200.0f });
        auto* entry = rig.s().entry.get();
        ASSERT_NE (entry, nullptr);
        const juce::String typed = juce::CharPointer_UTF8 (c.text);
        entry->setText (typed, false);
        entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // Return commits
        pumpMessages(); // the editor posts its Return
        if (std::isnan (c.metres))
        {
            EXPECT_EQ (rig.value (c.id), before);
            ASSERT_EQ (rig.s().entry.get(), entry); // still open, with what was typed, all selected
            EXPECT_EQ (entry->getText(), typed);
            EXPECT_EQ (entry->getHighlightedRegion(), juce::Range<int> (0, typed.length()));
            EXPECT_FALSE (rig.processor.canUndoEdit());
        }
        else
        {
            EXPECT_NEAR (rig.value (c.id), c.metres, 1e-4);
            EXPECT_EQ (rig.s().entry, nullptr);
            EXPECT_EQ (rig.s().entryKind, Kind::none);
            EXPECT_EQ (rig.undoSteps(), 1);
        }
    }
}

TEST_F (RoomViewEditing, TheEntryShowsTheValueAndIsAChildKeptInsideTheView)
{
    // Its text, title and help in each unit.
    view.setUnits (Units::metric);
    s().openEntry (Kind::ceil, { 500.0f, 200.0f });
    ASSERT_NE (s().entry, nullptr);
    EXPECT_EQ (s().entry->getText(), "3.00 m");
    EXPECT_EQ (s().entry->getTitle(), "Ceiling height");
    EXPECT_EQ (s().entry->getTooltip(), "Type meters, or feet and inches (19' 8\").");
    EXPECT_EQ (s().entry->getParentComponent(), &view);
    EXPECT_EQ (s().entry->getHighlightedRegion(), juce::Range<int> (0, 6));
    view.setUnits (Units::imperial);
    s().openEntry (Kind::wallL, { 500.0f, 200.0f }); // replaces the open one
    EXPECT_EQ (s().entryKind, Kind::wallL);
    EXPECT_EQ (s().entry->getText(), juce::String (juce::CharPointer_UTF8 ("19\xe2\x80\xb2 8\xe2\x80\xb3")));
    EXPECT_EQ (s().entry->getTitle(), "Room width");
    EXPECT_EQ (s().entry->getTooltip(), "Type feet and inches (19' 8\", 19 ft 8 in, 236\") or meters with m.");
    s().openEntry (Kind::depth, { 500.0f, 200.0f });
    EXPECT_EQ (s().entry->getTitle(), "Room depth");
    EXPECT_EQ (openEditors(), s().entry.get()); // the replaced ones are no longer children
    EXPECT_EQ (s().closedEntries.size(), 2u);
    pumpMessages();
    EXPECT_TRUE (s().closedEntries.empty()); // and are deleted once the message loop turns

    // Bounds in the view's own coordinates, 130 by 26 round the point, 4 points inside the edges.
    struct Case
    {
        int width, height;
        juce::Point<float> at;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { 1076, 452, { 500.0f, 200.0f }, { 435, 187, 130, 26 } },
        { 1076, 452, { 0.0f, 0.0f }, { 4, 4, 130, 26 } },
        { 1076, 452, { 1076.0f, 452.0f }, { 942, 422, 130, 26 } },
        { 100, 20, { 50.0f, 10.0f }, { 4, 4, 92, 12 } },
    };
    view.setTopLeftPosition (37, 51);
    for (const auto& c : cases)
    {
        view.setSize (c.width, c.height);
        s().openEntry (Kind::depth, c.at);
        EXPECT_EQ (s().entry->getBounds(), c.bounds);
    }

    // Escape closes without writing; the editor is deleted once its callback has returned.
    const float depth = value ("room_depth_m");
    s().entry->setText ("12", false);
    s().entry->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_EQ (s().entry, nullptr);
    EXPECT_EQ (s().entryKind, Kind::none);
    EXPECT_EQ (value ("room_depth_m"), depth);
    EXPECT_EQ (openEditors(), nullptr);
    EXPECT_FALSE (s().commitEntry());
    pumpMessages();

    // Nothing for parts without a size, or while dimmed.
    for (auto k : { Kind::none, Kind::listener, Kind::listenerZ, Kind::source, Kind::sourceZ, Kind::sourceLocked, Kind::floor })
    {
        s().openEntry (k, { 100.0f, 100.0f });
        EXPECT_EQ (s().entry, nullptr);
    }
    view.setDimmed (true);
    s().openEntry (Kind::wallR, { 100.0f, 100.0f });
    EXPECT_EQ (s().entry, nullptr);
}

TEST_F (RoomViewEditing, AViewDestroyedWithEntriesOpenAndClosingLeavesNothingBehind)
{
    auto other = std::make_unique<RoomView> (bridge);
    other->setSize (600, 300);
    auto& state = other->internals();
    state.openEntry (Kind::wallR, { 100.0f, 100.0f });
    state.openEntry (Kind::ceil, { 100.0f, 100.0f }); // the first one now waits for deletion
    juce::Component::SafePointer<juce::TextEditor> open (state.entry.get()), closing (state.closedEntries.front().get());
    other.reset();
    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (closing.getComponent(), nullptr);
    pumpMessages(); // the pending deletion finds the view gone
}

TEST_F (RoomViewEditing, DoubleClickOpensTheEntryOnlyOnASize)
{
    const auto& solved = s().frame.solved;
    const auto floorPoint = screenAt ({ solved.listener[0] - 1.2, solved.listener[1], 0.0 });
    ASSERT_EQ (s().hitTest (floorPoint), Kind::floor);
    for (auto p : { s().listenerHead, floorPoint })
    {
        view.mouseDoubleClick (mouseAt (view, p));
        EXPECT_EQ (s().entry, nullptr);
    }
    const auto wall = farWall();
    view.mouseDoubleClick (mouseAt (view, wall));
    ASSERT_NE (s().entry, nullptr);
    EXPECT_EQ (s().entryKind, Kind::depth);
    EXPECT_EQ (s().entry->getBounds().getCentre(), wall.roundToInt());
}
} // namespace
