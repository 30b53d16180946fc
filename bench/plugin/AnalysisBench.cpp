#include "qv/plugin/AnalysisEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// The display's analysis work on the message thread at 48 kHz with the default settings
// (16384 points, both streams, combined channels).
namespace
{
using namespace qv::analysis;

constexpr double kRate = 48000.0;
constexpr int kHop = 4096;

struct Feed
{
    std::vector<float> noise;
    size_t at = 0;

    Feed() : noise (1 << 16)
    {
        juce::Random r (7);
        for (auto& x : noise)
            x = r.nextFloat() * 2.0f - 1.0f;
    }

    void push (AnalysisEngine& engine, int n)
    {
        while (n > 0)
        {
            const int m = std::min (n, 512);
            if (at + static_cast<size_t> (m) > noise.size())
                at = 0;
            const float* ch[] = { noise.data() + at, noise.data() + at };
            engine.pushBlock (Source::preEq, ch, 2, m);
            engine.pushBlock (Source::postEq, ch, 2, m);
            at += static_cast<size_t> (m);
            n -= m;
        }
    }
};

std::unique_ptr<AnalysisEngine> preparedEngine (Feed& feed)
{
    auto engine = std::make_unique<AnalysisEngine>();
    engine->prepare (kRate, 512);
    engine->setCapturing (true);
    feed.push (*engine, 16384);
    engine->processPending (8);
    return engine;
}

// The editor fell behind: eight hops are due at once (the most one tick may run).
void processPendingEightHops (benchmark::State& state)
{
    Feed feed;
    auto engine = preparedEngine (feed);
    for (auto _ : state)
    {
        state.PauseTiming();
        feed.push (*engine, 8 * kHop);
        state.ResumeTiming();
        engine->processPending (8);
    }
}
BENCHMARK (processPendingEightHops)->Unit (benchmark::kMillisecond);

// The tick at which one hop per stream falls due, the busiest of the typical ticks.
void processPendingHopTick (benchmark::State& state)
{
    Feed feed;
    auto engine = preparedEngine (feed);
    for (auto _ : state)
    {
        state.PauseTiming();
        feed.push (*engine, kHop);
        state.ResumeTiming();
        engine->processPending (8);
    }
}
BENCHMARK (processPendingHopTick)->Unit (benchmark::kMillisecond);

// A 60 Hz tick: 800 new samples per stream; a hop falls due about every fifth tick.
void processPendingTypicalTick (benchmark::State& state)
{
    Feed feed;
    auto engine = preparedEngine (feed);
    for (auto _ : state)
    {
        feed.push (*engine, 800);
        engine->processPending (8);
    }
}
BENCHMARK (processPendingTypicalTick)->Unit (benchmark::kMillisecond);
} // namespace
