/*
 * Connects the editor to a RoomProcessor: it reads and writes parameters by ID in plain units,
 * groups edits into undo steps, and passes preset, A/B and UI-state calls through. Each change the
 * editor should see ends in changed(), which calls onChange. Parameter callbacks can come from any
 * thread, so they are merged through an async update that runs on the message thread. Edits arrive
 * either as a Gesture, which holds host gestures and a history group for its whole scope, or as a
 * burst of nudges that keeps one history group open until kBurstQuietMs passes with no nudge,
 * timed by the Timer. Undo, redo, preset loads and saves, A/B actions and destruction close any
 * open burst first, so an open group never spans them.
 */
#include "qv/editor/RoomBridge.h"

#include "qv/engine/CaseFor.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/design/a1/Eyring.h"

#include <cmath>

namespace qv::room::ui
{
namespace
{
    // Normalised values closer than this count as equal when judging a preset edited.
    constexpr float kEditedTolerance = 1.0e-5f;

    // JUCE's snap (its own function, else the interval), then the range's ends, which JUCE
    // does not apply after a snap function.
    float snapToRange (const juce::NormalisableRange<float>& range, float v)
    {
        // The result always lies in [start, end]. For example, with a range of 0 to 10, an input
        // of -3 returns 0 and an input of 12 returns 10. A range whose end is at or below its
        // start always returns start.
        v = range.snapToLegalValue (v);
        if (v <= range.start || range.end <= range.start)
            return range.start;
        if (v >= range.end)
            return range.end;
        return v;
    }

    // The factory row's values by parameter ID; false for IDs outside the row.
    bool factoryValue (const FactoryPreset& row, const juce::String& id, float& out)
    {
        // Only the row's fields are listed here. For any other parameter the caller falls back to
        // that parameter's default, and surfaces is widened to float to fit the table.
        const std::pair<const char*, float> fields[] = {
            { "room_width_m", row.room_width_m },
            { "room_depth_m", row.room_depth_m },
            { "room_height_m", row.room_height_m },
            { "decay_s", row.decay_s },
            { "surfaces", static_cast<float> (row.surfaces) },
            { "diffusion_pct", row.diffusion_pct },
            { "predelay_ms", row.predelay_ms },
            { "source_x_m", row.source_x_m },
            { "source_y_m", row.source_y_m },
            { "source_height_m", row.source_height_m },
            { "source_width_m", row.source_width_m },
            { "listener_x_m", row.listener_x_m },
            { "listener_y_m", row.listener_y_m },
            { "listener_height_m", row.listener_height_m },
            { "mix_pct", row.mix_pct },
        };
        // This is a linear search that compares the juce::String ID against each C-string name.
        // The first match wins.
        for (const auto& [name, v] : fields)
            if (id == name)
            {
                out = v;
                return true;
            }
        return false;
    }
} // namespace

// Only ranged parameters are kept, because every read and write below converts through a
// NormalisableRange; other parameter types in the host's list are skipped.
RoomBridge::RoomBridge (RoomProcessor& p, Clock clockMs) : processor (p), clock (std::move (clockMs))
{
    // RoomProcessor::getParameters() is the parameter tree; the host's list is the base's.
    for (auto* each : processor.juce::AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (each))
            parameters.push_back (ranged);
    // The bridge listens to each kept parameter until its destructor removes it, and any change
    // then reaches parameterValueChanged.
    for (auto* each : parameters)
        each->addListener (this);
}

RoomBridge::~RoomBridge()
{
    // The timer is stopped before anything else, so closeBurstIfDue cannot fire partway through
    // teardown.
    stopTimer();
    // The owner is being torn down around us (the panel builds the bridge first, so it goes
    // last): record the open step, but call back into nobody.
    onChange = nullptr;
    // An open burst still holds a begun history group; closing it here ends that group, and
    // because onChange is already null, the changed() call inside reaches nobody.
    closeBurst();
    // Listeners first: once removed (under the parameter's listener lock) no automation
    // thread can post again, so the cancel below is final.
    for (auto* each : parameters)
        each->removeListener (this);
    // This drops a coalesced update that may already be queued, so handleAsyncUpdate never runs on
    // a destroyed bridge.
    cancelPendingUpdate();
}

// An empty Clock falls back to JUCE's high-resolution millisecond counter. A supplied one drives
// all of the burst timing instead.
double RoomBridge::now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }

void RoomBridge::changed()
{
    if (onChange)
        onChange();
}

// ---- parameters --------------------------------------------------------------------------

juce::RangedAudioParameter* RoomBridge::param (const juce::String& id) const { return processor.getParameters().getParameter (id); }

// The ID must name a parameter, because the pointer is used unchecked. The normalised value is
// converted back into the parameter's own units.
float RoomBridge::value (const juce::String& id) const
{
    auto* p = param (id);
    return p->convertFrom0to1 (p->getValue());
}

float RoomBridge::defaultValue (const juce::String& id) const
{
    auto* p = param (id);
    return p->convertFrom0to1 (p->getDefaultValue());
}

// A value is snapped to the range, normalised, and sent to the host only when it differs. Sending
// it fires parameterValueChanged, which later calls changed().
void RoomBridge::setValue (const juce::String& id, float v)
{
    // A NaN would land in the host's automation and the saved state; nothing asks for one
    // on purpose, so it is dropped. A parameter that holds one still takes a real value.
    if (std::isnan (v))
        return;
    auto* p = param (id);
    // For example, with a range of 0 to 10 and an interval of 0.5, an input of 3.3 snaps to 3.5
    // and normalises to 0.35.
    const float normalised = p->convertTo0to1 (snapToRange (p->getNormalisableRange(), v));
    const float current = p->getValue();
    // An equal value is skipped, so setting what is already there adds no host notification and no
    // history entry.
    if (normalised == current) // a NaN on either side differs
        return;
    p->setValueNotifyingHost (normalised);
}

// All the IDs are collected first, because the Gesture must begin every parameter's gesture before
// any value is set. The result is one history group and one changed() call for the whole batch.
void RoomBridge::setValues (const std::vector<std::pair<juce::String, float>>& values)
{
    std::vector<juce::String> ids;
    ids.reserve (values.size());
    for (const auto& [id, v] : values)
        ids.push_back (id);
    // The gesture lives until the function returns, so every setValue below falls inside it.
    const Gesture gesture (*this, std::move (ids));
    for (const auto& [id, v] : values)
        setValue (id, v);
}

RoomBridge::Gesture::Gesture (RoomBridge& b, std::initializer_list<const char*> ids)
    : Gesture (b, std::vector<juce::String> (ids.begin(), ids.end()))
{
}

// The history group is opened before the host gestures begin, and the destructor closes it after
// they end, so the gestures sit inside the group. Each ID must name a parameter.
RoomBridge::Gesture::Gesture (RoomBridge& b, std::vector<juce::String> ids) : bridge (b)
{
    bridge.processor.getHistory().beginGroup();
    gestureParameters.reserve (ids.size());
    for (const auto& id : ids)
    {
        auto* p = bridge.param (id);
        gestureParameters.push_back (p);
        p->beginChangeGesture();
    }
}

// The gestures end in the order they began, then the group closes, then a single changed() call
// tells the view.
RoomBridge::Gesture::~Gesture()
{
    for (auto* p : gestureParameters)
        p->endChangeGesture();
    bridge.processor.getHistory().endGroup();
    bridge.changed();
}

// ---- history and A/B ---------------------------------------------------------------------

bool RoomBridge::canUndo() const { return burstOpen || processor.canUndoEdit(); }
// An open burst counts as undoable, because undo() closes it into a step first. Redo is reported
// as unavailable while a burst is open.
bool RoomBridge::canRedo() const { return ! burstOpen && processor.canRedoEdit(); }

bool RoomBridge::undo()
{
    // The burst's edits are closed into a finished group first, so this undo removes them as one
    // step.
    closeBurst();
    const bool done = processor.undoEdit();
    if (done)
        changed();
    return done;
}

bool RoomBridge::redo()
{
    // The burst is closed before the redo, in the same way as undo().
    closeBurst();
    const bool done = processor.redoEdit();
    if (done)
        changed();
    return done;
}

// The first nudge opens a history group. Each nudge after it only moves lastNudgeMs forward and
// restarts the timer, so the group stays open as long as the nudges keep coming.
void RoomBridge::nudgeBurst()
{
    if (! burstOpen)
    {
        processor.getHistory().beginGroup();
        burstOpen = true;
    }
    lastNudgeMs = now();
    startTimer (kBurstQuietMs);
}

// When the timer fires early relative to the last nudge, it is rearmed for the time that remains.
// For example, if a nudge arrived 40.3 ms before the quiet period would end, the timer is set to
// 41 ms. The max with 1 keeps the interval positive.
void RoomBridge::closeBurstIfDue()
{
    if (! burstOpen)
    {
        stopTimer();
        return;
    }
    const double quiet = now() - lastNudgeMs;
    if (quiet >= kBurstQuietMs)
        closeBurst();
    else
        startTimer (std::max (1, static_cast<int> (std::ceil (kBurstQuietMs - quiet))));
}

void RoomBridge::timerCallback() { closeBurstIfDue(); }

// This is safe to call repeatedly: the timer always stops, and only an open burst ends its group
// and calls changed().
void RoomBridge::closeBurst()
{
    stopTimer();
    if (! burstOpen)
        return;
    burstOpen = false;
    processor.getHistory().endGroup();
    changed();
}

void RoomBridge::abFlip()
{
    closeBurst();
    // loadCounter rises here as it does for loadPreset and a successful loadUserPreset;
    // abCopyToOther leaves it alone.
    ++loadCounter;
    processor.abToggle(); // a refused flip still refreshes; the view then sees no change
    changed();
}

void RoomBridge::abCopyToOther()
{
    closeBurst();
    processor.abCopy();
    changed();
}

// ---- presets -----------------------------------------------------------------------------

int RoomBridge::numPresets() const { return kNumFactoryPresets; }

// An index out of range gives an empty name rather than reading past kFactoryPresets.
juce::String RoomBridge::presetName (int i) const
{
    if (i < 0 || i >= kNumFactoryPresets)
        return {};
    return kFactoryPresets[static_cast<size_t> (i)].name;
}

int RoomBridge::presetIndex() const { return processor.uiState().presetIndex; }

// There are two cases. A user preset (index -1 with stored values) is compared against its own
// stored values, ignoring parameters that are no longer found. A factory preset is compared
// against every parameter, using the row's values or the parameter defaults. Bypass is always
// ignored, and mix_pct is ignored while mixLock is on.
bool RoomBridge::presetEdited() const
{
    const UiState ui = processor.uiState();
    if (ui.presetIndex == -1 && ui.preset != nullptr)
    {
        for (const auto& [id, stored] : ui.preset->values)
        {
            if (id == "bypass" || (ui.mixLock && id == "mix_pct"))
                continue;
            auto* p = param (id);
            if (p == nullptr)
                continue;
            // The current value makes the same round trip through plain units as the stored value
            // does, so both sides are compared after identical snapping.
            const float now0to1 = p->convertTo0to1 (p->convertFrom0to1 (p->getValue()));
            if (std::abs (now0to1 - p->convertTo0to1 (stored)) > kEditedTolerance)
                return true;
        }
        return false;
    }
    // Any other index, including -1 with no stored preset, counts as edited.
    if (ui.presetIndex < 0 || ui.presetIndex >= kNumFactoryPresets)
        return true;
    if (parameters.empty())
        return false;

    const auto& row = kFactoryPresets[static_cast<size_t> (ui.presetIndex)];
    for (auto* p : parameters)
    {
        const auto id = p->getParameterID();
        if (id == "bypass" || (ui.mixLock && id == "mix_pct"))
            continue;
        // A parameter absent from the row is expected to sit at its default. The comparison is in
        // normalised units, so a tolerance of 1e-5 is about 0.001% of the range.
        float expected = p->getDefaultValue();
        if (float v = 0.0f; factoryValue (row, id, v))
            expected = p->convertTo0to1 (v);
        if (std::abs (p->getValue() - expected) > kEditedTolerance)
            return true;
    }
    return false;
}

void RoomBridge::loadPreset (int i)
{
    // An invalid index returns before the burst is closed, so it changes nothing at all.
    if (i < 0 || i >= kNumFactoryPresets)
        return;
    closeBurst();
    ++loadCounter;
    processor.loadFactoryPreset (i);
    changed();
}

juce::Result RoomBridge::saveUserPreset (const juce::File& folder, const juce::String& name, bool replace,
                                         const juce::MemoryBlock* confirmed)
{
    // The burst is closed first so that pending edits are a finished step before the save. The
    // view is refreshed only when the save reports success, and confirmed is passed through
    // unchanged.
    closeBurst();
    auto result = processor.saveUserPresetTo (folder, name, replace, confirmed);
    if (result.wasOk())
        changed();
    return result;
}

juce::Result RoomBridge::loadUserPreset (const juce::File& file)
{
    closeBurst();
    // A failed load leaves loadCounter as it was and does not call changed().
    auto result = processor.loadUserPresetFrom (file);
    if (result.wasOk())
    {
        ++loadCounter;
        changed();
    }
    return result;
}

// ---- UI state ----------------------------------------------------------------------------

bool RoomBridge::mixLock() const { return processor.uiState().mixLock; }
bool RoomBridge::sourceLock() const { return processor.uiState().sourceLock; }
float RoomBridge::eqRangeDb() const { return processor.uiState().levelRangeDb; }

void RoomBridge::setMixLock (bool on)
{
    // Each setter copies the whole UiState, changes one field, and writes the copy back.
    // setEqRangeDb follows the same pattern but does not call changed().
    auto s = processor.uiState();
    s.mixLock = on;
    processor.setUiState (s);
    changed();
}

void RoomBridge::setSourceLock (bool on)
{
    auto s = processor.uiState();
    s.sourceLock = on;
    processor.setUiState (s);
    changed();
}

void RoomBridge::setEqRangeDb (float dB)
{
    auto s = processor.uiState();
    s.levelRangeDb = dB;
    processor.setUiState (s);
}

// ---- analyser, scene, rate ---------------------------------------------------------------

void RoomBridge::setAnalyzerCapture (bool on)
{
    if (on)
        processor.acquireAnalyzerCapture();
    else
        processor.releaseAnalyzerCapture();
}

bool RoomBridge::analyzerFrame (qv::analysis::DisplayFrame& out)
{
    auto& analyser = processor.getAnalyser();
    // A fixed count of 8 is passed to processPending before the newest frame is read. The return
    // value is whatever getLatestFrame reports.
    analyser.processPending (8);
    return analyser.getLatestFrame (out);
}

// The scene is read from caseFor applied to the processor's current design controls.
qv::rvb::room::design::a1::Params RoomBridge::sceneParams() const { return caseFor (processor.currentControls().design).params; }

double RoomBridge::naturalDecaySeconds (const qv::rvb::room::design::a1::Params& params) { return qv::rvb::room::design::a1::eyringDecaySeconds (params); }

double RoomBridge::sampleRate() const
{
    // uiSampleRate is read atomically. A value of zero or below, before any rate is known, reads
    // as 48000.
    const double rate = processor.uiSampleRate.load();
    return rate > 0.0 ? rate : 48000.0;
}

// ---- change notices ----------------------------------------------------------------------

void RoomBridge::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included: only the coalescing post. Without a message
    // manager (a host tearing down, a command-line tool) nobody would receive it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        triggerAsyncUpdate();
}

// This runs on the message thread. Many parameter changes posted before it runs produce a single
// changed() call.
void RoomBridge::handleAsyncUpdate() { changed(); }
} // namespace qv::room::ui
