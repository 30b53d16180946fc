// The room view's keyboard targets on a real processor and bridge: arrow-key steps, the nudge
// burst's one undo step, the locked source, keys during a mouse drag, values for assistive
// technology, focus order and the targets' places on the drawn handles.

#include "RoomViewFixture.h"

#include "GestureCounter.h"
#include "qv/editor/RoomPrefs.h"
#include "MessagePump.h"
#include "WidgetTestSupport.h"

#include <cmath>
#include <limits>
#include <set>

using namespace room_view_test;
using qv::room::locale::Units;
using qv::room::ui::HandleTarget;

namespace
{
// A view editing the processor's own parameters (no scene override), painted once so the camera
// is fitted and the targets stand on their handles.
struct KeysRig : ViewRig
{
    KeysRig()
    {
        // The override is cleared before the refresh so the view reads the processor's parameters,
        // and the paint comes after both so the target bounds that later tests compare are already
        // placed on the handles.
        s().sceneSource = {};
        view.refresh();
        paint();
    }

    // An edit marks the first-use hint seen in the process-wide preferences; later views of
    // this test process start as a new user again.
    ~KeysRig() { qv::room::ui::RoomPrefs::instance().setHintSeen (false); }


    // Searches the handles by accessible title, one by one. If no title matches, it records a
    // non-fatal failure and returns the first handle so the caller still has a reference. This
    // needs at least one handle.
    HandleTarget& target (const juce::String& title)
    {
        for (auto& t : s().handles)
            if (t->getTitle() == title)
                return *t;
        ADD_FAILURE() << "no target " << title;
        return *s().handles[0];
    }

    // Sends the key straight to the target's keyPressed, with a text character of 0, so keyboard
    // focus plays no part. The result tells whether the target consumed the key, and the tests
    // assert on that.
    bool press (const juce::String& title, int key, juce::ModifierKeys mods = {})
    {
        return target (title).keyPressed (juce::KeyPress (key, mods, 0));
    }

    // Each call makes a new handler owned by the caller. In the tests the temporary handler is
    // destroyed at the end of its statement.
    std::unique_ptr<juce::AccessibilityHandler> access (const juce::String& title)
    {
        return target (title).createAccessibilityHandler();
    }

    // Writes a parameter outside any gesture of the view, as a test's set-up.
    void put (const juce::String& id, float v)
    {
        // The refresh after the write makes the view's solved frame and targets match the new
        // value before the next press or read.
        bridge.setValue (id, v);
        view.refresh();
    }

    float value (const juce::String& id) { return bridge.value (id); }

    // Undoes until the bridge reports nothing left and returns the count. This changes state:
    // afterwards the parameters stand where they were before the first recorded step.
    int undoSteps()
    {
        int n = 0;
        while (bridge.undo())
            ++n;
        return n;
    }
};

// Which parameters were written, by ID.
struct WriteLog final : juce::AudioProcessorListener
{
    // Registers itself on construction and unregisters on destruction, so it must not outlive the
    // processor.
    explicit WriteLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~WriteLog() override { processor.removeListener (this); }

    // Turns the index into the parameter ID. Parameters that are not RangedAudioParameter are
    // ignored. The set keeps one entry however often an ID is written, so tests that compare the
    // whole set catch any extra parameter.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            ids.insert (p->getParameterID());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::set<juce::String> ids;
};

const int kUp = juce::KeyPress::upKey, kDown = juce::KeyPress::downKey, kLeft = juce::KeyPress::leftKey,
               kRight = juce::KeyPress::rightKey;
const auto kShift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto kAlt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
// Both modifiers at once, used to show which one decides the step size.
const auto kShiftAlt = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);

TEST (RoomViewKeys, ArrowStepsByTargetUnitsAndModifiers)
{
    // change is the expected signed difference in metres after one press. The imperial rows are
    // inch multiples: 0.0254 is one inch, 0.00635 a quarter inch and 0.1524 six inches.
    struct Case
    {
        const char* target;
        int key;
        juce::ModifierKeys mods;
        Units units;
        const char* id;
        double change; // m
    };
    const Case cases[] = {
        { "Room width", kUp, {}, Units::metric, "room_width_m", 0.2 }, // each wall moves one step
        { "Room width", kUp, {}, Units::imperial, "room_width_m", 2 * 0.0254 },
        { "Room width", kUp, kAlt, Units::metric, "room_width_m", 1.0 },
        { "Room width", kLeft, kShiftAlt, Units::metric, "room_width_m", -0.02 }, // Shift wins over Alt
        { "Ceiling height", kDown, {}, Units::metric, "room_height_m", -0.1 },
        { "Ceiling height", kUp, kShift, Units::imperial, "room_height_m", 0.00635 },
        { "Room depth", kRight, kAlt, Units::imperial, "room_depth_m", 0.1524 },
        { "Listener height", kLeft, {}, Units::metric, "listener_height_m", -0.1 },
        { "Listener height", kUp, kAlt, Units::metric, "listener_height_m", 0.5 },
        { "Source height", kRight, {}, Units::imperial, "source_height_m", 0.0254 },
        { "Listener position", kRight, {}, Units::metric, "listener_x_m", 0.1 },
        { "Listener position", kUp, {}, Units::metric, "listener_y_m", 0.1 }, // Up moves away from the viewer
        { "Source position", kLeft, kShift, Units::metric, "source_x_m", -0.01 },
    };
    // Each case gets a fresh rig, so no value, unit choice or open burst carries over from the one
    // before. The 2e-4 tolerance absorbs the parameters' float storage.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + " " + c.id);
        KeysRig rig;
        rig.view.setUnits (c.units);
        const float before = rig.value (c.id);
        EXPECT_TRUE (rig.press (c.target, c.key, c.mods));
        EXPECT_NEAR (rig.value (c.id), before + c.change, 2e-4);
        // One press is enough to open a nudge burst, and it is still open at once after the press.
        EXPECT_TRUE (rig.bridge.burstIsOpen());
    }
}

TEST (RoomViewKeys, SizeStepsStopAtTheLimitsAndOtherKeysAreNotUsed)
{
    KeysRig rig;
    rig.put ("room_height_m", 2.15f);
    // 2.15 minus the 0.1 step would be 2.05, below the minimum, so the value stops at the minimum:
    // float 2.1 widened to double, the same number the accessible range reports.
    EXPECT_TRUE (rig.press ("Ceiling height", kDown));
    EXPECT_DOUBLE_EQ (rig.value ("room_height_m"), 2.0999999046325684);
    rig.put ("room_width_m", 19.9f);
    // 19.9 plus the metric Alt step of 1.0 would be 20.9, so the width stops at its limit of 20.
    EXPECT_TRUE (rig.press ("Room width", kRight, kAlt));
    EXPECT_FLOAT_EQ (rig.value ("room_width_m"), 20.0f);

    const float depth = rig.value ("room_depth_m");
    // Keys the target does not handle return false and so are free to pass on to other components.
    EXPECT_FALSE (rig.press ("Room depth", juce::KeyPress::pageUpKey));
    EXPECT_FALSE (rig.press ("Room depth", 'a'));
    EXPECT_FALSE (rig.press ("Listener position", juce::KeyPress::returnKey)); // Return types sizes only
    EXPECT_TRUE (rig.press ("Room depth", juce::KeyPress::returnKey)); // opens the typed entry on the target
    // Opening the typed entry writes nothing.
    EXPECT_EQ (rig.value ("room_depth_m"), depth);
    EXPECT_EQ (rig.s().entryKind, Kind::depth);
    ASSERT_NE (rig.s().entry, nullptr);
    // The entry is placed centred on the target that opened it.
    EXPECT_EQ (rig.s().entry->getBounds().getCentre(), rig.target ("Room depth").getBounds().getCentre());
    rig.s().closeEntry();
}

TEST (RoomViewKeys, ANudgeAcrossWritesOnlyTheListenersX)
{
    KeysRig rig;
    rig.put ("listener_x_m", 0.0f); // mid-room, far from every clearance
    WriteLog log (rig.processor);
    ASSERT_TRUE (rig.press ("Listener position", kLeft));
    // Exactly one ID is logged, so a sideways nudge writes neither listener_y_m nor any other
    // parameter.
    EXPECT_EQ (log.ids, std::set<juce::String> { "listener_x_m" });

    // The log is cleared so the second press is judged on its own writes.
    log.ids.clear();
    ASSERT_TRUE (rig.press ("Listener height", kUp));
    EXPECT_EQ (log.ids, std::set<juce::String> { "listener_height_m" });
}

TEST (RoomViewKeys, TheLockedSourceConsumesItsKeysWithoutEffect)
{
    KeysRig rig;
    rig.bridge.setSourceLock (true);
    // The refresh lets the view see the new lock before any key arrives.
    rig.view.refresh();
    WriteLog log (rig.processor);
    GestureCounter gestures (*rig.bridge.param ("source_x_m"));
    for (const char* title : { "Source position", "Source height" })
        for (int key : { kUp, kDown, kLeft, kRight })
            EXPECT_TRUE (rig.press (title, key)) << title;
    // Setting a value through the accessibility interface is ignored as well.
    rig.access ("Source height")->getValueInterface()->setValue (3.0);
    EXPECT_TRUE (log.ids.empty());
    // No gesture is even begun on the locked source, and no burst opens.
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_FALSE (rig.bridge.burstIsOpen());

    // The listener still moves.
    EXPECT_TRUE (rig.press ("Listener position", kRight));
    EXPECT_FALSE (log.ids.empty());
}

TEST (RoomViewKeys, FivePresses100MsApartAreOneUndoStep)
{
    KeysRig rig;
    // The history starts empty, so every step counted later comes from these presses.
    ASSERT_FALSE (rig.bridge.canUndo());
    const float width = rig.value ("room_width_m");
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (rig.press ("Room width", kUp));
        // nowMs is the rig's stepped clock. Pumping messages lets the bridge's timer see each 100
        // ms gap, and that gap is short enough that the burst stays open.
        rig.nowMs += 100;
        pumpMessages (10);
        EXPECT_TRUE (rig.bridge.burstIsOpen()) << "press " << i;
    }
    // Once the clock moves past the quiet period, the next timer callback closes the burst.
    rig.nowMs += qv::room::ui::RoomBridge::kBurstQuietMs;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rig.bridge.burstIsOpen(); }));
    // Five presses of 0.2 m each (one 0.1 m step per wall) add 1.0 m.
    EXPECT_NEAR (rig.value ("room_width_m"), width + 1.0f, 1e-4);

    // All five presses undo as one step, back to the width from before the first press.
    EXPECT_EQ (rig.undoSteps(), 1);
    EXPECT_FLOAT_EQ (rig.value ("room_width_m"), width);
}

TEST (RoomViewKeys, AKeyDuringAMouseDragIsNotUsedAndLeavesTheDragOneUndoStep)
{
    KeysRig rig;
    ASSERT_FALSE (rig.bridge.canUndo());
    juce::Point<float> wall;
    // The centre of the right wall: the sum of its four projected corners, each divided by 4.
    for (const auto& corner : rig.s().faces[qv::room::ui::model::kRightWall])
        wall += juce::Point<float> ((float) corner.x, (float) corner.y) / 4.0f;
    // A mouse-down there starts a drag of the right wall, and the later presses are tested against
    // that open drag.
    rig.view.mouseDown (qv::test::mouseAt (rig.view, wall));
    ASSERT_EQ (rig.s().dragged, Kind::wallR);

    const float width = rig.value ("room_width_m");
    // While the drag is open, arrows, Return and accessible sets on any target are refused and
    // return false, and they open no burst.
    EXPECT_FALSE (rig.press ("Room width", kUp));
    EXPECT_FALSE (rig.press ("Listener position", kUp));
    EXPECT_FALSE (rig.press ("Room width", juce::KeyPress::returnKey));
    rig.access ("Room width")->getValueInterface()->setValue (9.0);
    EXPECT_EQ (rig.value ("room_width_m"), width);
    EXPECT_FALSE (rig.bridge.burstIsOpen());

    // Moving 40 px to the right widens the room, and releasing ends the drag.
    rig.view.mouseDrag (qv::test::mouseAt (rig.view, wall + juce::Point<float> (40.0f, 0.0f)));
    rig.view.mouseUp (qv::test::mouseAt (rig.view, wall + juce::Point<float> (40.0f, 0.0f)));
    EXPECT_GT (rig.value ("room_width_m"), width);
    // The drag's own burst closes after the quiet period, and the whole drag becomes one undo
    // step.
    rig.nowMs += qv::room::ui::RoomBridge::kBurstQuietMs;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rig.bridge.burstIsOpen(); }));
    EXPECT_EQ (rig.undoSteps(), 1);

    EXPECT_TRUE (rig.press ("Room width", kUp)); // after the release keys work again
}

TEST (RoomViewKeys, AccessibleValuesSetLimitAndParse)
{
    KeysRig rig;
    auto ceiling = rig.access ("Ceiling height");
    auto* value = ceiling->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (ceiling->getRole(), juce::AccessibilityRole::slider);
    EXPECT_FALSE (value->isReadOnly());
    // The range minimum is float 2.1 widened to double, the interval is the 0.1 m metric step, and
    // the maximum is 10 m.
    EXPECT_EQ (value->getRange().getMinimumValue(), 2.0999999046325684);
    EXPECT_EQ (value->getRange().getMaximumValue(), 10.0);
    EXPECT_EQ (value->getRange().getInterval(), 0.1);

    // 1.0 is below the range, so the value clamps to the minimum rather than being rejected.
    value->setValue (1.0);
    EXPECT_DOUBLE_EQ (rig.value ("room_height_m"), 2.0999999046325684);
    EXPECT_DOUBLE_EQ (value->getCurrentValue(), 2.0999999046325684);
    EXPECT_EQ (value->getCurrentValueAsString(), "Ceiling height 2.1 m"); // the spoken value is current at once

    // Text is parsed as a length in the current units.
    value->setValueAsString ("3.5 m");
    EXPECT_FLOAT_EQ (rig.value ("room_height_m"), 3.5f);
    rig.view.setUnits (Units::imperial);
    // After the switch to imperial the step is one inch, and 10 feet parses to 3.048 m.
    EXPECT_EQ (value->getRange().getInterval(), 0.0254);
    value->setValueAsString ("10'");
    EXPECT_FLOAT_EQ (rig.value ("room_height_m"), 3.048f);

    // Text that is not a length, and values that are not numbers, change nothing.
    GestureCounter gestures (*rig.bridge.param ("room_height_m"));
    // Empty text, a word, "nan" and a negative length are all refused. No gesture begins, and the
    // value stays at 3.048.
    for (const char* text : { "", "tall", "nan", "-3" })
        value->setValueAsString (text);
    value->setValue (std::nan (""));
    value->setValue (std::numeric_limits<double>::infinity());
    EXPECT_FLOAT_EQ (rig.value ("room_height_m"), 3.048f);
    EXPECT_EQ (gestures.begins, 0);

    // The position targets are read-only and offer no range.
    auto listener = rig.access ("Listener position");
    EXPECT_TRUE (listener->getValueInterface()->isReadOnly());
    EXPECT_FALSE (listener->getValueInterface()->getRange().isValid());
    // The spoken value of a position target is the same text the target carries.
    EXPECT_EQ (listener->getValueInterface()->getCurrentValueAsString(), rig.target ("Listener position").valueText);
}

TEST (RoomViewKeys, ListenerHeightZeroGoesToTheLowestPlaceTheClearancesAllow)
{
    KeysRig rig;
    // A zero source width, the listener centred across the room and the source 2 m to the side
    // keep the first drop clear of the source.
    rig.put ("source_width_m", 0.0f);
    rig.put ("listener_x_m", 0.0f);
    rig.put ("source_x_m", 2.0f);
    auto height = rig.access ("Listener height");
    // The height range ends at the solved room height, not at a fixed limit.
    EXPECT_EQ (height->getValueInterface()->getRange().getMaximumValue(), rig.s().frame.solved.dims.height);
    height->getValueInterface()->setValue (0.0);
    // A request for 0 puts the listener's z, the third coordinate, at 0.3, the lowest the
    // clearances allow here.
    EXPECT_NEAR (rig.s().frame.solved.listener[2], 0.3, 1e-4);

    // Straight under the source the lowest point is too near it: the placement rule moves it.
    rig.put ("listener_x_m", 2.0f);
    rig.put ("listener_y_m", rig.value ("source_y_m"));
    rig.put ("source_height_m", 0.6f);
    // solved is a reference, so after the setValue below it reads the newly solved positions.
    const auto& solved = rig.s().frame.solved;
    // The listener is within 0.05 of being straight under the source, the case where the lowest
    // point would be too near it.
    ASSERT_LT (std::hypot (solved.listener[0] - solved.source[0], solved.listener[1] - solved.source[1]), 0.05);
    height->getValueInterface()->setValue (0.0);
    const double gap = std::hypot (solved.listener[0] - solved.source[0], solved.listener[1] - solved.source[1],
                                   solved.listener[2] - solved.source[2]);
    // The 3-D gap after the drop is at least 0.5, so the listener was moved away from the source.
    EXPECT_GE (gap, 0.5 - 1e-3);
}

TEST (RoomViewKeys, TargetsTakeTheFocusInOrderAfterwardsTheChips)
{
    KeysRig rig;
    const auto order = juce::KeyboardFocusTraverser().getAllComponents (&rig.view);
    const char* titles[] = { "Listener position", "Listener height", "Source position", "Source height",
                             "Room width",        "Ceiling height",  "Room depth" };
    // 11 components: the 7 handle targets followed by 4 surface chips.
    ASSERT_EQ (order.size(), 11u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (order[i]->getTitle(), titles[i]);
        // Explicit focus orders run 1 to 7 in the order of titles.
        EXPECT_EQ (order[i]->getExplicitFocusOrder(), (int) i + 1);
        bool clicks = true, childClicks = true;
        order[i]->getInterceptsMouseClicks (clicks, childClicks);
        // The targets do not take mouse clicks, so pointer input reaches the view beneath them.
        EXPECT_FALSE (clicks);
    }
    for (size_t i = 7; i < 11; ++i)
        EXPECT_TRUE (order[i]->getTitle().startsWith ("Surfaces: "));
}

TEST (RoomViewKeys, TargetsStandOnTheDrawnHandlesAndHideWhileDimmed)
{
    KeysRig rig;
    auto& s = rig.s();
    // A target stands on a point when its box is 24 by 24 and its top-left corner is the rounded
    // point minus 12 on each axis.
    const auto centred = [] (const HandleTarget& t, juce::Point<float> at)
    {
        const auto b = t.getBounds();
        return b.getWidth() == 24 && b.getHeight() == 24 && b.getX() == juce::roundToInt (at.x) - 12
               && b.getY() == juce::roundToInt (at.y) - 12;
    };
    EXPECT_TRUE (centred (rig.target ("Listener position"), s.listenerHead));
    EXPECT_TRUE (centred (rig.target ("Listener height"), s.listenerZHandle));
    EXPECT_TRUE (centred (rig.target ("Source position"), s.sourcePoint));
    EXPECT_TRUE (centred (rig.target ("Source height"), s.sourceZHandle));
    juce::Point<float> ceiling;
    // The ceiling target sits at the average of the ceiling quad's four projected corners.
    for (const auto& p : s.faces[qv::room::ui::model::kCeiling])
        ceiling += juce::Point<float> ((float) p.x, (float) p.y) / 4.0f;
    EXPECT_TRUE (centred (rig.target ("Ceiling height"), ceiling));

    rig.put ("room_width_m", 6.0f);
    // The paint updates the targets' valueText after the write.
    rig.paint();
    EXPECT_EQ (rig.target ("Room width").valueText, "Room width 6.0 m");
    rig.view.setUnits (Units::imperial);
    // The lock needs a refresh and a paint before the targets' text shows it.
    rig.bridge.setSourceLock (true);
    rig.view.refresh();
    rig.paint();
    EXPECT_EQ (rig.target ("Room width").valueText, "Room width " + qv::room::locale::formatFeetInches (6.0));
    EXPECT_TRUE (rig.target ("Source height").valueText.endsWith (" (locked)"));
    EXPECT_TRUE (rig.target ("Listener position").valueText.endsWith (" from the source"));

    // Dimming hides every target, and undimming shows every one again after the next paint.
    rig.view.setDimmed (true);
    rig.paint();
    for (auto& t : s.handles)
        EXPECT_FALSE (t->isVisible()) << t->getTitle();
    rig.view.setDimmed (false);
    rig.paint();
    for (auto& t : s.handles)
        EXPECT_TRUE (t->isVisible()) << t->getTitle();
}
} // namespace
