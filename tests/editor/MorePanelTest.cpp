/*
 * Checks the More panel's five sliders with their readouts, its mic and distance-law switches and
 * its source lock, each bound through a RoomBridge to a real processor. Tests read layout and
 * bindings, drive controls with synthetic mouse events, and check that each edit is one gesture
 * and one undo step. State changed through the bridge reaches the panel's controls only when
 * refresh runs. setUnits switches the source-width readout between metric and imperial and
 * reformats it at once.
 */
#include "GestureCounter.h"
#include "ShellFixture.h"
#include "../ui_kit/SyntheticMouse.h"

#include "qv/editor/MorePanel.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/ToggleRow.h"
#include "qv/editor/ValueReadout.h"

#include <memory>

using qv::room::locale::Units;
using qv::room::ui::MorePanel;
using shell_test::ShellFixture;

namespace
{
class MorePanelTest : public ShellFixture
{
protected:
    MorePanelTest() { panel = std::make_unique<MorePanel> (bridge); }

    juce::RangedAudioParameter& param (const char* id) { return *processor.getParameters().getParameter (id); }

    double now = 5000.0;
    qv::room::ui::RoomBridge bridge { processor, [this] { return now; } };
    std::unique_ptr<MorePanel> panel;
};

TEST_F (MorePanelTest, SlidersChipsAndChoicesSitAtTheirPlacesBoundToTheirParameters)
{
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1100, 150));
    struct Case
    {
        const char* id;
        juce::Rectangle<int> slider, readout;
    };
    // Sliders start 219 apart from x 16 and are 191 wide, except source width at 192. Each 76 wide
    // readout ends where its slider ends: 131 + 76 = 207 = 16 + 191.
    const Case cases[] = {
        { "diffusion_pct", { 16, 64, 191, 24 }, { 131, 32, 76, 24 } },
        { "low_decay_x", { 235, 64, 191, 24 }, { 350, 32, 76, 24 } },
        { "source_width_m", { 454, 64, 192, 24 }, { 570, 32, 76, 24 } },
        { "direct_db", { 674, 64, 191, 24 }, { 789, 32, 76, 24 } },
        { "output_db", { 893, 64, 191, 24 }, { 1008, 32, 76, 24 } },
    };
    for (int i = 0; i < MorePanel::kNumSliders; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        EXPECT_EQ (panel->slider (i).getBounds(), c.slider);
        EXPECT_EQ (panel->readout (i).getBounds(), c.readout);
        EXPECT_EQ (panel->readout (i).getRight(), panel->slider (i).getRight());
        EXPECT_EQ (panel->slider (i).boundParameter(), &param (c.id));
        EXPECT_EQ (panel->readout (i).boundParameter(), &param (c.id));
        // Keyboard focus runs 1 to 5 from left to right.
        EXPECT_EQ (panel->slider (i).getExplicitFocusOrder(), i + 1);
        // Only the Direct slider says how to place the sound.
        EXPECT_EQ (panel->slider (i).getTooltip().contains ("place the sound in the room"), i == 3);
        EXPECT_TRUE (panel->slider (i).getTooltip().contains (": drag, or Ctrl + click to reset to default."));
    }
    EXPECT_TRUE (panel->slider (3).getTooltip().endsWith (juce::String::fromUTF8 (" Use it with Mix at 100\xc2\xa0% to place the sound in the room.")));

    // One row at y 98: mic after its caption, law after mic and its caption, then the lock.
    auto& mic = panel->micSwitch();
    auto& law = panel->lawSwitch();
    auto& lock = panel->lockSwitch();
    for (juce::Component* c : { (juce::Component*) &mic, (juce::Component*) &law, (juce::Component*) &lock })
    {
        EXPECT_EQ (c->getY(), 98);
        EXPECT_EQ (c->getHeight(), 24);
    }
    // 60 is a lower bound for a caption's width, and 22 is the gap between groups. Law starts past
    // mic's right edge plus the gap and its caption, and the lock follows law by exactly the gap.
    EXPECT_GT (mic.getX(), 16 + 60); // past the caption "LISTENER MIC"
    EXPECT_GT (law.getX(), mic.getRight() + 22 + 60);
    EXPECT_EQ (lock.getX(), law.getRight() + 22);
    // Each switch is exactly as wide as its segments together.
    EXPECT_EQ (mic.getWidth(), mic.widths[0] + mic.widths[1]);
    EXPECT_EQ (law.getWidth(), law.widths[0] + law.widths[1] + law.widths[2]);
    EXPECT_EQ (mic.items, (juce::StringArray { "Near-spaced", "Coincident" }));
    EXPECT_EQ (law.items, (juce::StringArray { "Physical", "Gentle", "Constant" }));
    EXPECT_LE (lock.getRight(), 1100);
}

TEST_F (MorePanelTest, EachControlIsOneGestureAndOneUndoStep)
{
    auto& slider = panel->slider (0);
    const float before = value ("diffusion_pct");
    {
        GestureCounter gestures (param ("diffusion_pct"));
        // The drags carry the press position at x 40. The whole press, two drags and release must
        // make one begin and one end, so one undo restores the value.
        slider.mouseDown (qv::test::mouseAt (slider, { 40.0f, 12.0f }));
        slider.mouseDrag (qv::test::mouseAt (slider, { 120.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 40.0f, 12.0f }));
        slider.mouseDrag (qv::test::mouseAt (slider, { 150.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 40.0f, 12.0f }));
        slider.mouseUp (qv::test::mouseAt (slider, { 150.0f, 12.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 40.0f, 12.0f }));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
    EXPECT_NE (value ("diffusion_pct"), before);
    ASSERT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (value ("diffusion_pct"), before);

    auto& law = panel->lawSwitch();
    const float lawBefore = value ("distance_law");
    {
        GestureCounter gestures (param ("distance_law"));
        // 4 px past the first two segments lands in the third, index 2. The switch commits on
        // press, so mouseDown alone is a complete gesture and sets distance_law to 2.
        const float x = static_cast<float> (law.widths[0] + law.widths[1]) + 4.0f; // the third segment
        law.mouseDown (qv::test::mouseAt (law, { x, 12.0f }));
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
    EXPECT_EQ (value ("distance_law"), 2.0f);
    EXPECT_EQ (law.selected, 2);
    ASSERT_TRUE (bridge.undo());
    EXPECT_EQ (value ("distance_law"), lawBefore);
}

TEST_F (MorePanelTest, TheLockFollowsTheBridgeBothWays)
{
    auto& lock = panel->lockSwitch();
    ASSERT_FALSE (lock.on);
    // A release on the lock flips it and sets the bridge's source lock.
    lock.mouseUp (qv::test::mouseAt (lock, { 10.0f, 12.0f }));
    EXPECT_TRUE (bridge.sourceLock());

    // A preset or undo moves the lock: the switch follows at the next refresh.
    bridge.setSourceLock (false);
    // setSourceLock leaves the switch unchanged, and only refresh reads the new state back.
    EXPECT_TRUE (lock.on);
    panel->refresh();
    EXPECT_FALSE (lock.on);
}

TEST_F (MorePanelTest, SourceWidthReadsInTheChosenUnitsAndReformatsAtOnce)
{
    auto& chip = panel->readout (2);
    set ("source_width_m", 1.0f);
    panel->setUnits (Units::metric);
    EXPECT_EQ (chip.shownText, "1.00 m");
    // setUnits reformats the readout without any parameter change, using the same feet-and-inches
    // formatter the test calls.
    panel->setUnits (Units::imperial); // no value change: the chip still shows the new units
    EXPECT_EQ (chip.shownText, qv::room::locale::formatFeetInches (1.0));
    set ("source_width_m", 0.005f);
    // 0.005 m reads as "Point" once refresh picks up the new value.
    panel->refresh();
    EXPECT_EQ (chip.shownText, "Point");

    panel->setUnits (Units::metric);
    struct Case
    {
        const char* typed;
        float metres;
    };
    // Plain numbers are metres in metric mode, and "Point" matches in any case and with blanks
    // trimmed, giving 0. Feet and inches are accepted too: 3 ft 3 in is 39 in × 0.0254 = 0.9906 m.
    // Each case starts from 1.5 m, so a rejected commit would fail the value check.
    for (const auto& c : { Case { "0.5", 0.5f }, Case { " POINT ", 0.0f }, Case { "Point", 0.0f }, Case { "3' 3\"", 0.9906f } })
    {
        SCOPED_TRACE (c.typed);
        set ("source_width_m", 1.5f);
        EXPECT_TRUE (chip.commitText (c.typed));
        EXPECT_NEAR (value ("source_width_m"), c.metres, 0.01f);
    }
    // Text that is no number, length or "Point" commits nothing.
    EXPECT_FALSE (chip.commitText ("wide"));
}
} // namespace
