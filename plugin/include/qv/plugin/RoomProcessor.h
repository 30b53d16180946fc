#pragma once

#include "qv/engine/BandState.h"
#include "qv/engine/detail/RenderGate.h"
#include "qv/plugin/AbState.h"
#include "qv/engine/Controls.h"
#include "qv/plugin/EditHistory.h"
#include "qv/plugin/ParameterTreeOwner.h"
#include "qv/plugin/SharedPointerSlot.h"
#include "qv/engine/RoomEngineHost.h"
#include "qv/plugin/UiState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace qv::analysis
{
class AnalysisEngine;
}

namespace qv::room
{
class AnalyserTap;

// The plug-in as the host sees it: one stereo input bus "Input", one stereo output bus
// "Output", no MIDI, 82 parameters in the tree "PARAMETERS". Once per block it turns the
// parameters into the quantised controls and the eight equaliser bands and hands the audio
// to the engine host in chunks of at most the prepared block size.
//
// Threads: hosts call prepareToPlay, releaseResources, setNonRealtime and the destructor from
// threads of their choosing, at any time, also while another thread is inside processBlock. The
// first two and the destructor exclude each other; prepareToPlay and the destructor wait for a
// block to end, and a block that comes meanwhile is silent; setNonRealtime only records the
// flag, which the engine host follows from its next block. processBlock never waits or locks.
class RoomProcessor final : public juce::AudioProcessor
{
public:
    // Makes the editor for a processor. The plug-in's entry supplies the room editor, so this
    // core knows no editor; a processor made without one has none.
    using EditorFactory = std::function<juce::AudioProcessorEditor* (RoomProcessor&)>;

    explicit RoomProcessor (EditorFactory makeEditor = {});
    ~RoomProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return makeEditor != nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Controls and bands as the audio path builds them; any thread.
    Controls currentControls() const;
    double predelayHeardMs() const;
    BandState postEqBandState (int band) const; // band 1..8 (clamped)
    std::array<BandState, 8> postEqBands() const;
    BandState roomToneBandState (int band) const; // band 1..3 (clamped)

    // UI state; any thread. setUiState limits the index to -1..11, keeps the preset only
    // with index -1 and takes a level range only when finite and positive (else 12 dB).
    UiState uiState() const;
    void setUiState (const UiState& s);

    // The edit history's hooks.
    EditSnapshot captureEdit() const;
    void applyEdit (const EditSnapshot& target, const EditSnapshot& reference);

    // Undo, redo and A/B refuse (false) while a gesture or history group is open.
    bool undoEdit();
    bool redoEdit();
    bool canUndoEdit();
    bool canRedoEdit();
    bool abToggle();
    bool abCopy();

    // Presets; message thread. Loads and saves are one undo step each. Nothing here throws:
    // running out of memory gives a failure (or, for a factory preset, a line in the log).
    juce::String currentPresetName() const;
    void loadFactoryPreset (int index);
    juce::Result saveUserPresetTo (const juce::File& folder, const juce::String& name, bool replaceConfirmed,
                                   const juce::MemoryBlock* confirmedBytes);
    juce::Result loadUserPresetFrom (const juce::File& file);
    // Every parameter to its default, the UI state to its initial one, the history emptied.
    void resetToDefaults();

    // Spectrum consumers; message thread. The first switches capture on, the last off.
    int acquireAnalyzerCapture();
    void releaseAnalyzerCapture();
    bool analyzerCapturing() const;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    analysis::AnalysisEngine& getAnalyser() noexcept { return *analyser; }
    EditHistory& getHistory() noexcept { return *history; }
    parameters::AbState& getAbState() noexcept { return abState; }
    const RoomEngineHost& getEngineHost() const noexcept { return engineHost; }

    // Read by the editor from any thread.
    std::atomic<double> bpmInUse { 120.0 };
    std::atomic<bool> tempoReported { false };
    std::atomic<float> inputPeak { 0.0f }, outputPeak { 0.0f }; // exchanged with 0 by the reader
    std::atomic<double> uiSampleRate { 0.0 };

private:
    EditorFactory makeEditor;

    // The value pointers, in the order they are taken from the tree.
    enum Value : int
    {
        roomWidth, roomDepth, roomHeight, decay, lowDecay, surfaces, diffusion, predelayMs,
        sourceX, sourceY, sourceHeight, sourceWidth, listenerX, listenerY, listenerHeight,
        listenerMic, distanceLaw, earlyLate, stereo, direct, mix, outputLevel, bypass, postEqOn,
        predelaySync, predelayNote,
        firstBand // then per band 1..8: on, type, freq_hz, gain_db, q, slope_db, bypass
    };
    static constexpr int kBandFields = 7;
    // Everything the controls and bands are made from, read once: the parameters' values, the
    // tempo in use and the channel layout. A value that is not finite (only a fault elsewhere
    // could store one) counts as the parameter's default, so that no NaN reaches the engine.
    struct ControlValues
    {
        std::array<float, firstBand + 8 * kBandFields> values {};
        double bpm = 120.0;
        bool inputMono = false, outputMono = false;
        // Bit for bit, so that a value that moved and came back is still the same.
        bool sameAs (const ControlValues& other) const noexcept;
    };
    // Counts the stores into the parameters' values: the tree calls its listeners after it
    // stored the new value, so a block that sees the count unchanged may skip reading them.
    struct StoreCounter final : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<std::uint64_t> stores { 0 };
        void parameterChanged (const juce::String&, float) override { stores.fetch_add (1, std::memory_order_release); }
    };
    // Whether the tempo or the channel layout differs from what the last block's controls were made from.
    bool contextMoved() const noexcept;
    ControlValues readControlValues() const noexcept;
    // The same as stored, non-finite values included, and the step that puts the defaults in their
    // place: a block compares what is stored, which is all it needs to tell that nothing moved.
    ControlValues readStoredValues() const noexcept;
    void replaceNonFinite (ControlValues& v) const noexcept;
    static Controls controlsFrom (const ControlValues& v);
    static double predelayFrom (const ControlValues& v);
    static BandState bandStateFrom (const ControlValues& v, int band);
    static std::array<BandState, 8> bandsFrom (const ControlValues& v);

    // The bodies of setStateInformation and the preset entry points, which catch what these throw.
    void readState (const void* data, int sizeInBytes);
    juce::Result saveUserPreset (const juce::File& folder, const juce::String& name, bool replaceConfirmed,
                                 const juce::MemoryBlock* confirmedBytes);
    juce::Result loadUserPreset (const juce::File& file);

    // The tree goes on the message thread, after every member below it (ParameterTreeOwner.h).
    ParameterTreeOwner parameterTree;
    juce::AudioProcessorValueTreeState& parameters;
    juce::RangedAudioParameter* bypassParameter = nullptr;
    std::array<std::atomic<float>*, firstBand + 8 * kBandFields> values {};
    std::array<float, firstBand + 8 * kBandFields> defaults {}; // in real units, by value pointer
    StoreCounter parameterStores; // listens to every parameter above

    double lastHostBpm = 120.0; // audio thread
    // The stored values the last block's controls and bands were made from (audio thread): most
    // blocks move no parameter and take them as they are.
    ControlValues blockValues;
    std::uint64_t blockStores = 0; // parameterStores as the last block's read began
    Controls blockControls;
    std::array<BandState, 8> blockBands {};
    std::uint64_t blockRevision = 1; // numbers blockControls and blockBands for the engine host
    bool blockControlsValid = false;
    std::unique_ptr<analysis::AnalysisEngine> analyser;
    std::unique_ptr<AnalyserTap> analyserTap;
    int captureCount = 0;
    RoomEngineHost engineHost;
    juce::AudioBuffer<float> scratch;
    double sampleRate = 0.0;
    int maxBlock = 1;
    std::atomic<bool> inputMono { false }, outputMono { false }; // the editor reads the controls too
    std::mutex lifecycle;           // prepareToPlay, releaseResources, destruction
    qv::detail::RenderGate gate;    // keeps processBlock out while prepareToPlay resizes

    std::atomic<bool> mixLock { false }, sourceLock { false };
    std::atomic<int32_t> presetIndex { 0 };
    SharedPointerSlot<const UserPreset> userPreset;
    std::atomic<float> levelRangeDb { 12.0f };

    parameters::AbState abState;
    std::unique_ptr<EditHistory> history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomProcessor)
};
} // namespace qv::room
