// The built plug-ins called the way DAWs call them, from several threads at once, for a bounded
// time: meant for the AddressSanitizer and ThreadSanitizer builds of the plug-in, where a race
// or a heap fault in any entry point fails the test.
//
// - Export: an audio thread renders without pause while the session thread switches to offline
//   rendering and back (VST3 setupProcessing, LV2's freeWheeling port), deactivates,
//   reactivates and re-prepares the plug-in, and saves and restores its state. VST3 is driven
//   through its own interfaces, as DAWs do, so that nothing in the test host orders these calls.
// - Cycles: release, prepare at another rate and block size, a few blocks, parameter changes and
//   state restores while the design workers are busy, many times over.
//
// Seeds are printed on failure; HOST_STRESS_SECONDS scales the time each test runs.

#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
namespace vst = Steinberg::Vst;
using Clock = std::chrono::steady_clock;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& format, double rate, int block)
{
    std::unique_ptr<juce::AudioPluginFormat> f;
    if (format == "VST3")
        f = std::make_unique<juce::VST3PluginFormat>();
    else
        f = std::make_unique<juce::LV2PluginFormat>();
    juce::OwnedArray<juce::PluginDescription> found;
    f->findAllTypesForFile (found, format == "VST3" ? QV_TEST_VST3 : QV_TEST_LV2);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return f->createInstanceFromDescription (*found[0], rate, block, error);
}

// Each test runs for this long (sanitizer builds run fewer cycles in it).
Clock::duration testTime (double seconds)
{
    if (const char* scale = std::getenv ("HOST_STRESS_SECONDS"))
        seconds = std::atof (scale);
    return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
}

bool allFinite (const float* const* channels, int numChannels, int n)
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (channels[ch][i]))
                return false;
    return true;
}

// One parameter change per block, as a host's automation delivers it to a VST3 processor.
class OneChange final : public vst::IParameterChanges, public vst::IParamValueQueue
{
public:
    void set (vst::ParamID paramId, double normalised) noexcept
    {
        id = paramId;
        value = normalised;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index == 0 ? this : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID&, Steinberg::int32&) override { return nullptr; }

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& v) override
    {
        if (index != 0)
            return Steinberg::kInvalidArgument;
        offset = 0;
        v = value;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    vst::ParamID id = 0;
    double value = 0.0;
};

// The parameters the stress moves: the room (asks for designs), the mix and the equaliser.
const char* const kMoved[] = { "room_width_m", "room_depth_m", "decay_s", "diffusion_pct", "source_x_m",
                               "listener_y_m", "surfaces",     "mix_pct", "post3_on",      "bypass" };

using qv::hosttest::idOf;

// The hosted parameters standing for kMoved (VST3 IDs are hashes of ours; LV2 keeps ours).
std::vector<juce::AudioProcessorParameter*> movedParameters (juce::AudioPluginInstance& plugin)
{
    const bool isVst3 = plugin.getPluginDescription().pluginFormatName == "VST3";
    std::vector<juce::AudioProcessorParameter*> result;
    for (const auto* id : kMoved)
        for (auto* p : plugin.getParameters())
        {
            const auto hosted = idOf (p);
            const bool same = isVst3 ? hosted == juce::String (juce::VST3ClientExtensions::convertJuceParameterId (id, true))
                                     : hosted == id || hosted.endsWith (juce::String (":") + id);
            if (same)
                result.push_back (p);
        }
    return result;
}

// A DAW's export, VST3: the audio thread processes through IAudioProcessor without pause; the
// session thread deactivates the plug-in and saves and restores its state whenever it likes.
// JUCE's wrapper rebuilds its channel mappings and buffers in setupProcessing and setActive (true)
// without guarding them against a block in progress, so the audio thread stands still between
// two blocks for those two; the plug-in still learns of the offline mode both there and from the
// audio thread's processMode, and everything else it does is exposed.
void exportVst3 (std::uint32_t seed, Clock::duration duration)
{
    constexpr double kRate = 48000.0;
    constexpr int kMaxBlock = 4096;
    auto plugin = loadPlugin ("VST3", kRate, kMaxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, kRate, kMaxBlock);
    plugin->prepareToPlay (kRate, kMaxBlock); // buses, setupProcessing, setActive, setProcessing
    auto* component = static_cast<vst::IComponent*> (plugin->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component->queryInterface (vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)), Steinberg::kResultOk);

    std::vector<vst::ParamID> ids;
    for (auto* p : movedParameters (*plugin))
        ids.push_back (static_cast<vst::ParamID> (idOf (p).getLargeIntValue()));
    ASSERT_EQ (ids.size(), std::size (kMoved));

    std::atomic<bool> stop { false }, freewheel { false }, nonFinite { false };
    std::atomic<bool> holdAudio { false }, audioHeld { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        std::mt19937 rng (seed);
        const int sizes[] = { 1, 64, 333, 1024, kMaxBlock };
        std::vector<float> left (kMaxBlock), right (kMaxBlock);
        float* channels[] = { left.data(), right.data() };
        OneChange change;
        while (! stop.load())
        {
            if (holdAudio.load())
            {
                audioHeld = true;
                while (holdAudio.load())
                    std::this_thread::yield();
                audioHeld = false;
            }
            const int n = sizes[rng() % std::size (sizes)];
            for (int i = 0; i < n; ++i)
                left[(size_t) i] = right[(size_t) i] = (float) (rng() % 2001) * 1.0e-4f - 0.1f;
            vst::AudioBusBuffers in, out;
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = out.channelBuffers32 = channels;
            vst::ProcessData data;
            data.processMode = freewheel.load() ? vst::kOffline : vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            if (rng() % 3 == 0)
            {
                change.set (ids[rng() % ids.size()], (double) (rng() % 1001) / 1000.0);
                data.inputParameterChanges = &change;
            }
            processor->process (data);
            if (! allFinite (channels, 2, n))
                nonFinite = true;
            ++blocks;
        }
    });

    // A call made between two blocks of the audio thread.
    const auto betweenBlocks = [&] (auto&& call)
    {
        holdAudio = true;
        while (! audioHeld.load())
            std::this_thread::yield();
        call();
        holdAudio = false;
    };

    std::mt19937 rng (seed ^ 0x9e3779b9u);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto end = Clock::now() + duration;
    int cycles = 0;
    for (; Clock::now() < end; ++cycles)
    {
        // One export: offline from the session thread (setupProcessing) and from the audio
        // thread (processMode), deactivated and re-prepared around it, then back to real time.
        for (const bool offline : { true, false })
        {
            freewheel = offline;
            vst::ProcessSetup setup {};
            setup.processMode = offline ? vst::kOffline : vst::kRealtime;
            setup.symbolicSampleSize = vst::kSample32;
            setup.maxSamplesPerBlock = kMaxBlock;
            setup.sampleRate = kRate;
            switch (rng() % 4)
            {
                case 0: // what a well-behaved host does, but on its own thread
                    processor->setProcessing (false);
                    component->setActive (false);
                    betweenBlocks ([&] { processor->setupProcessing (setup); });
                    betweenBlocks ([&] { component->setActive (true); });
                    processor->setProcessing (true);
                    break;
                case 1:
                    betweenBlocks ([&] { processor->setupProcessing (setup); });
                    break;
                case 2:
                    component->setActive (false);
                    betweenBlocks ([&] { component->setActive (true); });
                    break;
                default:
                    if (rng() % 2 == 0)
                        plugin->getStateInformation (state);
                    else
                        plugin->setStateInformation (state.getData(), (int) state.getSize());
                    break;
            }
            const int target = blocks.load() + 1 + (int) (rng() % 8);
            while (blocks.load() < target && Clock::now() < end + std::chrono::seconds (5))
                std::this_thread::yield();
        }
    }
    stop = true;
    audio.join();
    EXPECT_FALSE (nonFinite.load());
    EXPECT_GT (cycles, 0);
    processor->setProcessing (false);
    component->setActive (false);
    processor->release();
    plugin->releaseResources();
    std::cout << "VST3 export: " << cycles << " cycles, " << blocks.load() << " blocks\n";
}

// A DAW's export, LV2: the audio thread runs blocks without pause (JUCE's wrapper hands the
// freeWheeling port to the plug-in before each block, on that thread) while the session thread
// switches freewheeling, moves parameters and saves and restores state; now and then it
// re-prepares under its process lock (JUCE's LV2 host makes a new instance then, as DAWs do on
// a rate change), so two instances and their workers overlap.
void exportLv2 (std::uint32_t seed, Clock::duration duration)
{
    constexpr int kMaxBlock = 4096;
    const double rates[] = { 48000.0, 44100.0 };
    auto plugin = loadPlugin ("LV2", rates[0], kMaxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, rates[0], kMaxBlock);
    plugin->prepareToPlay (rates[0], kMaxBlock);
    const auto moved = movedParameters (*plugin);
    ASSERT_EQ (moved.size(), std::size (kMoved));

    std::mutex processLock; // the host's: held around every block and around a re-prepare
    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        std::mt19937 rng (seed);
        const int sizes[] = { 1, 64, 333, 1024, kMaxBlock };
        juce::AudioBuffer<float> buffer (2, kMaxBlock);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            const int n = sizes[rng() % std::size (sizes)];
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
                block.setSample (0, i, (float) (rng() % 2001) * 1.0e-4f - 0.1f), block.setSample (1, i, block.getSample (0, i));
            {
                const std::lock_guard lock (processLock);
                plugin->processBlock (block, midi);
            }
            if (! allFinite (block.getArrayOfReadPointers(), 2, n))
                nonFinite = true;
            ++blocks;
        }
    });

    std::mt19937 rng (seed ^ 0x9e3779b9u);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto end = Clock::now() + duration;
    int cycles = 0;
    for (; Clock::now() < end; ++cycles)
    {
        for (const bool offline : { true, false })
        {
            plugin->setNonRealtime (offline);
            for (int k = 0; k < 3; ++k)
                moved[rng() % moved.size()]->setValue ((float) (rng() % 1001) / 1000.0f);
            if (rng() % 2 == 0)
                plugin->getStateInformation (state);
            else
                plugin->setStateInformation (state.getData(), (int) state.getSize());
            if (rng() % 8 == 0)
            {
                const std::lock_guard lock (processLock);
                const double rate = rates[rng() % 2];
                plugin->releaseResources();
                plugin->setPlayConfigDetails (2, 2, rate, kMaxBlock);
                plugin->prepareToPlay (rate, kMaxBlock);
            }
            const int target = blocks.load() + 1 + (int) (rng() % 8);
            while (blocks.load() < target && Clock::now() < end + std::chrono::seconds (5))
                std::this_thread::yield();
        }
    }
    stop = true;
    audio.join();
    EXPECT_FALSE (nonFinite.load());
    EXPECT_GT (cycles, 0);
    plugin->releaseResources();
    std::cout << "LV2 export: " << cycles << " cycles, " << blocks.load() << " blocks\n";
}

TEST (HostStress, Vst3ExportCallsFromTheSessionThreadWhileTheAudioThreadRenders)
{
    const std::uint32_t seed = 31;
    SCOPED_TRACE (seed);
    exportVst3 (seed, testTime (20.0));
}

TEST (HostStress, Lv2ExportCallsFromTheSessionThreadWhileTheAudioThreadRenders)
{
    const std::uint32_t seed = 31;
    SCOPED_TRACE (seed);
    exportLv2 (seed, testTime (20.0));
}

// Release, prepare at a rate and block size, a few blocks, parameter changes (which keep the
// design workers busy) and now and then a state restore; over and over, through JUCE's hosting
// classes as a validator drives a plug-in.
class HostStressCycles : public testing::TestWithParam<const char*>
{
};

TEST_P (HostStressCycles, ReleasePrepareAndProcessAtEveryRateAndBlockSize)
{
    const std::uint32_t seed = 29;
    SCOPED_TRACE (seed);
    std::mt19937 rng (seed);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 7, 333, 4096 };
    auto plugin = loadPlugin (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    juce::MidiBuffer midi;

    // The cycles go on after a non-finite block: an instance whose output went bad must still
    // survive being released, prepared and restored.
    juce::String firstNonFinite;
    const auto end = Clock::now() + testTime (20.0);
    int cycles = 0;
    for (; Clock::now() < end; ++cycles)
    {
        const double rate = rates[rng() % std::size (rates)];
        const int block = blockSizes[rng() % std::size (blockSizes)];
        const auto where = juce::String (rate) + " Hz, blocks of " + juce::String (block) + ", cycle " + juce::String (cycles);
        SCOPED_TRACE (where);
        plugin->releaseResources();
        plugin->setPlayConfigDetails (2, 2, rate, block);
        plugin->prepareToPlay (rate, block);
        // Parameters are read after a prepare (a new instance under JUCE's LV2 host), so they
        // are moved among the blocks that follow.
        const auto moved = movedParameters (*plugin);
        ASSERT_EQ (moved.size(), std::size (kMoved));
        if (rng() % 3 == 0)
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        juce::AudioBuffer<float> buffer (2, block);
        const int blocks = 1 + (int) (rng() % std::max (2, 2048 / block));
        for (int b = 0; b < blocks; ++b)
        {
            if (rng() % 4 == 0)
                moved[rng() % moved.size()]->setValue ((float) (rng() % 1001) / 1000.0f);
            for (int i = 0; i < block; ++i)
                buffer.setSample (0, i, (float) (rng() % 2001) * 1.0e-4f - 0.1f), buffer.setSample (1, i, buffer.getSample (0, i));
            plugin->processBlock (buffer, midi);
            if (firstNonFinite.isEmpty() && ! allFinite (buffer.getArrayOfReadPointers(), 2, block))
                firstNonFinite = where + ", block " + juce::String (b);
        }
        if (rng() % 4 == 0)
            plugin->getStateInformation (state);
    }
    plugin->releaseResources();
    EXPECT_GT (cycles, 0);
    EXPECT_TRUE (firstNonFinite.isEmpty()) << "first non-finite output: " << firstNonFinite;
    std::cout << GetParam() << " cycles: " << cycles << "\n";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostStressCycles, testing::Values ("VST3", "LV2"),
                          [] (const testing::TestParamInfo<const char*>& info) { return std::string (info.param); });
} // namespace
