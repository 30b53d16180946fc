#pragma once
// The editor's facade on the processor: parameters by ID in real units, gestures over lists of
// IDs, nudge bursts, undo and redo, presets, A/B, the UI state, the analyser and the scene.
// Message thread only, except the parameter listener, which may run on any thread (host
// automation, the audio thread) and only posts one asynchronous update.

#include "qv/plugin/AnalysisEngine.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/design/a1/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qv::room::ui
{
class RoomBridge : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater, private juce::Timer
{
public:
    // Milliseconds of an arbitrary epoch; the nudge burst measures its quiet time with it.
    using Clock = std::function<double()>;

    // A run of nudges becomes one undo step once this long passes without another.
    static constexpr int kBurstQuietMs = 300;

    explicit RoomBridge (RoomProcessor& processor, Clock clock = {});
    ~RoomBridge() override;

    // Called on the message thread after parameter changes (once per message-loop turn),
    // gestures, closed bursts and the operations below that change what the header shows.
    std::function<void()> onChange;
    RoomProcessor& processor;
    // Advanced by every preset load and A/B flip; the room view animates only when it moved.
    int loadCounter = 0;

    // One undo step for everything set while it lives: a history group plus a change
    // gesture on each named parameter. Not copyable.
    class Gesture
    {
    public:
        Gesture (RoomBridge& bridge, std::initializer_list<const char*> ids);
        Gesture (RoomBridge& bridge, std::vector<juce::String> ids);
        ~Gesture();

    private:
        RoomBridge& bridge;
        std::vector<juce::AudioProcessorParameter*> gestureParameters;
        JUCE_DECLARE_NON_COPYABLE (Gesture)
    };

    // Parameters; every ID names an existing parameter.
    juce::RangedAudioParameter* param (const juce::String& id) const;
    float value (const juce::String& id) const;
    float defaultValue (const juce::String& id) const;
    // Snaps to a legal value and tells the host only when the value changes. No gesture.
    void setValue (const juce::String& id, float v);
    // One gesture over every ID, then each value in order.
    void setValues (const std::vector<std::pair<juce::String, float>>& values);

    // History and A/B. While a burst is open undo is offered (for the step it will become)
    // and redo is not.
    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    // Opens or extends the burst; call before each nudged setValue.
    void nudgeBurst();
    bool burstIsOpen() const noexcept { return burstOpen; }
    // Closes the burst once the quiet time has passed; the burst's timer calls this.
    void closeBurstIfDue();
    void abFlip();
    void abCopyToOther();

    // Presets.
    int numPresets() const;
    juce::String presetName (int i) const;
    int presetIndex() const;
    bool presetEdited() const;
    void loadPreset (int i);
    juce::Result saveUserPreset (const juce::File& folder, const juce::String& name, bool replace,
                                 const juce::MemoryBlock* confirmed);
    juce::Result loadUserPreset (const juce::File& file);

    // UI state.
    bool mixLock() const;
    bool sourceLock() const;
    float eqRangeDb() const;
    void setMixLock (bool on);
    void setSourceLock (bool on);
    void setEqRangeDb (float dB);

    // Analyser, scene and rate.
    void setAnalyzerCapture (bool on);
    bool analyzerFrame (qv::analysis::DisplayFrame& out);
    qv::rvb::room::design::a1::Params sceneParams() const;
    static double naturalDecaySeconds (const qv::rvb::room::design::a1::Params& params);
    double sampleRate() const;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void closeBurst();
    void changed();
    double now() const;

    Clock clock;
    std::vector<juce::RangedAudioParameter*> parameters;
    bool burstOpen = false;
    double lastNudgeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RoomBridge)
};
} // namespace qv::room::ui
