/*
 * Tests RoomSlider's mouse and key handling against the fixture's processor parameters. Each test
 * binds the slider to a parameter found by id, counts host gestures with GestureCounter, feeds
 * mouse and key events straight into the slider, then checks plain values through value() and
 * normalised values through norm(). The slider stays bound across cases within a test, so each
 * case first resets the parameter and measures gestures as a change from the previous count.
 * Rebinding and unbound use are checked last.
 */
#include "GestureCounter.h"
#include "ShellFixture.h"
#include "../ui_kit/SyntheticMouse.h"

#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomSlider.h"

using qv::room::ui::RoomSlider;
using qv::test::mouseAt;
using shell_test::ShellFixture;

namespace
{
class RoomSliderTest : public ShellFixture
{
protected:
    // The 58 by 58 bounds put the centre at (29, 29), the press point every test uses.
    RoomSliderTest() { slider.setBounds (0, 0, 58, 58); }

    // The lookup result is dereferenced without a check, so every id passed here has to exist in
    // the processor.
    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameters().getParameter (id); }
    // The normalised 0..1 value, as opposed to value(), which reads in the parameter's own units.
    float norm (const char* id) { return param (id).getValue(); }

    // With a vertical rotary drag, moving the pointer up raises the value, so the tests drag by
    // translating y negatively.
    RoomSlider slider { juce::Slider::RotaryVerticalDrag };
    const juce::Point<float> centre { 29.0f, 29.0f };
};

const auto cmd = juce::ModifierKeys::commandModifier;
const auto left = juce::ModifierKeys::leftButtonModifier;

TEST_F (RoomSliderTest, CommandClickResetsToTheDefaultAsOneGestureAndOtherChordsArePlainPresses)
{
    auto& mix = param ("mix_pct");
    slider.bind (mix);
    GestureCounter gestures (mix);

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        bool resets;
    };
    // Only a left-button press with Command (Shift may be added) resets; a right-button press with
    // Command is treated as a plain press.
    const Case cases[] = {
        { "command", juce::ModifierKeys (cmd | left), true },
        { "command with shift", juce::ModifierKeys (cmd | left | juce::ModifierKeys::shiftModifier), true },
        // Ctrl is the Command modifier here, so Ctrl+Command is no separate chord.
        { "plain press", juce::ModifierKeys (left), false },
        { "right button with command", juce::ModifierKeys (cmd | juce::ModifierKeys::rightButtonModifier), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starting each case at 80 keeps it away from 25, the mix default the reset must reach.
        set ("mix_pct", 80.0f);
        // The counter keeps accumulating across cases, so ends are measured relative to this
        // snapshot.
        const int before = gestures.ends;
        slider.mouseDown (mouseAt (slider, centre, c.mods));
        // A drag after the reset is ignored until release.
        slider.mouseDrag (mouseAt (slider, centre.translated (0, -40), c.mods, 1, centre));
        slider.mouseUp (mouseAt (slider, centre.translated (0, -40), c.mods, 1, centre));
        if (c.resets)
        {
            EXPECT_FLOAT_EQ (value ("mix_pct"), 25.0f);
            EXPECT_EQ (gestures.ends - before, 1);
        }
        else
        {
            // A plain press followed by a 40 px upward drag only has to end somewhere other than
            // the default.
            EXPECT_NE (value ("mix_pct"), 25.0f);
        }
        // Whether the case reset or dragged, the release must leave no gesture open.
        EXPECT_FALSE (gestures.open());
    }
}

TEST_F (RoomSliderTest, KeysStepOneGestureEachAndSkipCommandChords)
{
    auto& mix = param ("mix_pct");
    slider.bind (mix);
    GestureCounter gestures (mix);
    int nudges = 0, afters = 0;
    slider.onNudge = [&] { ++nudges; };
    slider.afterNudge = [&] { ++afters; };

    using K = juce::KeyPress;
    struct Case
    {
        K key;
        float from, to; // normalised
    };
    // Arrows step 0.01 normalised, Shift plus an arrow steps 0.001, a page steps 0.1, and Home and
    // End jump to the ends; for example, 0.5 plus 0.01 gives 0.51. The last case is clamped at 1.0
    // but still counts as a handled step.
    const Case cases[] = {
        { K (K::upKey), 0.5f, 0.51f },
        { K (K::rightKey), 0.5f, 0.51f },
        { K (K::downKey), 0.5f, 0.49f },
        { K (K::upKey, juce::ModifierKeys::shiftModifier, 0), 0.5f, 0.501f },
        { K (K::pageUpKey), 0.5f, 0.6f },
        { K (K::pageDownKey), 0.5f, 0.4f },
        { K (K::homeKey), 0.5f, 0.0f },
        { K (K::endKey), 0.5f, 1.0f },
        { K (K::upKey), 1.0f, 1.0f }, // stays at the top
    };
    int steps = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // Setting the start value directly opens no gesture, so begins and ends below count only
        // the key steps.
        mix.setValueNotifyingHost (c.from);
        EXPECT_TRUE (slider.keyPressed (c.key));
        ++steps;
        EXPECT_NEAR (norm ("mix_pct"), c.to, 1e-4f);
        // Begins and ends both equal the number of steps, so each press opens and closes exactly
        // one gesture, including the clamped press at the top.
        EXPECT_EQ (gestures.begins, steps);
        EXPECT_EQ (gestures.ends, steps);
    }
    EXPECT_EQ (nudges, steps);
    EXPECT_EQ (afters, steps);

    // Command and Alt chords are left unhandled so that they can reach other handlers.
    for (const auto mods : { juce::ModifierKeys::commandModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (slider.keyPressed (juce::KeyPress (K::upKey, mods, 0)));
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a')));
    // None of the rejected keys started a gesture.
    EXPECT_EQ (gestures.begins, steps);

    // A seven-choice parameter steps by one choice, a page by three.
    auto& note = param ("predelay_note");
    slider.bind (note);
    note.setValueNotifyingHost (0.0f);
    slider.keyPressed (K (K::upKey));
    // Seven choices give a normalised step of 1/6, so Up from 0 gives 1/6 and Page Up then adds
    // three steps, reaching 4/6.
    EXPECT_NEAR (note.getValue(), 1.0f / 6.0f, 1e-4f);
    slider.keyPressed (K (K::pageUpKey));
    EXPECT_NEAR (note.getValue(), 4.0f / 6.0f, 1e-4f);
}

TEST_F (RoomSliderTest, NoKeyOrWheelStepInsideAnOpenDrag)
{
    // A step inside the drag would begin and end a gesture of its own within the drag's and
    // the rest of the drag would reach the history outside any gesture.
    auto& mix = param ("mix_pct");
    slider.bind (mix);
    GestureCounter gestures (mix);
    int nudges = 0;
    slider.onNudge = [&] { ++nudges; };

    // The helper leaves the drag open, with one begin and no end, which is what the checks below
    // depend on.
    qv::test::pressAndDragUp (slider, 20.0f);
    ASSERT_TRUE (slider.isDragging());
    const float during = value ("mix_pct");
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    slider.mouseWheelMove (mouseAt (slider, centre), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (value ("mix_pct"), during);
    EXPECT_EQ (nudges, 0);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0);

    // Continuing the same drag 40 px up from the centre raises the value past its mid-drag
    // reading.
    slider.mouseDrag (mouseAt (slider, centre.translated (0, -40), left, 1, centre));
    slider.mouseUp (mouseAt (slider, centre.translated (0, -40), left, 1, centre));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GT (value ("mix_pct"), during);

    // The whole drag is one undo step back to where it started.
    ASSERT_TRUE (processor.undoEdit());
    EXPECT_FLOAT_EQ (value ("mix_pct"), 25.0f);
}

TEST_F (RoomSliderTest, ARunOfKeyStepsThroughTheBridgeIsOneUndoStep)
{
    double now = 1000.0;
    // The bridge reads time through this function, so the test can move the clock forward by hand.
    qv::room::ui::RoomBridge bridge (processor, [&] { return now; });
    slider.bind (param ("stereo_pct"));
    // Routing every nudge through nudgeBurst gathers the five steps into one burst.
    slider.onNudge = [&] { bridge.nudgeBurst(); };
    for (int i = 0; i < 5; ++i)
        slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // Advancing the clock by 400 makes the open burst due to close on the next check.
    now += 400.0;
    bridge.closeBurstIfDue();
    ASSERT_FALSE (bridge.burstIsOpen());
    EXPECT_GT (value ("stereo_pct"), 100.0f);
    ASSERT_TRUE (bridge.undo());
    // The five steps carried stereo above its start of 100, and one undo brings it all the way
    // back.
    EXPECT_FLOAT_EQ (value ("stereo_pct"), 100.0f);
}

TEST_F (RoomSliderTest, ReturnAndDoubleClickOpenTheOwnersEditorAndTheDoubleClicksDragIsIgnored)
{
    slider.bind (param ("mix_pct"));
    // Without an onOpen handler, Return goes unhandled.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); // no action: not used
    int opens = 0;
    slider.onOpen = [&] { ++opens; };
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (opens, 1);

    slider.mouseDown (mouseAt (slider, centre));
    slider.mouseDoubleClick (mouseAt (slider, centre, left, 2));
    EXPECT_EQ (opens, 2);
    const float before = value ("mix_pct");
    slider.mouseDrag (mouseAt (slider, centre.translated (0, -30), left, 2, centre));
    slider.mouseUp (mouseAt (slider, centre.translated (0, -30), left, 2, centre));
    // The drag that follows a double-click leaves the value unchanged.
    EXPECT_EQ (value ("mix_pct"), before);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled()); // JUCE's jump to the default stays off
}

TEST_F (RoomSliderTest, RebindingKeepsAnOpenDragOnTheSameParameterAndEndsItOnAnother)
{
    auto& mix = param ("mix_pct");
    auto& stereo = param ("stereo_pct");
    slider.bind (mix);
    GestureCounter mixGestures (mix);
    qv::test::pressAndDragUp (slider, 10.0f);
    // Binding the same parameter again keeps the drag and its gesture open.
    slider.bind (mix);
    EXPECT_TRUE (slider.isDragging());
    EXPECT_TRUE (mixGestures.open());

    slider.bind (stereo);
    EXPECT_EQ (mixGestures.ends, 1);
    EXPECT_FALSE (slider.isDragging());
    // Rebinding takes the reset value from the new parameter's default, which is 100 for stereo.
    EXPECT_EQ (slider.resetValue, std::optional<double> (100.0));

    // An unbound slider ignores keys and steps and takes Ctrl-click as a plain press.
    RoomSlider unbound (juce::Slider::LinearHorizontal);
    EXPECT_FALSE (unbound.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // There is no assertion here; the call only has to return while no parameter is bound.
    unbound.nudgeTo (0.5f);
}
} // namespace
