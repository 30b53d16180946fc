#include "qv/room/RoomProcessor.h"

#include "qv/room/RoomParameters.h"

namespace qv::room
{
RoomProcessor::RoomProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    bypassParameter = parameters.getParameter ("bypass");
}

RoomProcessor::~RoomProcessor() = default;

const juce::String RoomProcessor::getName() const { return "VE Dezi"; }

void RoomProcessor::prepareToPlay (double, int) {}

void RoomProcessor::releaseResources() {}

void RoomProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Until the engine arrives the plug-in passes its input through; outputs without an
    // input channel are cleared.
    const int ins = getTotalNumInputChannels();
    for (int ch = ins; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

double RoomProcessor::getTailLengthSeconds() const { return 0.0; }

juce::AudioProcessorEditor* RoomProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void RoomProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void RoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes); xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

bool RoomProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return monoOrStereo (in) && monoOrStereo (out) && out.size() >= in.size();
}
} // namespace qv::room
