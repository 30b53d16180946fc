/*
 * Declares the plug-in processor that the framework's wrappers create and own. It covers audio
 * processing, saving and restoring state, creating the editor and checking bus layouts. The
 * parameter tree is a member, reached through getParameters. Programs are not used: there is one
 * unnamed program, and switching or renaming does nothing.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::room
{
// The plug-in as the host sees it: one stereo input bus "Input", one stereo output bus
// "Output", no MIDI, 82 parameters in the tree "PARAMETERS".
class RoomProcessor final : public juce::AudioProcessor
{
public:
    RoomProcessor();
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
    // The host learns of the bypass parameter only through this pointer; while it is null the
    // processor reports none.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // A single fixed program: hosts see one entry at index 0 with an empty name, and the program
    // setters ignore their arguments.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }

private:
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // Copying is disabled, and the framework's leak detector counts live instances in debug
    // builds.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomProcessor)
};
} // namespace qv::room
