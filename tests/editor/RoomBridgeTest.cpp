/*
 * Checks RoomBridge, the editor's link to a RoomProcessor. It covers parameter writes that snap,
 * clamp and ignore NaN, and undo steps formed from gestures and from nudge bursts that close 300
 * ms after the last nudge. It also covers A/B flips and preset loads that advance the load
 * counter, the edited flag for factory and user presets, and the UI-state setters. Last come the
 * scene parameters and decay estimate, and how parameter changes from any thread are coalesced
 * into one onChange on the message thread. The fixture hands the bridge a clock that reads nowMs,
 * so tests move time by hand, and HostSide counts what a host listener would see of one parameter.
 */
#include "MessagePump.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/editor/RoomBridge.h"

#include "../plugin_core/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using qv::room::ui::RoomBridge;
namespace a1 = qv::rvb::room::design::a1;

// Counts what the host would see of one parameter.
struct HostSide final : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and deregisters in the destructor, so it must not outlive its
    // parameter.
    explicit HostSide (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostSide() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    // Picks begins or ends by reference and increments whichever one it picked.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
};

class BridgeFixture : public testing::Test
{
protected:
    BridgeFixture()
    {
        bridge.onChange = [this] { ++changes; };
    }

    qv::room::RoomProcessor processor;
    double nowMs = 1000.0;
    // Declared after processor so that it is built from an existing processor; the lambda reads
    // nowMs each time, so changing the field moves the bridge's clock.
    RoomBridge bridge { processor, [this] { return nowMs; } };
    int changes = 0;
};

TEST_F (BridgeFixture, NudgesAHundredMillisecondsApartBecomeOneStepClosedThreeHundredAfterTheLast)
{
    const float width = bridge.value ("room_width_m");
    // Three nudges 100 ms apart extend the same open burst, and undo is already possible while the
    // burst is open.
    for (int i = 1; i <= 3; ++i)
    {
        bridge.nudgeBurst();
        bridge.setValue ("room_width_m", width + 0.1f * static_cast<float> (i));
        EXPECT_TRUE (bridge.canUndo());
        EXPECT_FALSE (bridge.canRedo());
        nowMs += 100.0;
    }
    // The third nudge was at 1200 ms and the clock now reads 1499, so the burst stays open and
    // nothing is reported; at 1500 it closes and onChange fires once.
    nowMs += 199.0; // 299 ms after the third nudge
    bridge.closeBurstIfDue();
    EXPECT_TRUE (bridge.burstIsOpen());
    EXPECT_EQ (changes, 0);

    nowMs += 1.0;
    bridge.closeBurstIfDue();
    EXPECT_FALSE (bridge.burstIsOpen());
    EXPECT_EQ (changes, 1);

    ASSERT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (bridge.value ("room_width_m"), width);
    EXPECT_FALSE (bridge.undo()); // the three nudges were the only step
    EXPECT_TRUE (bridge.canRedo());
}

TEST_F (BridgeFixture, UndoDuringABurstClosesItAndUndoesThatVeryStep)
{
    // setValues records a step of its own, which the undo below must leave alone.
    bridge.setValues ({ { "decay_s", 2.0f } }); // an earlier step that must survive
    changes = 0;
    bridge.nudgeBurst();
    bridge.setValue ("decay_s", 2.5f);
    bridge.nudgeBurst();
    bridge.setValue ("decay_s", 3.0f);

    EXPECT_TRUE (bridge.undo());
    EXPECT_FALSE (bridge.burstIsOpen());
    EXPECT_EQ (changes, 2); // the close, then the undo
    // Undo goes back to before the whole burst, to 2.0 and not 2.5.
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 2.0f);
    EXPECT_TRUE (bridge.redo());
    // Redo restores the burst's last value.
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 3.0f);
}

TEST_F (BridgeFixture, TheBurstClosesOnItsOwnTimerAndWhenTheBridgeGoes)
{
    {
        // Built without a clock, this bridge closes its burst on its own timer, so the test pumps
        // messages until that happens.
        RoomBridge realClock (processor);
        int closes = 0;
        realClock.onChange = [&] { ++closes; };
        realClock.nudgeBurst();
        realClock.setValue ("mix_pct", 40.0f);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! realClock.burstIsOpen(); }));
        EXPECT_GE (closes, 1);

        realClock.nudgeBurst();
        realClock.setValue ("mix_pct", 50.0f);
    } // destroyed with the burst open: the step is still recorded
    // The fixture's bridge can undo the step left by the destroyed bridge, and restores 40 from
    // the first, separate burst.
    EXPECT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (bridge.value ("mix_pct"), 40.0f);
}

TEST_F (BridgeFixture, SetValueSnapsClampsAndNotifiesOnlyOnChange)
{
    struct Case
    {
        const char* id;
        float request, expected;
    };
    const Case cases[] = {
        { "post1_slope_db", 15.1f, 18.0f }, // 12..48 in steps of 6
        { "post1_slope_db", 14.9f, 12.0f },
        { "post1_slope_db", 1000.0f, 48.0f },
        { "post1_slope_db", -1000.0f, 12.0f },
        { "surfaces", 1.6f, 2.0f },
        { "room_width_m", 1.0e9f, bridge.param ("room_width_m")->getNormalisableRange().end },
        { "mix_pct", std::numeric_limits<float>::infinity(), 100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " " << c.request);
        HostSide host (*bridge.param (c.id));
        bridge.setValue (c.id, c.request);
        EXPECT_FLOAT_EQ (bridge.value (c.id), c.expected);
        const int sent = host.values;
        // A repeat write of the same value sends nothing to the host.
        bridge.setValue (c.id, c.request); // the value it already has
        EXPECT_EQ (host.values, sent);
        EXPECT_EQ (host.begins, 0); // setValue brackets nothing itself
    }
}

TEST_F (BridgeFixture, ANotANumberNeverReachesAParameterButRepairsOne)
{
    HostSide host (*bridge.param ("decay_s"));
    const float before = bridge.value ("decay_s");
    bridge.setValue ("decay_s", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (host.values, 0);
    // A NaN request is dropped, and the parameter keeps its old value.
    EXPECT_EQ (bridge.value ("decay_s"), before);

    // A parameter holding a NaN differs from every value, its own default included.
    auto* p = bridge.param ("decay_s");
    p->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const int sent = host.values;
    // A NaN compares unequal to the default, so this write goes through and sends exactly one
    // value.
    bridge.setValue ("decay_s", bridge.defaultValue ("decay_s"));
    EXPECT_EQ (host.values, sent + 1);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), bridge.defaultValue ("decay_s"));
}

TEST_F (BridgeFixture, AGestureIsOneStepWithCompleteHostGestures)
{
    HostSide width (*bridge.param ("room_width_m")), depth (*bridge.param ("room_depth_m"));
    // setValues brackets each parameter with one begin and one end, records a single step and
    // reports once.
    bridge.setValues ({ { "room_width_m", 9.0f }, { "room_depth_m", 11.0f } });
    EXPECT_EQ (changes, 1);
    for (auto* host : { &width, &depth })
    {
        EXPECT_EQ (host->begins, 1);
        EXPECT_EQ (host->ends, 1);
    }
    {
        // The gesture keeps its step open until the end of the scope.
        const RoomBridge::Gesture gesture (bridge, { "room_height_m" });
        bridge.setValue ("room_height_m", 4.0f);
        EXPECT_FALSE (processor.abToggle()); // refused while the gesture is open
    }
    // The first undo removes the height gesture, and the second removes both values from
    // setValues.
    ASSERT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (bridge.value ("room_height_m"), bridge.defaultValue ("room_height_m"));
    EXPECT_FLOAT_EQ (bridge.value ("room_width_m"), 9.0f);
    ASSERT_TRUE (bridge.undo());
    EXPECT_FLOAT_EQ (bridge.value ("room_width_m"), bridge.defaultValue ("room_width_m"));
    EXPECT_FLOAT_EQ (bridge.value ("room_depth_m"), bridge.defaultValue ("room_depth_m"));
}

TEST_F (BridgeFixture, FlipsAndLoadsAdvanceTheLoadCounterRefusedOrNot)
{
    // A flip advances loadCounter and reports a change.
    bridge.abFlip();
    EXPECT_EQ (bridge.loadCounter, 1);
    EXPECT_EQ (changes, 1);
    {
        const RoomBridge::Gesture gesture (bridge, { "mix_pct" });
        bridge.abFlip(); // refused by the processor, still counted and reported
    }
    EXPECT_EQ (bridge.loadCounter, 2);

    bridge.nudgeBurst();
    bridge.loadPreset (12); // out of range: nothing at all, the burst stays open
    bridge.loadPreset (-1);
    EXPECT_EQ (bridge.loadCounter, 2);
    EXPECT_TRUE (bridge.burstIsOpen());
    // A valid load closes the open burst; there are 12 presets, so index 12 and -1 have empty
    // names.
    bridge.loadPreset (4);
    EXPECT_FALSE (bridge.burstIsOpen());
    EXPECT_EQ (bridge.loadCounter, 3);
    EXPECT_EQ (bridge.presetIndex(), 4);
    EXPECT_EQ (bridge.numPresets(), 12);
    EXPECT_EQ (bridge.presetName (4), qv::room::kFactoryPresets[4].name);
    EXPECT_TRUE (bridge.presetName (12).isEmpty());
    EXPECT_TRUE (bridge.presetName (-1).isEmpty());
}

TEST_F (BridgeFixture, FactoryPresetReadsEditedWhenAnythingButBypassOrALockedMixMoves)
{
    bridge.loadPreset (2);
    EXPECT_FALSE (bridge.presetEdited());

    // Bypass is never counted as an edit.
    bridge.setValue ("bypass", 1.0f);
    EXPECT_FALSE (bridge.presetEdited());

    bridge.setValue ("post5_gain_db", 3.0f); // outside the row: must sit at its default
    EXPECT_TRUE (bridge.presetEdited());
    bridge.setValue ("post5_gain_db", bridge.defaultValue ("post5_gain_db"));
    EXPECT_FALSE (bridge.presetEdited());

    bridge.setValue ("mix_pct", 77.0f);
    EXPECT_TRUE (bridge.presetEdited());
    // Locking the mix leaves it out of the comparison.
    bridge.setMixLock (true);
    EXPECT_FALSE (bridge.presetEdited());

    bridge.setValue ("decay_s", 5.0f);
    EXPECT_TRUE (bridge.presetEdited());

    auto none = processor.uiState();
    none.presetIndex = -1;
    none.preset = nullptr;
    processor.setUiState (none);
    // Decay is set back to the factory value of preset 2, yet the preset still reads as edited.
    bridge.setValue ("decay_s", qv::room::kFactoryPresets[2].decay_s);
    EXPECT_TRUE (bridge.presetEdited()); // "Custom" always reads as edited
}

TEST_F (BridgeFixture, UserPresetsCompareOnlyTheirStoredValues)
{
    TempFolder folder;
    bridge.setValues ({ { "decay_s", 1.7f }, { "mix_pct", 33.0f } });
    // Saving makes the user preset current, so the factory index becomes -1 and nothing reads as
    // edited.
    ASSERT_TRUE (bridge.saveUserPreset (folder.get(), "Mine", false, nullptr).wasOk());
    EXPECT_EQ (bridge.presetIndex(), -1);
    EXPECT_FALSE (bridge.presetEdited());

    bridge.setValue ("bypass", 1.0f);
    EXPECT_FALSE (bridge.presetEdited());
    bridge.setMixLock (true);
    // A locked mix is ignored, but only while the lock is on.
    bridge.setValue ("mix_pct", 90.0f);
    EXPECT_FALSE (bridge.presetEdited());
    bridge.setMixLock (false);
    EXPECT_TRUE (bridge.presetEdited());
    bridge.setValue ("mix_pct", 33.0f);
    // Any stored value that differs makes the preset read as edited.
    bridge.setValue ("decay_s", 1.8f);
    EXPECT_TRUE (bridge.presetEdited());

    const int counter = bridge.loadCounter;
    // A failed load leaves the load counter untouched.
    const auto failed = bridge.loadUserPreset (folder / "Missing.qvroompreset");
    EXPECT_TRUE (failed.failed());
    EXPECT_EQ (failed.getErrorMessage(), "Preset is missing or is not a regular file.");
    EXPECT_EQ (bridge.loadCounter, counter);

    changes = 0;
    // A successful load restores the stored values, advances the counter and reports once.
    ASSERT_TRUE (bridge.loadUserPreset (folder / "Mine.qvroompreset").wasOk());
    EXPECT_EQ (bridge.loadCounter, counter + 1);
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 1.7f);
    EXPECT_FALSE (bridge.presetEdited());

    // Saving a second time under an existing name fails with this message.
    const auto exists = bridge.saveUserPreset (folder.get(), "Mine", false, nullptr);
    EXPECT_EQ (exists.getErrorMessage(), "A preset with this name already exists.");
}

TEST_F (BridgeFixture, UiStateSettersReportExceptThePlotRange)
{
    // The setter writes through to the processor's UI state and reports the change.
    bridge.setSourceLock (true);
    EXPECT_TRUE (bridge.sourceLock());
    EXPECT_TRUE (processor.uiState().sourceLock);
    EXPECT_EQ (changes, 1);
    // The plot range is not reported, and a NaN range becomes 12.
    bridge.setEqRangeDb (24.0f);
    EXPECT_EQ (bridge.eqRangeDb(), 24.0f);
    bridge.setEqRangeDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (bridge.eqRangeDb(), 12.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (BridgeFixture, SceneOfAFreshProcessorIsTheDefaultScene)
{
    const a1::Params scene = bridge.sceneParams();
    EXPECT_EQ (scene, a1::Params {}); // all eighteen fields, exactly
    // The sample rate is read from uiSampleRate, which reads 48000 before anything is stored.
    EXPECT_EQ (bridge.sampleRate(), 48000.0);
    processor.uiSampleRate.store (44100.0);
    EXPECT_EQ (bridge.sampleRate(), 44100.0);
}

TEST (RoomBridgeDecay, EyringDecayOfTheDefaultAndATimberRoom)
{
    // The Eyring decay of the default room comes out near 0.7182 s, within 5e-5.
    EXPECT_NEAR (RoomBridge::naturalDecaySeconds (a1::Params {}), 0.7182, 5.0e-5);
    a1::Params big;
    big.width = 10.0;
    big.depth = 8.0;
    big.height = 3.0;
    // A room of 10 by 8 by 3 decays in about 0.8269 s.
    EXPECT_NEAR (RoomBridge::naturalDecaySeconds (big), 0.8269, 5.0e-5);
    big.surface = "treated"; // more absorption, shorter decay
    EXPECT_LT (RoomBridge::naturalDecaySeconds (big), 0.4);
}

TEST_F (BridgeFixture, ChangesFromAnyThreadCoalesceIntoOneMessageThreadCall)
{
    pumpMessages();
    changes = 0;
    // One hundred writes made from another thread.
    std::thread automation ([this]
                            {
                                auto* p = bridge.param ("stereo_pct");
                                for (int i = 0; i < 100; ++i)
                                    p->setValueNotifyingHost (static_cast<float> (i) / 100.0f);
                            });
    automation.join();
    EXPECT_EQ (changes, 0); // nothing runs on the automation thread
    pumpMessages();
    // The writes from the other thread arrive as a single onChange once messages are pumped.
    EXPECT_EQ (changes, 1);
}

TEST_F (BridgeFixture, TheAnalyserPublishesNoFrameBeforeAudio)
{
    qv::analysis::DisplayFrame frame;
    bridge.setAnalyzerCapture (true);
    EXPECT_TRUE (processor.analyzerCapturing());
    // Capture is on, but no audio has run, so no frame is published.
    EXPECT_FALSE (bridge.analyzerFrame (frame));
    bridge.setAnalyzerCapture (false);
    EXPECT_FALSE (processor.analyzerCapturing());
}
} // namespace
