// The equaliser overlay on a real processor: creating, moving, retyping, re-sloping,
// bypassing, resetting and deleting bands with mouse, wheel and keys, with the gestures and
// undo steps they make; the HUD, hit tests, accessibility, the range chip and the spectrum.

#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor/EqResponse.h"
#include "qv/editor/RoomBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using qv::room::postEqBandId;
using qv::room::ui::EqOverlay;
using qv::room::ui::RoomBridge;

// Counts the gestures the host sees on one parameter.
struct GestureCount final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};

// A parent that records the wheel events its child passes on.
struct WheelSink final : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int wheels = 0;
};

class EqOverlayTest : public testing::Test
{
protected:
    EqOverlayTest()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        rebuild();
    }

    void rebuild()
    {
        overlay.reset();
        overlay = std::make_unique<EqOverlay> (bridge, [this] { return nowMs; });
        parent.addChildComponent (*overlay);
        overlay->setBounds (0, 0, 1076, 452);
    }

    juce::RangedAudioParameter& param (int band, const char* field) { return *bridge.param (postEqBandId (band, field)); }
    float value (int band, const char* field) { return bridge.value (postEqBandId (band, field)); }
    void set (int band, const char* field, float v) { bridge.setValue (postEqBandId (band, field), v); }

    void addBand (int band, int type, float hz, float gain, float q = 0.7071f, float slope = 12.0f)
    {
        set (band, "type", static_cast<float> (type));
        set (band, "freq_hz", hz);
        set (band, "gain_db", gain);
        set (band, "q", q);
        set (band, "slope_db", slope);
        set (band, "on", 1.0f);
        overlay->refresh();
    }

    int bandsOn()
    {
        int n = 0;
        for (int b = 1; b <= 8; ++b)
            n += value (b, "on") > 0.5f ? 1 : 0;
        return n;
    }

    // Undoes everything the overlay recorded (closing an open burst first) and counts it.
    int undoSteps()
    {
        nowMs += 1000.0;
        bridge.closeBurstIfDue();
        int n = 0;
        while (processor.undoEdit())
            ++n;
        overlay->refresh(); // as the panel's timer does
        return n;
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto t = juce::Time (static_cast<juce::int64> (nowMs));
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 overlay.get(), overlay.get(), t, p, t, clicks, false);
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        overlay->mouseDown (event (p, mods, clicks));
        overlay->mouseUp (event (p, mods, clicks));
    }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys extra = {})
    {
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        overlay->mouseDown (event (from, left));
        overlay->mouseDrag (event (to, left.withFlags (extra.getRawFlags())));
        overlay->mouseUp (event (to, left));
    }

    bool key (int code, juce::ModifierKeys mods = {}) { return overlay->keyPressed (juce::KeyPress (code, mods, 0)); }

    // x of a frequency and y of a level on the overlay's plot at the current range.
    juce::Point<float> at (double hz, double db)
    {
        const auto plot = overlay->plotArea();
        const double top = overlay->shownRangeDb();
        const float x = plot.getX() + plot.getWidth() * static_cast<float> (std::log (hz / 10.0) / std::log (22800.0 / 10.0));
        return { x, plot.getBottom() - plot.getHeight() * static_cast<float> ((db + top) / (2 * top)) };
    }

    qv::room::RoomProcessor processor;
    double nowMs = 100000.0;
    RoomBridge bridge { processor, [this] { return nowMs; } };
    juce::Component parent;
    std::unique_ptr<EqOverlay> overlay;
};

TEST_F (EqOverlayTest, AClickOnEmptyPlotCreatesACutOrABellAsOneUndoStep)
{
    struct Case
    {
        double hz, db;
        int type;
        float gain;
    };
    for (auto c : { Case { 40.0, 6.0, 3, 0.0f }, Case { 18000.0, -6.0, 4, 0.0f }, Case { 1000.0, 6.0, 0, 6.0f } })
    {
        SCOPED_TRACE (c.hz);
        click (at (c.hz, c.db));
        EXPECT_EQ (bandsOn(), 1);
        EXPECT_EQ (value (1, "type"), c.type);
        EXPECT_NEAR (value (1, "freq_hz"), c.hz, c.hz * 0.01);
        EXPECT_NEAR (value (1, "gain_db"), c.gain, 0.1);
        EXPECT_EQ (value (1, "bypass"), 0.0f);
        EXPECT_EQ (overlay->selectedBand(), 0);
        EXPECT_EQ (undoSteps(), 1);
        EXPECT_EQ (bandsOn(), 0);
        nowMs += 1000.0;
    }
}

TEST_F (EqOverlayTest, ADoubleClickOnEmptyPlotCreatesExactlyOneUnbypassedBandOfEveryType)
{
    // A cut's node sits on 0 dB, away from the pointer: the double click's second press must
    // not start another creation, and the double click must not bypass the new band.
    for (double hz : { 40.0, 1000.0, 18000.0 })
    {
        SCOPED_TRACE (hz);
        const auto p = at (hz, 8.0);
        click (p);
        nowMs += 150.0;
        overlay->mouseDown (event (p, juce::ModifierKeys::leftButtonModifier, 2));
        overlay->mouseDoubleClick (event (p, juce::ModifierKeys::leftButtonModifier, 2));
        overlay->mouseUp (event (p, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_EQ (bandsOn(), 1);
        EXPECT_EQ (value (1, "bypass"), 0.0f);
        undoSteps();
        nowMs += 1000.0;
    }
    // Single clicks in quick succession each create.
    click (at (40.0, 0.0));
    nowMs += 150.0;
    click (at (50.0, 0.0));
    EXPECT_EQ (bandsOn(), 2);
}

TEST_F (EqOverlayTest, DoubleClickingANodeTogglesItsBypassAndCommandClickResetsOnlyAGain)
{
    addBand (1, 0, 1000.0f, 6.0f);
    addBand (2, 3, 100.0f, 4.0f);
    const auto bell = overlay->nodePosition (0), cut = overlay->nodePosition (1);
    overlay->mouseDoubleClick (event (bell, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (value (1, "bypass"), 1.0f);
    EXPECT_EQ (overlay->selectedBand(), 0);
    EXPECT_EQ (undoSteps(), 1);

    const auto command = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    click (cut, command);
    EXPECT_EQ (value (2, "gain_db"), 4.0f); // a cut has no gain to reset
    click (bell, command);
    EXPECT_EQ (value (1, "gain_db"), 0.0f);
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (EqOverlayTest, DraggingANodeIsOneGestureAndOneUndoStepAndACutStaysOnTheZeroLine)
{
    addBand (1, 0, 1000.0f, 0.0f);
    addBand (2, 3, 100.0f, 5.0f);
    GestureCount freq (param (1, "freq_hz"));
    const auto node = overlay->nodePosition (0);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    overlay->mouseDown (event (node + juce::Point<float> (3.0f, 2.0f)));
    for (int i = 1; i <= 5; ++i)
        overlay->mouseDrag (event (at (1000.0 * std::pow (2.0, i / 5.0), i) + juce::Point<float> (3.0f, 2.0f), left));
    overlay->mouseUp (event (at (2000.0, 5.0), left));
    EXPECT_NEAR (value (1, "freq_hz"), 2000.0f, 20.0f); // the grab offset is kept
    EXPECT_NEAR (value (1, "gain_db"), 5.0f, 0.1f);
    EXPECT_EQ (freq.begins, 1);
    EXPECT_EQ (freq.ends, 1);

    drag (overlay->nodePosition (1), at (200.0, 9.0));
    EXPECT_NEAR (value (2, "freq_hz"), 200.0f, 2.0f);
    EXPECT_EQ (value (2, "gain_db"), 5.0f);
    EXPECT_FLOAT_EQ (overlay->nodePosition (1).y, at (200.0, 0.0).y);
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (EqOverlayTest, ShiftMakesADragMoveATenthOfTheWayInLogFrequencyAndDecibels)
{
    addBand (1, 0, 1000.0f, 0.0f);
    drag (overlay->nodePosition (0), at (4000.0, 6.0), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (value (1, "freq_hz"), 1000.0 * std::pow (4.0, 0.1), 2.0);
    EXPECT_NEAR (value (1, "gain_db"), 0.6, 0.02);
}

TEST_F (EqOverlayTest, KeysAreNotUsedWhileANodeDragIsOpen)
{
    // A key nudge would open a gesture nested inside the drag's and split the undo steps.
    addBand (1, 0, 1000.0f, 0.0f);
    GestureCount freq (param (1, "freq_hz"));
    const auto left = juce::ModifierKeys::leftButtonModifier;
    overlay->mouseDown (event (overlay->nodePosition (0)));
    overlay->mouseDrag (event (at (1500.0, 2.0), left));
    const float during = value (1, "freq_hz");
    for (int code : { juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::deleteKey, juce::KeyPress::escapeKey })
        EXPECT_FALSE (key (code));
    EXPECT_EQ (value (1, "freq_hz"), during);
    EXPECT_EQ (value (1, "on"), 1.0f);
    overlay->mouseUp (event (at (1500.0, 2.0), left));
    EXPECT_EQ (freq.begins, 1);
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (EqOverlayTest, KeysStepTheSelectedBandAndARunOfThemIsOneUndoStep)
{
    addBand (1, 0, 1000.0f, 0.0f, 1.0f);
    overlay->selectBand (0);
    struct Case
    {
        int code;
        bool shift;
        const char* field;
        double expected;
    };
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    const Case cases[] {
        { juce::KeyPress::rightKey, false, "freq_hz", 1000.0 * semitone },
        { juce::KeyPress::leftKey, false, "freq_hz", 1000.0 },
        { juce::KeyPress::rightKey, true, "freq_hz", 1000.0 * std::pow (2.0, 1.0 / 120.0) },
        { juce::KeyPress::upKey, false, "gain_db", 0.5 },
        { juce::KeyPress::downKey, true, "gain_db", 0.45 },
        { juce::KeyPress::pageUpKey, false, "q", std::exp (0.2) },
        { juce::KeyPress::pageDownKey, true, "q", std::exp (0.18) },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (key (c.code, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys())) << c.field;
        EXPECT_NEAR (value (1, c.field), c.expected, c.expected * 0.002) << c.field;
        nowMs += 100.0; // within the burst
    }
    EXPECT_EQ (undoSteps(), 1);

    // A notch has no gain: Up is not consumed, Page Up still changes its Q.
    addBand (2, 5, 3000.0f, 0.0f, 2.0f);
    overlay->selectBand (1);
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    EXPECT_TRUE (key (juce::KeyPress::pageUpKey));
    EXPECT_NEAR (value (2, "q"), 2.0 * std::exp (0.2), 0.01);
    EXPECT_FALSE (key ('x'));
    EXPECT_FALSE (key (juce::KeyPress::rightKey, juce::ModifierKeys::commandModifier));

    // Delete removes the band and the selection; Escape then has nothing to clear.
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (value (2, "on"), 0.0f);
    EXPECT_EQ (overlay->selectedBand(), -1);
    EXPECT_EQ (overlay->selectedBandText(), "No band selected");
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (key (juce::KeyPress::rightKey));
}

TEST_F (EqOverlayTest, TheWheelOverANodeStepsItsQAndOverEmptyPlotScrollsTheParent)
{
    addBand (1, 3, 200.0f, 0.0f, 1.0f);
    WheelSink sink;
    sink.addAndMakeVisible (*overlay);
    const auto wheel = [&] (juce::Point<float> p, float dy, bool reversed, juce::ModifierKeys mods = {})
    {
        nowMs += 20.0; // wheel events need distinct times
        juce::MouseWheelDetails w { 0.0f, dy, reversed, false, false };
        overlay->mouseWheelMove (event (p, mods), w);
    };
    const auto node = overlay->nodePosition (0);
    wheel (node, 1.0f, false);
    EXPECT_NEAR (value (1, "q"), std::exp (0.2), 0.002);
    wheel (node, 1.0f, true);
    EXPECT_NEAR (value (1, "q"), 1.0, 0.002);
    wheel (node, -1.0f, false, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (value (1, "q"), std::exp (-0.02), 0.002);
    wheel (node, 0.0f, false);
    EXPECT_NEAR (value (1, "q"), std::exp (-0.02), 0.002);
    EXPECT_EQ (sink.wheels, 0);
    wheel (at (5000.0, 0.0), 1.0f, false);
    EXPECT_EQ (sink.wheels, 1);
    EXPECT_EQ (undoSteps(), 1);
    sink.removeChildComponent (overlay.get());
}

TEST_F (EqOverlayTest, TheHudShowsTheRowsOfEachTypeOnTheSideWithRoom)
{
    struct Case
    {
        int type;
        const char* text;
    };
    const Case cases[] {
        { 0, "EQ band 1, 1.2 kHz, +3.0 dB, Q 1.00, Bell" },
        { 1, "EQ band 1, 1.2 kHz, +3.0 dB, Low shelf" },
        { 3, "EQ band 1, 1.2 kHz, Q 1.00, 24 dB/oct, Low cut" },
        { 5, "EQ band 1, 1.2 kHz, Q 1.00, Notch" },
    };
    for (const auto& c : cases)
    {
        addBand (1, c.type, 1200.0f, 3.0f, 1.0f, 24.0f);
        overlay->selectBand (0);
        EXPECT_EQ (overlay->selectedBandText(), c.text);
    }
    set (1, "gain_db", -0.04f);
    set (1, "type", 0.0f);
    set (1, "bypass", 1.0f);
    overlay->refresh();
    EXPECT_EQ (overlay->selectedBandText(), "EQ band 1, 1.2 kHz, 0.0 dB, Q 1.00, Bell, bypassed");

    // Side: left within 160 points of the plot's right edge, back right only beyond 184.
    set (1, "bypass", 0.0f);
    set (1, "gain_db", 0.0f);
    const float right = overlay->plotArea().getRight();
    const auto hudLeftOfNode = [&] (float fromRight)
    {
        const auto p = overlay->plotArea();
        const double hz = 10.0 * std::pow (2280.0, (right - fromRight - p.getX()) / p.getWidth());
        set (1, "freq_hz", static_cast<float> (hz));
        overlay->refresh();
        const auto node = overlay->nodePosition (0);
        overlay->mouseMove (event (node));
        // The type row, the last of four, ends 62 points left of the node or 150 right of it.
        const float rowY = node.y - 42.0f + 14.0f + 3 * 19.0f;
        overlay->mouseMove (event ({ node.x - 66.0f, rowY }));
        const bool left = overlay->getTooltip() == "Chooses the band's filter type.";
        overlay->mouseMove (event ({ node.x + 146.0f, rowY }));
        const bool rightSide = overlay->getTooltip() == "Chooses the band's filter type.";
        EXPECT_NE (left, rightSide) << fromRight;
        return left;
    };
    EXPECT_TRUE (hudLeftOfNode (150.0f));
    EXPECT_TRUE (hudLeftOfNode (170.0f));
    EXPECT_FALSE (hudLeftOfNode (190.0f));
}

TEST_F (EqOverlayTest, TheHudsIconsAndRowsBypassDeleteAndReslope)
{
    addBand (1, 3, 100.0f, 0.0f, 0.71f, 12.0f);
    overlay->selectBand (0);
    overlay->refresh();
    ASSERT_EQ (overlay->hudBand(), 0);
    // The box sits right of the node: its rail 46 points right, icons 26 and 2 points above.
    const auto node = overlay->nodePosition (0);
    const float top = std::max (node.y - 42.0f, overlay->plotArea().getY());
    const juce::Point<float> bypassIcon { node.x + 46.0f, top + 16.0f }, deleteIcon { node.x + 46.0f, top + 40.0f };

    overlay->mouseMove (event (bypassIcon));
    EXPECT_EQ (overlay->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (overlay->getTooltip(), "Bypasses this band: it stays on the curve, hollow, but stops shaping the sound.");
    click (bypassIcon);
    EXPECT_EQ (value (1, "bypass"), 1.0f);

    // The slope row: third of four rows, right-aligned 10 points inside the box.
    const juce::Point<float> slopeRow { node.x + 32.0f + 128.0f - 30.0f, top + 14.0f + 2 * 19.0f };
    overlay->mouseMove (event (slopeRow));
    EXPECT_EQ (overlay->getTooltip(), "Steps the cut's slope through 12, 18, 24, 30, 36 and 48 dB per octave.");
    for (float expected : { 18.0f, 24.0f, 30.0f, 36.0f, 48.0f, 12.0f })
    {
        click (slopeRow);
        EXPECT_EQ (value (1, "slope_db"), expected);
    }
    overlay->mouseMove (event ({ node.x + 100.0f, top + 70.0f }));
    EXPECT_TRUE (overlay->getTooltip().isEmpty()); // the body elsewhere
    EXPECT_EQ (overlay->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    click (deleteIcon);
    EXPECT_EQ (value (1, "on"), 0.0f);
    EXPECT_EQ (overlay->selectedBand(), -1);
    overlay->refresh();
    EXPECT_EQ (overlay->hudBand(), -1);
    EXPECT_EQ (undoSteps(), 8);
}

TEST_F (EqOverlayTest, TheHudHoldsSevenHundredMillisecondsThenFadesOrVanishesWithReducedMotion)
{
    addBand (1, 0, 1000.0f, 3.0f);
    for (bool reduced : { false, true })
    {
        overlay->setReducedMotion (reduced);
        overlay->mouseMove (event (overlay->nodePosition (0)));
        overlay->refresh();
        EXPECT_EQ (overlay->hudBand(), 0);
        EXPECT_EQ (overlay->hudAlpha(), 1.0f);
        overlay->mouseExit (event ({ 0.0f, 0.0f }));
        nowMs += 700.0;
        overlay->refresh();
        EXPECT_EQ (overlay->hudAlpha(), 1.0f);
        nowMs += 75.0;
        overlay->refresh();
        EXPECT_NEAR (overlay->hudAlpha(), reduced ? 0.0f : 0.5f, 1e-4f);
        nowMs += 100.0;
        overlay->refresh();
        EXPECT_EQ (overlay->hudAlpha(), 0.0f);
    }
}

TEST_F (EqOverlayTest, SelectsTheFirstBandOnAndAnnouncesItsText)
{
    auto handler = overlay->createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "No band selected");
    EXPECT_TRUE (handler->getValueInterface()->isReadOnly());

    set (3, "on", 1.0f);
    set (5, "on", 1.0f);
    rebuild();
    EXPECT_EQ (overlay->selectedBand(), 2);
    EXPECT_EQ (overlay->selectedBandText(), "EQ band 3, 1000 Hz, 0.0 dB, Q 0.71, Bell");
    overlay->selectBand (3); // off: clears
    EXPECT_EQ (overlay->selectedBand(), -1);
    overlay->selectBand (4);
    EXPECT_EQ (overlay->selectedBand(), 4);
    // Switched off elsewhere (undo, automation): the selection follows.
    set (5, "on", 0.0f);
    overlay->refresh();
    EXPECT_EQ (overlay->selectedBand(), -1);
}

TEST_F (EqOverlayTest, ANinthBandIsRefusedWithAHintThatTheNextPressClears)
{
    for (int b = 1; b <= 8; ++b)
        addBand (b, 0, 100.0f * static_cast<float> (b), 0.0f);
    click (at (15000.0, -8.0));
    EXPECT_EQ (overlay->hintText(), "Up to 8 bands in Room");
    EXPECT_EQ (bandsOn(), 8);
    nowMs += 2400.0;
    overlay->refresh();
    EXPECT_EQ (overlay->hintText(), "Up to 8 bands in Room");
    nowMs += 100.0;
    overlay->refresh();
    EXPECT_TRUE (overlay->hintText().isEmpty());

    click (at (15000.0, -8.0));
    overlay->mouseDown (event (at (15000.0, 8.0)));
    EXPECT_TRUE (overlay->hintText().isEmpty());
}

TEST_F (EqOverlayTest, PressAndMoveFourPointsCreatesNothing)
{
    const auto p = at (1000.0, 0.0);
    overlay->mouseDown (event (p));
    overlay->mouseDrag (event (p + juce::Point<float> (4.0f, 0.0f)));
    overlay->mouseUp (event (p + juce::Point<float> (4.0f, 0.0f)));
    EXPECT_EQ (bandsOn(), 0);
}

TEST_F (EqOverlayTest, TheRangeFollowsTheStateWidensForTheCurveAndTheChipStepsFromThePresetInUse)
{
    bridge.setEqRangeDb (9.0f); // snaps to 6
    overlay->refresh();
    EXPECT_FLOAT_EQ (overlay->shownRangeDb(), 6.0f);

    nowMs += 16.0;
    addBand (1, 0, 1000.0f, 10.0f); // needs 12: the shown range eases there
    EXPECT_NEAR (overlay->shownRangeDb(), 12.0 - 6.0 * std::exp (-0.1), 0.01);
    nowMs += 160.0;
    overlay->refresh();
    EXPECT_NEAR (overlay->shownRangeDb(), 12.0 - 6.0 * std::exp (-1.1), 0.01);
    nowMs += 3000.0;
    overlay->refresh();
    EXPECT_FLOAT_EQ (overlay->shownRangeDb(), 12.0f);

    auto* rangeChip = overlay->getChildComponent (1);
    ASSERT_EQ (rangeChip->getTitle(), "EQ range");
    const auto centre = rangeChip->getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    rangeChip->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          rangeChip, rangeChip, now, centre, now, 1, false));
    EXPECT_FLOAT_EQ (bridge.eqRangeDb(), 30.0f); // from 12 in use, not from the chosen 6
    EXPECT_FLOAT_EQ (overlay->shownRangeDb(), 30.0f); // at once
}

TEST_F (EqOverlayTest, ThePowerChipSwitchesTheEqualiserAsOneUndoStep)
{
    auto* power = overlay->getChildComponent (0);
    ASSERT_EQ (power->getTitle(), "EQ power");
    auto handler = power->createAccessibilityHandler();
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    handler->getActions().invoke (juce::AccessibilityActionType::toggle);
    EXPECT_EQ (bridge.value ("post_eq_on"), 0.0f);
    EXPECT_FALSE (handler->getCurrentState().isChecked());
    EXPECT_EQ (undoSteps(), 1);
    overlay->refresh();
    EXPECT_TRUE (handler->getCurrentState().isChecked());
}

TEST_F (EqOverlayTest, CaptureRunsOnlyWhileShownAndHidingMidDragEndsTheGesture)
{
    const auto consumers = [&] { const int n = processor.acquireAnalyzerCapture() - 1; processor.releaseAnalyzerCapture(); return n; };
    EXPECT_EQ (consumers(), 0);
    overlay->setVisible (true);
    EXPECT_EQ (consumers(), 1);
    EXPECT_TRUE (processor.analyzerCapturing());

    addBand (1, 0, 1000.0f, 0.0f);
    GestureCount freq (param (1, "freq_hz"));
    overlay->mouseDown (event (overlay->nodePosition (0)));
    overlay->mouseDrag (event (at (1200.0, 0.0), juce::ModifierKeys::leftButtonModifier));
    overlay->setVisible (false);
    EXPECT_EQ (freq.ends, 1);
    EXPECT_EQ (consumers(), 0);
    EXPECT_FALSE (processor.analyzerCapturing());

    overlay->setVisible (true);
    overlay.reset(); // destroyed while shown
    EXPECT_EQ (consumers(), 0);
}

TEST_F (EqOverlayTest, SpectrumTicksRepaintOnlyThePlotBandTheTraceCanReach)
{
    overlay->setVisible (true);
    // Noise through the processor, so the analyser publishes frames.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    const auto feed = [&] (float level)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
        nowMs += 16.0;
    };
    juce::RectangleList<int> area;
    for (int block = 0; block < 200 && area.isEmpty(); ++block)
    {
        feed (0.0001f);
        area = overlay->tickSpectrum();
    }
    ASSERT_FALSE (area.isEmpty());
    const auto plot = overlay->plotArea();
    // The first repaint is the whole band from the plot's top (3 points of margin) to 3 below
    // it, and a point past its right edge.
    EXPECT_EQ (area.getNumRectangles(), 1);
    EXPECT_EQ (area.getBounds(), plot.withTop (plot.getY() - 3.0f).withBottom (plot.getBottom() + 3.0f).withRight (plot.getRight() + 1.0f)
                                     .getSmallestIntegerContainer());
    // Later ones stay below the trace's highest point; quiet noise stays well below 0 dB.
    juce::RectangleList<int> later;
    for (int block = 0; block < 50; ++block)
    {
        feed (0.0001f);
        if (const auto a = overlay->tickSpectrum(); ! a.isEmpty())
            later = a;
    }
    ASSERT_FALSE (later.isEmpty());
    EXPECT_GT (later.getBounds().getY(), static_cast<int> (plot.getY()) + 20);
    EXPECT_LE (later.getBounds().getBottom(), static_cast<int> (plot.getBottom()) + 3);
    EXPECT_GE (later.getBounds().getX(), static_cast<int> (plot.getX()));

    // After a resize or a hide and show the trace's old place is unknown: the next repaint
    // is the whole band again.
    for (const auto change : { 0, 1 })
    {
        if (change == 0)
            overlay->setBounds (0, 0, 1000, 420);
        else
        {
            overlay->setVisible (false);
            overlay->setVisible (true);
        }
        juce::RectangleList<int> next;
        for (int block = 0; block < 50 && next.isEmpty(); ++block)
        {
            feed (0.0001f);
            next = overlay->tickSpectrum();
        }
        const auto p = overlay->plotArea();
        ASSERT_EQ (next.getNumRectangles(), 1) << change;
        EXPECT_EQ (next.getBounds(), p.withTop (p.getY() - 3.0f).withBottom (p.getBottom() + 3.0f).withRight (p.getRight() + 1.0f)
                                         .getSmallestIntegerContainer())
            << change;
    }
}

TEST_F (EqOverlayTest, RepaintingOnlyWhatTheSpectrumTickAsksForGivesTheFullPicture)
{
    // Every pixel a tick changes must lie in the area it repaints: painting only that area
    // over the previous picture must give what a full repaint gives, at 2x as on a Retina
    // screen, while the trace rises and falls through the bands' curves and a HUD.
    addBand (1, 0, 300.0f, 6.0f, 1.0f);
    addBand (2, 3, 60.0f, 0.0f);
    addBand (3, 2, 6000.0f, -5.0f);
    overlay->selectBand (0);
    overlay->setVisible (true);
    overlay->mouseMove (event (overlay->nodePosition (0), {})); // holds the HUD up
    constexpr float scale = 2.0f;
    const auto paint = [&] (juce::Image& image, const juce::RectangleList<int>* only)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (only != nullptr)
            g.reduceClipRegion (*only);
        g.getInternalContext().setFill (juce::Colours::transparentBlack);
        g.getInternalContext().fillRect (overlay->getLocalBounds(), true);
        overlay->paintEntireComponent (g, true);
    };
    const auto w = static_cast<int> (1076 * scale), h = static_cast<int> (452 * scale);
    juce::Image kept (juce::Image::ARGB, w, h, true), full (juce::Image::ARGB, w, h, true);
    paint (kept, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (11);
    int partial = 0, compared = 0;
    for (int block = 0; block < 60; ++block)
    {
        const float level = (block / 6) % 2 == 0 ? 0.3f : 0.002f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
        nowMs += 16.0;
        const auto area = overlay->tickSpectrum();
        if (area.isEmpty())
            continue;
        int covered = 0;
        for (const auto& r : area)
            covered += r.getWidth() * r.getHeight();
        partial += covered < area.getBounds().getWidth() * area.getBounds().getHeight() / 2 ? 1 : 0;
        paint (kept, &area);
        paint (full, nullptr);
        ++compared;
        // A pixel on an edge that crosses the clip's bounds may come out a few levels apart
        // from an unclipped paint (the rasteriser steps such an edge from the clip's top and
        // pulls it 1/256 pixel inside the clip's right bound; a repaint of the whole band
        // under the trace does the same); one the repaint missed keeps an older trace and is
        // off by far more.
        const juce::Image::BitmapData a (kept, juce::Image::BitmapData::readOnly), b (full, juce::Image::BitmapData::readOnly);
        int seamPixels = 0, wrongPixels = 0;
        for (int y = 0; y < h; ++y)
        {
            const auto* pa = a.getLinePointer (y);
            const auto* pb = b.getLinePointer (y);
            for (int i = 0; i < w * 4; i += 4)
            {
                int most = 0;
                for (int c = 0; c < 4; ++c)
                    most = std::max (most, std::abs (pa[i + c] - pb[i + c]));
                seamPixels += most > 0 ? 1 : 0;
                wrongPixels += most > 4 ? 1 : 0;
            }
        }
        ASSERT_EQ (wrongPixels, 0) << "after block " << block;
        EXPECT_LT (seamPixels, w * h / 1000) << "after block " << block;
    }
    EXPECT_GE (compared, 20);
    EXPECT_GT (partial, compared / 2); // most ticks repaint well under half of their band
}
} // namespace

namespace
{
TEST_F (EqOverlayTest, BypassDimsThePlotButNotTheHudAndAnOffEqualiserDrawsADashedSumAndNoFill)
{
    addBand (1, 0, 1000.0f, 6.0f, 1.0f);
    overlay->selectBand (0);
    overlay->refresh();
    ASSERT_EQ (overlay->hudBand(), 0);
    const auto render = [&] { return overlay->createComponentSnapshot (overlay->getLocalBounds(), true, 1.0f); };
    const auto brightness = [] (juce::Colour c) { return c.getBrightness() * c.getFloatAlpha(); };
    const auto node = overlay->nodePosition (0).toInt();
    const juce::Point<int> hudBody { node.x + 100, node.y + 30 }; // inside the HUD's box, below its rows
    const juce::Point<int> underBell { node.x, node.y + 60 };     // inside the selected bell's fill

    const auto plain = render();
    overlay->setBypassed (true);
    const auto bypassed = render();
    overlay->setBypassed (false);
    EXPECT_LT (brightness (bypassed.getPixelAt (node.x, node.y)), 0.5f * brightness (plain.getPixelAt (node.x, node.y)));
    EXPECT_EQ (bypassed.getPixelAt (hudBody.x, hudBody.y), plain.getPixelAt (hudBody.x, hudBody.y));

    // Off: no fill under the selected band; the sum along 0 dB is dashed, dark every few points.
    set (1, "on", 1.0f);
    bridge.setValue ("post_eq_on", 0.0f);
    overlay->refresh();
    const auto off = render();
    EXPECT_GT (brightness (plain.getPixelAt (underBell.x, underBell.y)), brightness (off.getPixelAt (underBell.x, underBell.y)));
    const int zeroY = juce::roundToInt (at (100.0, 0.0).y);
    int lit = 0, dark = 0;
    for (int x = 100; x < 300; ++x)
        (brightness (off.getPixelAt (x, zeroY)) > 0.3f ? lit : dark) += 1;
    EXPECT_GT (lit, 40);
    EXPECT_GT (dark, 40);
}

TEST_F (EqOverlayTest, EveryRestingBandsCurveIsDrawnWhereItStandsApartFromTheOthers)
{
    namespace eq = qv::room::ui::eq;
    // The review tool's sample: every type, the 12 kHz bell bypassed.
    const eq::Band sample[] {
        { true, false, eq::lowCut, 40.0, 0.0, 0.71, 24.0 },     { true, false, eq::lowShelf, 150.0, 3.5, 0.7071, 12.0 },
        { true, false, eq::bell, 420.0, -5.0, 1.4, 12.0 },      { true, false, eq::bell, 1800.0, 4.5, 1.1, 12.0 },
        { true, false, eq::notch, 3600.0, 0.0, 6.0, 12.0 },     { true, false, eq::highShelf, 8000.0, -3.0, 0.71, 12.0 },
        { true, true, eq::bell, 12000.0, 6.0, 2.0, 12.0 },      { true, false, eq::highCut, 19000.0, 0.0, 0.71, 36.0 },
    };
    struct Case
    {
        int count, selected; // the first `count` bands on; the selected one is filled, not stroked
    };
    overlay->setReducedMotion (true); // the range settles at once and the HUD leaves after its hold
    constexpr float scale = 2.0f;
    for (const auto c : { Case { 2, -1 }, Case { 3, 1 }, Case { 8, -1 } })
    {
        SCOPED_TRACE (c.count);
        eq::Bands bands {};
        for (int b = 0; b < eq::kBands; ++b)
        {
            if (b < c.count)
            {
                const auto& s = sample[b];
                bands[(size_t) b] = s;
                addBand (b + 1, s.type, (float) s.freqHz, (float) s.gainDb, (float) s.q, (float) s.slopeDb);
                set (b + 1, "bypass", s.bypass ? 1.0f : 0.0f);
            }
            else
                set (b + 1, "on", 0.0f);
        }
        overlay->refresh();
        overlay->selectBand (c.selected);
        nowMs += 1000.0; // past the HUD's hold
        ASSERT_EQ (overlay->selectedBand(), c.selected);
        eq::Response response;
        response.update (bands, true, 48000.0);

        const auto image = overlay->createComponentSnapshot (overlay->getLocalBounds(), true, scale);
        ASSERT_EQ (overlay->hudAlpha(), 0.0f);
        const auto plot = overlay->plotArea();
        const auto yOf = [&] (int band, size_t i)
        {
            const bool flat = band < 0 ? false : bands[(size_t) band].bypass;
            const float db = band < 0 ? response.sumDb[i] : flat ? 0.0f : response.bandDb[(size_t) band][i];
            return at (response.freqs[i], db).y;
        };
        for (int b = 0; b < c.count; ++b)
        {
            // A bypassed band's flat line lies under every other band's tail: nowhere its own.
            if (b == c.selected || bands[(size_t) b].bypass)
                continue;
            SCOPED_TRACE (b);
            // The grid point where this curve is farthest from the sum and every other curve,
            // clear of the nodes, the selected band's fill and the plot's edges.
            const auto xOf = [&] (size_t i) { return at (response.freqs[i], 0.0).x; };
            const auto gapTo = [&] (int other, size_t i)
            {
                const juce::Point<float> p { xOf (i), yOf (b, i) };
                float gap = std::numeric_limits<float>::max();
                for (size_t j = i >= 16 ? i - 16 : 0; j < std::min<size_t> (i + 16, eq::kGridPoints); ++j)
                    gap = std::min (gap, p.getDistanceFrom ({ xOf (j), yOf (other, j) }));
                return gap;
            };
            size_t best = 0;
            float bestGap = 0.0f;
            for (size_t i = 0; i < eq::kGridPoints; ++i)
            {
                const float x = xOf (i), y = yOf (b, i);
                if (x < plot.getX() + 4.0f || x > plot.getRight() - 4.0f || y < plot.getY() + 4.0f || y > plot.getBottom() - 24.0f)
                    continue;
                float gap = gapTo (-1, i);
                bool clear = true;
                for (int o = 0; o < c.count; ++o)
                {
                    if (o != b)
                        gap = std::min (gap, gapTo (o, i));
                    clear = clear && overlay->nodePosition (o).getDistanceFrom ({ x, y }) > 16.0f;
                }
                if (c.selected >= 0)
                {
                    const float edge = yOf (c.selected, i), zero = at (1000.0, 0.0).y;
                    clear = clear && (y < std::min (edge, zero) - 4.0f || y > std::max (edge, zero) + 4.0f);
                }
                if (clear && gap > bestGap)
                {
                    bestGap = gap;
                    best = i;
                }
            }
            ASSERT_GE (bestGap, 6.0f) << "no place where the curve stands apart";
            // The 1-point stroke in the resting grey at alpha 0.45 fully covers a pixel at 2x;
            // grid lines stay at or below 0.16, the sum's glow is out of reach.
            const float x = xOf (best), y = yOf (b, best);
            float alpha = 0.0f;
            for (int row = juce::roundToInt (y * scale) - 3; row <= juce::roundToInt (y * scale) + 3; ++row)
                alpha = std::max (alpha, image.getPixelAt (juce::roundToInt (x * scale), row).getFloatAlpha());
            EXPECT_GT (alpha, 0.4f) << "at " << response.freqs[best] << " Hz";
        }
    }
}
} // namespace
