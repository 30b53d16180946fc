#pragma once

#include "qv/plugin/RoomProcessor.h"

#include <gtest/gtest.h>

#include <optional>

// A processor with helpers to set parameters in their own units and a play head whose
// tempo the test chooses.
class ProcessorFixture : public testing::Test
{
protected:
    struct TestHead final : juce::AudioPlayHead
    {
        std::optional<double> bpm;
        bool hasPosition = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            PositionInfo info;
            if (bpm)
                info.setBpm (*bpm);
            return info;
        }
    };

    void set (const juce::String& id, float v)
    {
        auto* p = state.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    float value (const juce::String& id) { return state.getRawParameterValue (id)->load(); }

    // In and out: 1 or 2 channels; the layout must be one the processor accepts.
    void prepare (int ins, int outs, double rate, int block)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (ins == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (outs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    qv::room::RoomProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameters();
    juce::MidiBuffer midi;
};
