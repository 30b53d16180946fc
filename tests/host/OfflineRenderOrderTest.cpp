// An offline render that starts right after the host has set the plug-in up, as exports and
// "bounce right after opening" do: whatever order the host restores the state (or sets the
// parameters), prepares, switches to offline rendering and starts, the render equals, bit for bit
// from its first sample, a render of the same controls set before prepare.

#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace
{
using qv::hosttest::findParameter;
using qv::hosttest::Format;
using qv::hosttest::kFormats;
using qv::hosttest::loadPlugin;
using qv::hosttest::ReferenceProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 94;          // about a second
constexpr int kBurst = 4800;         // 0.1 s of noise, then its tail
constexpr int kTailFrom = 24000;     // 0.5 s: the late field alone

struct Room
{
    const char* name;
    std::vector<std::pair<const char*, float>> values; // parameter ID, value in real units
    bool earlyField = false;                            // the early reflections change too
};

// All wet, so that the room is all one hears.
const Room kRooms[] = {
    { "Decay 3 s", { { "decay_s", 3.0f }, { "mix_pct", 100.0f } } },
    { "Decay 1.6 s, Width 11 m, masonry",
      { { "decay_s", 1.6f }, { "room_width_m", 11.0f }, { "surfaces", 2.0f }, { "mix_pct", 100.0f } },
      true },
};

enum class Step
{
    controls, // the saved state, or the parameters through the host
    prepare,
    offline,
    block     // one silent block, offline or in real time as the host stands
};

struct Order
{
    const char* name;
    std::vector<Step> steps;
};

const Order kOrders[] = {
    { "state, prepare, offline", { Step::controls, Step::prepare, Step::offline } },
    { "prepare, state, offline", { Step::prepare, Step::controls, Step::offline } },
    { "offline, prepare, state", { Step::offline, Step::prepare, Step::controls } },
    { "prepare, offline, a block, state", { Step::prepare, Step::offline, Step::block, Step::controls } },
    { "prepare, state, a real-time block, offline", { Step::prepare, Step::controls, Step::block, Step::offline } },
};

using Render = std::vector<float>; // left then right

class PluginOfflineStart : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load() { return loadPlugin (GetParam(), kRate, kBlock); }

    static void prepare (juce::AudioPluginInstance& plugin)
    {
        plugin.enableAllBuses();
        plugin.setPlayConfigDetails (2, 2, kRate, kBlock);
        plugin.prepareToPlay (kRate, kBlock);
    }

    static void silentBlock (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
    }

    void setParameters (juce::AudioPluginInstance& plugin, const Room& room)
    {
        for (const auto& [id, value] : room.values)
        {
            auto* ours = reference.tree.getParameter (id);
            auto* hosted = findParameter (plugin, id);
            ASSERT_TRUE (ours != nullptr && hosted != nullptr) << id;
            hosted->setValueNotifyingHost (qv::hosttest::hostNormalised (GetParam(), *ours, ours->convertTo0to1 (value)));
        }
    }

    // The room as the host saved it: set through the parameters, delivered by a block, saved.
    juce::MemoryBlock savedState (const Room& room)
    {
        auto plugin = load();
        juce::MemoryBlock state;
        if (plugin == nullptr)
            return state;
        setParameters (*plugin, room);
        prepare (*plugin);
        silentBlock (*plugin);
        plugin->getStateInformation (state);
        plugin->releaseResources();
        return state;
    }

    // A burst of noise and its tail, from the first block on, offline.
    static Render render (juce::AudioPluginInstance& plugin)
    {
        std::mt19937 rng (17);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        Render out (2 * static_cast<size_t> (kBlock * kBlocks));
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, kBlock);
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, b * kBlock + i < kBurst ? noise (rng) : 0.0f);
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (out.data() + static_cast<size_t> (ch * kBlock * kBlocks + b * kBlock),
                             buffer.getReadPointer (ch), sizeof (float) * kBlock);
        }
        return out;
    }

    // The first sample (either channel) whose bits differ, or -1.
    static long firstDifference (const Render& a, const Render& b)
    {
        const size_t frames = static_cast<size_t> (kBlock * kBlocks);
        for (size_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
                if (std::memcmp (&a[ch * frames + i], &b[ch * frames + i], sizeof (float)) != 0)
                    return static_cast<long> (i);
        return -1;
    }

    // Whether a and b differ anywhere in [from, to) samples.
    static bool differIn (const Render& a, const Render& b, int from, int to)
    {
        const size_t frames = static_cast<size_t> (kBlock * kBlocks);
        for (size_t ch = 0; ch < 2; ++ch)
            for (auto i = static_cast<size_t> (from); i < static_cast<size_t> (to); ++i)
                if (a[ch * frames + i] != b[ch * frames + i])
                    return true;
        return false;
    }

    ReferenceProcessor reference;
};

TEST_P (PluginOfflineStart, EveryOrderOfStateParametersPrepareAndOfflineRendersTheRoomFromTheFirstSample)
{
    // The default room all wet, to show that each room differs from it where it should.
    Render allWetDefault;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        const auto state = savedState ({ "all wet", { { "mix_pct", 100.0f } } });
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        plugin->setNonRealtime (true);
        prepare (*plugin);
        allWetDefault = render (*plugin);
    }

    for (const auto& room : kRooms)
    {
        SCOPED_TRACE (room.name);
        const auto state = savedState (room);
        ASSERT_GT (state.getSize(), 0u);

        // The controls in place before prepare, which designs them.
        Render expected;
        {
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            plugin->setNonRealtime (true);
            prepare (*plugin);
            expected = render (*plugin);
        }
        EXPECT_TRUE (differIn (expected, allWetDefault, kTailFrom, kBlock * kBlocks));
        if (room.earlyField)
            EXPECT_TRUE (differIn (expected, allWetDefault, 0, kBurst));

        for (const bool throughParameters : { false, true })
        {
            for (const auto& order : kOrders)
            {
                SCOPED_TRACE (testing::Message() << order.name << (throughParameters ? " (parameters)" : " (state)"));
                auto plugin = load();
                ASSERT_NE (plugin, nullptr);
                for (const auto step : order.steps)
                {
                    switch (step)
                    {
                        case Step::controls:
                            if (throughParameters)
                                setParameters (*plugin, room);
                            else
                                plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                            break;
                        case Step::prepare: prepare (*plugin); break;
                        case Step::offline: plugin->setNonRealtime (true); break;
                        case Step::block: silentBlock (*plugin); break;
                    }
                }
                EXPECT_EQ (firstDifference (render (*plugin), expected), -1);
                plugin->releaseResources();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginOfflineStart, testing::ValuesIn (kFormats),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
} // namespace
