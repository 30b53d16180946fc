#include "RtInterposer.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <string>
#include <memory>

// The built plug-ins rendering in real time while parameters move and designs land: the
// interposer watches the render thread through each hosted processBlock. JUCE's hosting and
// wrapper code lock their callback locks around every block, so locks are only recorded
// here; the processor's own processBlock is shown lock-free by plugin_rt_tests.
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format, const char* path)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

void renderWatched (juce::AudioPluginFormat& format, const char* path)
{
    auto plugin = loadPlugin (format, path);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::AudioProcessorParameter* decay = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (100) == "Decay")
            decay = p;
    ASSERT_NE (decay, nullptr);

    // VST3 reports the tail of the design in place: blocks go on until a design asked for
    // during playback has landed (bounded in time), and at least 400 of them.
    const bool seesTail = plugin->getPluginDescription().pluginFormatName == "VST3";
    const double firstTail = plugin->getTailLengthSeconds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    {
        // The interposer sees allocations here at all: the plug-in's binary takes the process's
        // allocator, which this executable exports.
        qv::rt::resetCounts();
        const qv::rt::Armed armed;
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
    }
    ASSERT_GE (qv::rt::counts().allocations, 1);

    qv::rt::Counts total;
    int k = 0;
    for (; k < 400 || (seesTail && plugin->getTailLengthSeconds() == firstTail && std::chrono::steady_clock::now() < end); ++k)
    {
        if (k % 20 == 0)
            decay->setValueNotifyingHost (0.2f + 0.0005f * static_cast<float> (k % 1000)); // asks for a design
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        qv::rt::resetCounts();
        {
            const qv::rt::Armed armed;
            plugin->processBlock (buffer, midi);
        }
        const auto c = qv::rt::counts();
        total.allocations += c.allocations;
        total.releases += c.releases;
        total.locks += c.locks;
        total.throws += c.throws;
    }
    if (seesTail)
        EXPECT_NE (plugin->getTailLengthSeconds(), firstTail) << "no design landed in " << k << " blocks";
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.releases, 0);
    EXPECT_EQ (total.throws, 0);
    testing::Test::RecordProperty ("locksPerBlock", std::to_string (static_cast<double> (total.locks) / k));
    plugin->releaseResources();
}

TEST (HostRealTime, Vst3RendersWithoutAllocating)
{
    juce::VST3PluginFormat format;
    renderWatched (format, QV_TEST_VST3);
}

TEST (HostRealTime, Lv2RendersWithoutAllocating)
{
    juce::LV2PluginFormat format;
    renderWatched (format, QV_TEST_LV2);
}
} // namespace
