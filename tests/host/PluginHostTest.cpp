#include "HostedPlugin.h"
#include "qv/plugin/RoomParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
using qv::hosttest::findParameter;
using qv::hosttest::Format;
using qv::hosttest::idOf;
using qv::hosttest::kFormats;
using qv::hosttest::loadPlugin;
using qv::hosttest::ReferenceProcessor;

class PluginHost : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block) { return loadPlugin (GetParam(), rate, block); }

    static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const juce::String& id)
    {
        return findParameter (plugin, id);
    }

    float hostNormalised (const juce::RangedAudioParameter& ours, float normalised) const
    {
        return qv::hosttest::hostNormalised (GetParam(), ours, normalised);
    }
};

TEST_P (PluginHost, ExposesTheParametersWithTheirIdsNamesAndDefaults)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ReferenceProcessor reference;
    const auto& expected = reference.getParameters();
    const auto& hosted = plugin->getParameters();
    ASSERT_EQ (expected.size(), qv::room::kNumParameters);
    // JUCE's LV2 wrapper adds its designated "enabled" port (the host's bypass) beside the
    // plug-in's own parameters.
    int wrapperPorts = 0;
    for (auto* h : hosted)
        if (idOf (h) == "sym:enabled")
            ++wrapperPorts;
    ASSERT_EQ (hosted.size() - wrapperPorts, qv::room::kNumParameters);
    EXPECT_EQ (wrapperPorts, juce::String (GetParam().name) == "LV2" ? 1 : 0);

    // Hosts may reorder; match by ID.
    for (auto* e : expected)
    {
        auto* ours = dynamic_cast<juce::RangedAudioParameter*> (e);
        ASSERT_NE (ours, nullptr);
        const auto id = ours->getParameterID();
        SCOPED_TRACE (id);
        const auto* match = find (*plugin, id);
        ASSERT_NE (match, nullptr);
        EXPECT_EQ (match->getName (100), ours->getName (100));
        const float expectedDefault = hostNormalised (*ours, ours->getDefaultValue());
        EXPECT_NEAR (match->getDefaultValue(), expectedDefault, 1e-6f);
        EXPECT_NEAR (match->getValue(), expectedDefault, 1e-6f);
    }
}

// An impulse through the plug-in at three rates, in blocks of every size: fully wet with a
// 50 ms predelay, nothing comes out before the predelay and a decaying tail after it.
TEST_P (PluginHost, RendersADecayingTailAfterThePredelayInBlocksOfEverySize)
{
    ReferenceProcessor reference;
    const auto normalised = [&] (const char* id, float value)
    {
        auto* ours = reference.tree.getParameter (id);
        return hostNormalised (*ours, ours->convertTo0to1 (value));
    };
    const int sizes[] = { 1, 2, 3, 17, 64, 128, 333, 512, 1024, 2048, 4095, 4096 };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = load (rate, 4096);
        ASSERT_NE (plugin, nullptr);
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, rate, 4096);
        plugin->prepareToPlay (rate, 4096);
        find (*plugin, "mix_pct")->setValueNotifyingHost (normalised ("mix_pct", 100.0f));
        find (*plugin, "predelay_ms")->setValueNotifyingHost (normalised ("predelay_ms", 50.0f));
        // Offline the design follows within the block that delivers the values; then back to
        // real time, where the impulse plays.
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silent (2, 4096);
        for (const bool offline : { true, false })
        {
            plugin->setNonRealtime (offline);
            silent.clear();
            plugin->processBlock (silent, midi);
        }

        const int total = static_cast<int> (rate * 1.2);
        std::vector<float> energy;
        energy.reserve (static_cast<size_t> (total));
        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = std::min (sizes[k % 12], total - done);
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            if (done == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                const float l = buffer.getSample (0, i), r = buffer.getSample (1, i);
                ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << done + i;
                energy.push_back (l * l + r * r);
            }
            done += n;
        }
        const auto sum = [&] (double from, double to)
        {
            double e = 0.0;
            for (auto i = static_cast<size_t> (from * rate); i < static_cast<size_t> (to * rate); ++i)
                e += energy[i];
            return e;
        };
        const double first = sum (0.05, 0.35), second = sum (0.35, 0.65), third = sum (0.65, 0.95);
        EXPECT_GT (first, 1e-4);
        EXPECT_LT (sum (0.0, 0.049), 1e-6 * first);
        EXPECT_LT (second, 0.5 * first);
        EXPECT_LT (third, 0.5 * second);
        EXPECT_GT (third, 0.0);
        if (juce::String (GetParam().name) == "VST3") // LV2 has no tail length for hosts
            EXPECT_GT (plugin->getTailLengthSeconds(), 0.5);
        plugin->releaseResources();
    }
}

// Parameters move during playback and the host renders offline for a while and comes back:
// the output stays finite and keeps sounding.
TEST_P (PluginHost, FollowsAutomationAndOfflineSwitches)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::MidiBuffer midi;
    const char* moved[] = { "decay_s", "room_width_m", "mix_pct", "source_x_m", "post2_on", "stereo_pct" };
    for (int k = 0; k < 600; ++k)
    {
        if (k % 10 == 0)
            find (*plugin, moved[(k / 10) % 6])->setValueNotifyingHost (static_cast<float> ((k * 37) % 100) / 100.0f);
        if (k == 200 || k == 400)
            plugin->setNonRealtime (k == 200);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, dist (rng));
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << k;
        if (k % 100 == 99)
            EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f) << k;
    }
    plugin->releaseResources();
}

TEST_P (PluginHost, StateRoundTrips)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    // A few parameters moved to an end of their range, a legal value for every kind.
    const std::pair<const char*, float> edits[] = { { "room_width_m", 1.0f }, { "decay_s", 1.0f }, { "predelay_ms", 1.0f },
                                                    { "mix_pct", 0.0f },      { "post1_type", 1.0f }, { "predelay_note", 0.0f } };
    for (const auto& [id, value] : edits)
    {
        auto* p = find (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        ASSERT_NE (value, p->getDefaultValue()) << id;
        p->setValueNotifyingHost (value);
    }
    // Formats deliver parameter changes with the next block.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->prepareToPlay (48000.0, 512);
    plugin->processBlock (block, midi);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto fresh = load (48000.0, 512);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // The plug-in reports restored values to the host with the next block.
    fresh->prepareToPlay (48000.0, 512);
    fresh->processBlock (block, midi);
    for (const auto& id : qv::room::parameterIds())
    {
        auto* before = find (*plugin, id);
        auto* restored = find (*fresh, id);
        ASSERT_TRUE (before != nullptr && restored != nullptr) << id;
        EXPECT_NEAR (restored->getValue(), before->getValue(), 1e-6f) << id;
    }
    for (const auto& [id, value] : edits)
        EXPECT_NEAR (find (*fresh, id)->getValue(), value, 1e-6f) << id;
}

// The user's bypass must hold in every format. JUCE's LV2 wrapper would write a wrapper
// bypass parameter from the host's "enabled" port before every block; the plug-in gives
// it none there, so its own "bypass" keeps what the user set and travels with the state
// to another instance.
TEST_P (PluginHost, UserBypassSurvivesBlocksAndState)
{
    auto plugin = load (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);
    auto* bypass = find (*plugin, "bypass");
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        block.clear();
        plugin->processBlock (block, midi);
    }
    EXPECT_EQ (bypass->getValue(), 1.0f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto fresh = load (48000.0, 256);
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    fresh->enableAllBuses();
    fresh->setPlayConfigDetails (2, 2, 48000.0, 256);
    fresh->prepareToPlay (48000.0, 256);
    block.clear();
    fresh->processBlock (block, midi);
    block.clear();
    fresh->processBlock (block, midi);
    EXPECT_EQ (find (*fresh, "bypass")->getValue(), 1.0f);
    plugin->releaseResources();
    fresh->releaseResources();
}

// Hosts load the VST3 and the LV2 into one process, one after the other and side by side:
// each binary keeps its code and static data to itself, so every instance still renders.
TEST (PluginHostProcess, FormatsRenderAfterEachOtherAndSideBySide)
{
    // Fully wet (the top of the mix range in every format): the energy of the tail that follows
    // an impulse, over one second (a plug-in that fails passes the impulse alone).
    const auto tailEnergy = [] (juce::AudioPluginInstance& plugin)
    {
        plugin.enableAllBuses();
        plugin.setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);
        for (auto* p : plugin.getParameters())
            if (p->getName (64) == "Mix")
                p->setValueNotifyingHost (1.0f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 512);
        for (const bool offline : { true, false }) // the design lands within the offline block
        {
            plugin.setNonRealtime (offline);
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
        double tail = 0.0;
        for (int k = 0; k < 94; ++k)
        {
            buffer.clear();
            if (k == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
            plugin.processBlock (buffer, midi);
            for (int i = k == 0 ? 1 : 0; i < 512; ++i)
                tail += juce::square (buffer.getSample (0, i)) + juce::square (buffer.getSample (1, i));
        }
        plugin.releaseResources();
        return tail;
    };

    // First as a host's scan does: each format instantiated and dropped, its module released.
    for (const auto& format : kFormats)
        ASSERT_NE (loadPlugin (format, 48000.0, 512), nullptr) << format.name;

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& format : kFormats)
    {
        plugins.push_back (loadPlugin (format, 48000.0, 512));
        ASSERT_NE (plugins.back(), nullptr) << format.name;
    }
    for (size_t i = 0; i < plugins.size(); ++i)
        EXPECT_GT (tailEnergy (*plugins[i]), 1e-4) << kFormats[i].name;
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, testing::ValuesIn (kFormats),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
} // namespace
