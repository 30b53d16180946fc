// Audio CPU of the built LV2 plug-in in a JUCE host: 20 s of stereo noise bursts at 48 kHz
// through the default room at mix 100 %, in blocks of 64 and 512 samples. Each figure is CPU
// time per second of audio, of the whole process and of the audio thread alone, as the median
// of five runs, each run a fresh instance. Pin the program to one core (bench/host/lv2_cpu.sh runs it under taskset) so
// that the runs share one core's caches and clock.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSeconds = 20;
constexpr int kRuns = 5;

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

struct Cost
{
    double process = 0.0; // ms of CPU per second of audio, all threads
    double audio = 0.0;   // the same, the calling (audio) thread alone
};

// Noise bursts: a quarter second on, a quarter second off, so the tail's decay is part of it.
juce::AudioBuffer<float> bursts()
{
    const int n = static_cast<int> (kRate) * kSeconds;
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    for (int i = 0; i < n; ++i)
    {
        const bool on = (i / 12000) % 2 == 0;
        b.setSample (0, i, on ? u (rng) : 0.0f);
        b.setSample (1, i, on ? u (rng) : 0.0f);
    }
    return b;
}

juce::AudioProcessorParameter* find (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == id || withId->getParameterID().endsWith (":" + id))
                return p;
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> load (const char* path, int block)
{
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], kRate, block, error);
    if (plugin == nullptr)
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
    return plugin;
}

// One run: a fresh instance, its design settled, then the timed 20 s.
Cost run (const char* path, int block, const juce::AudioBuffer<float>& input)
{
    auto plugin = load (path, block);
    if (plugin == nullptr)
        return { -1.0, -1.0 };
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, kRate, block);
    plugin->prepareToPlay (kRate, block);
    // LV2 maps each control linearly: the top of the mix range is 100 %.
    if (auto* mix = find (*plugin, "mix_pct"))
        mix->setValueNotifyingHost (1.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    // Offline, the design follows within the block that delivers the values.
    for (const bool offline : { true, false })
    {
        plugin->setNonRealtime (offline);
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }
    // Background design work of the start must not count.
    juce::Thread::sleep (1500);
    const int total = input.getNumSamples() / block * block;
    const double startProcess = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double startThread = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    for (int done = 0; done < total; done += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input, c, done, block);
        plugin->processBlock (buffer, midi);
    }
    const double audioSeconds = static_cast<double> (total) / kRate;
    const Cost cost { 1e3 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - startProcess) / audioSeconds,
                      1e3 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - startThread) / audioSeconds };
    plugin->releaseResources();
    return cost;
}
} // namespace

int main (int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : QV_BENCH_LV2;
    // JUCE's LV2 host scans ~/.lv2 too: an installed copy must not stand in for the built one.
    std::string home = (std::filesystem::temp_directory_path() / "vedezi-bench-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto input = bursts();
        std::vector<Cost> runs[2];
        const int blocks[] = { 64, 512 };
        // Interleaved, so that a change in the machine's load touches both block sizes alike.
        for (int r = 0; r < kRuns && status == 0; ++r)
            for (int b = 0; b < 2; ++b)
            {
                const Cost c = run (path, blocks[b], input);
                if (c.process < 0.0)
                    status = 1;
                runs[b].push_back (c);
            }
        const auto median = [] (const std::vector<Cost>& v, double Cost::*field)
        {
            std::vector<double> x;
            for (const auto& c : v)
                x.push_back (c.*field);
            std::sort (x.begin(), x.end());
            return x[x.size() / 2];
        };
        for (int b = 0; b < 2 && status == 0; ++b)
        {
            std::printf ("block %4d: process %.2f ms/s, audio thread %.2f ms/s (medians of %d; process runs", blocks[b],
                         median (runs[b], &Cost::process), median (runs[b], &Cost::audio), kRuns);
            for (const auto& c : runs[b])
                std::printf (" %.2f", c.process);
            std::printf (")\n");
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return status;
}
