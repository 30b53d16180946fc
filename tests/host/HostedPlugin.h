#pragma once
// Loading the built VST3 and LV2 into JUCE's own hosting classes, as a DAW does, and finding
// their parameters by our IDs.

#include "qv/plugin/RoomParameters.h"

#include "../support/StubProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <ostream>

namespace qv::hosttest
{
struct Format
{
    const char* name;
    const char* path;
};

inline void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

// The binaries built in this tree, unless the environment names others: the install check
// loads the installed, stripped copies through these tests.
inline const char* binary (const char* variable, const char* built)
{
    const char* chosen = std::getenv (variable);
    return chosen != nullptr && *chosen != 0 ? chosen : built;
}

inline const Format kFormats[] = { { "VST3", binary ("QV_HOST_TEST_VST3", QV_TEST_VST3) },
                                   { "LV2", binary ("QV_HOST_TEST_LV2", QV_TEST_LV2) } };

inline std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

// The layout the plug-in builds, instantiated here as the reference.
struct ReferenceProcessor : qv::test::StubProcessor
{
    ReferenceProcessor() : tree (*this, nullptr, "PARAMETERS", qv::room::createParameterLayout()) {}

    juce::AudioProcessorValueTreeState tree;
};

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Format& format, double rate, int block)
{
    auto kind = makeFormat (format.name);
    juce::OwnedArray<juce::PluginDescription> found;
    kind->findAllTypesForFile (found, format.path);
    EXPECT_EQ (found.size(), 1) << format.path;
    if (found.isEmpty())
        return nullptr;
    const auto& desc = *found[0];
    EXPECT_EQ (desc.name, "VE Dezi");
    EXPECT_EQ (desc.manufacturerName, "Quorvane");
    EXPECT_FALSE (desc.isInstrument);

    juce::String error;
    auto instance = kind->createInstanceFromDescription (desc, rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

inline juce::String idOf (const juce::AudioProcessorParameter* p)
{
    auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (p);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

inline bool sameId (const juce::String& format, const juce::String& hosted, const juce::String& ours)
{
    if (format == "VST3")
        return hosted == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (ours, true));
    return hosted == ours || hosted.endsWith (":" + ours);
}

// The hosted parameter standing for one of our IDs (formats may reorder them).
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (sameId (plugin.getPluginDescription().pluginFormatName, idOf (p), id))
            return p;
    return nullptr;
}

// LV2 describes every control with a linear range, so its hosts see the real value mapped
// linearly; VST3 hosts see our own normalised value.
inline float hostNormalised (const Format& format, const juce::RangedAudioParameter& ours, float normalised)
{
    if (juce::String (format.name) != "LV2")
        return normalised;
    const auto& range = ours.getNormalisableRange();
    return (range.convertFrom0to1 (normalised) - range.start) / (range.end - range.start);
}
} // namespace qv::hosttest
