// Audio CPU of the built LV2 plug-in side by side with a peer reverb, Dragonfly Room (Debian's
// dragonfly-reverb-lv2), both in JUCE's LV2 host: 20 s of stereo noise bursts at 48 kHz, the
// default room at mix 100 % against Dragonfly Room with its dry level at 0 (both all wet), in
// blocks of 32, 64 and 512 samples. Each figure is CPU time per second of audio on the thread
// that calls run() (the audio thread; the whole process's is shown too), the median of five
// runs, each run a fresh instance. The runs interleave the block sizes and the two plug-ins, so
// that a change in the machine's load touches all alike; the ratio is the median of the ratios
// of each pair of neighbouring runs. Pin the program to one core
// (bench/host/lv2_cpu.sh installs the peer and runs it under taskset) so that the runs share
// one core's caches and clock.
//
//   lv2_cpu_bench [--blocks=32,64,512] [--runs=5] [--only=ours|peer] [path/to/VE Dezi.lv2]
//
// --only and a single run are for profiling one plug-in, e.g. under callgrind.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What each plug-in is loaded from and the one parameter that makes it all wet: LV2 maps each
// control linearly, so 1 is the top of our mix range and 0 the bottom of Dragonfly's dry level.
struct Subject
{
    const char* name;
    std::string identifier; // a bundle's path or a plug-in's URI
    const char* wetParameter;
    float wetValue;
};

const char* const kPeerUri = "urn:dragonfly:room";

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

// The plug-in's description, found once: the LV2 world of one format serves every instance.
std::unique_ptr<juce::PluginDescription> describe (juce::LV2PluginFormat& format, const Subject& subject)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, subject.identifier);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "%s: no LV2 plug-in at %s\n", subject.name, subject.identifier.c_str());
        return nullptr;
    }
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

// One run: a fresh instance, all wet and settled, then the timed 20 s.
Cost run (juce::LV2PluginFormat& format, const juce::PluginDescription& description, const Subject& subject, int block,
          const juce::AudioBuffer<float>& input)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, kRate, block, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", subject.name, error.toRawUTF8());
        return { -1.0, -1.0 };
    }
    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, kRate, block);
    plugin->prepareToPlay (kRate, block);
    auto* wet = find (*plugin, subject.wetParameter);
    if (wet == nullptr)
    {
        std::fprintf (stderr, "%s: no parameter %s\n", subject.name, subject.wetParameter);
        return { -1.0, -1.0 };
    }
    wet->setValueNotifyingHost (subject.wetValue);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, block);
    // Offline, our design follows within the block that delivers the values.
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

double median (const std::vector<Cost>& runs, double Cost::*field)
{
    std::vector<double> x;
    for (const auto& c : runs)
        x.push_back (c.*field);
    std::sort (x.begin(), x.end());
    return x.empty() ? 0.0 : x[x.size() / 2];
}

struct Options
{
    std::vector<int> blocks { 32, 64, 512 };
    int runs = 5;
    bool ours = true, peer = true;
    std::string path = QV_BENCH_LV2;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const auto value = [&] (const char* key) -> const char*
        { return a.rfind (key, 0) == 0 ? argv[i] + std::strlen (key) : nullptr; };
        if (const char* v = value ("--blocks="))
        {
            o.blocks.clear();
            for (const auto& b : juce::StringArray::fromTokens (v, ",", ""))
                if (b.getIntValue() > 0)
                    o.blocks.push_back (b.getIntValue());
            if (o.blocks.empty())
                return false;
        }
        else if (const char* r = value ("--runs="))
        {
            o.runs = std::atoi (r);
            if (o.runs < 1)
                return false;
        }
        else if (const char* only = value ("--only="))
        {
            o.ours = std::strcmp (only, "ours") == 0;
            o.peer = std::strcmp (only, "peer") == 0;
            if (! o.ours && ! o.peer)
                return false;
        }
        else if (a.rfind ("--", 0) == 0)
            return false;
        else
            o.path = a;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--blocks=32,64,512] [--runs=5] [--only=ours|peer] [path/to/VE Dezi.lv2]\n", argv[0]);
        return 2;
    }
    std::vector<Subject> subjects;
    if (options.ours)
        subjects.push_back ({ "VE Dezi", options.path, "mix_pct", 1.0f });
    if (options.peer)
        subjects.push_back ({ "Dragonfly Room", kPeerUri, "dry_level", 0.0f });

    // JUCE's LV2 host scans ~/.lv2 too: an installed copy must not stand in for the built one.
    std::string home = (std::filesystem::temp_directory_path() / "vedezi-bench-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto input = bursts();
        juce::LV2PluginFormat format;
        std::vector<std::unique_ptr<juce::PluginDescription>> descriptions;
        for (const auto& subject : subjects)
        {
            descriptions.push_back (describe (format, subject));
            if (descriptions.back() == nullptr)
                status = 1;
        }
        const auto nBlocks = options.blocks.size();
        // costs[s][b]: the runs of subject s at block b.
        std::vector<std::vector<std::vector<Cost>>> costs (subjects.size(), std::vector<std::vector<Cost>> (nBlocks));
        for (int r = 0; r < options.runs && status == 0; ++r)
            for (size_t b = 0; b < nBlocks && status == 0; ++b)
                for (size_t k = 0; k < subjects.size() && status == 0; ++k)
                {
                    // Each run swaps who goes first, so that neither always inherits the other's caches.
                    const size_t s = (k + static_cast<size_t> (r)) % subjects.size();
                    const Cost c = run (format, *descriptions[s], subjects[s], options.blocks[b], input);
                    if (c.process < 0.0)
                        status = 1;
                    costs[s][b].push_back (c);
                }
        if (status == 0)
        {
            std::printf ("CPU per second of audio on the audio thread (process in brackets), medians of %d runs\n", options.runs);
            for (size_t b = 0; b < nBlocks; ++b)
            {
                std::printf ("block %4d:", options.blocks[b]);
                for (size_t s = 0; s < subjects.size(); ++s)
                    std::printf ("  %s %6.2f ms/s (%6.2f)", subjects[s].name, median (costs[s][b], &Cost::audio),
                                 median (costs[s][b], &Cost::process));
                if (subjects.size() == 2)
                {
                    // Each run's ratio comes from two neighbouring runs, which share the machine's
                    // load of the moment: their median is steadier than the ratio of the medians.
                    std::vector<Cost> ratios;
                    for (size_t r = 0; r < costs[0][b].size(); ++r)
                        ratios.push_back ({ 0.0, costs[0][b][r].audio / costs[1][b][r].audio });
                    std::printf ("  ours/peer %.3f (of medians %.3f)", median (ratios, &Cost::audio),
                                 median (costs[0][b], &Cost::audio) / median (costs[1][b], &Cost::audio));
                }
                std::printf ("\n");
            }
            // The cost of small blocks: each block size against the largest.
            const auto largest = static_cast<size_t> (std::max_element (options.blocks.begin(), options.blocks.end()) - options.blocks.begin());
            for (size_t s = 0; s < subjects.size(); ++s)
            {
                std::printf ("%s against block %d:", subjects[s].name, options.blocks[largest]);
                for (size_t b = 0; b < nBlocks; ++b)
                    if (b != largest)
                        std::printf ("  block %d %+.0f %%", options.blocks[b],
                                     100.0 * (median (costs[s][b], &Cost::audio) / median (costs[s][largest], &Cost::audio) - 1.0));
                std::printf ("  (audio thread runs:");
                for (size_t b = 0; b < nBlocks; ++b)
                {
                    std::printf (" [%d]", options.blocks[b]);
                    for (const auto& c : costs[s][b])
                        std::printf (" %.2f", c.audio);
                }
                std::printf (")\n");
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return status;
}
