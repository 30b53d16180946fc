// Cost of the whole engine per second of stereo audio: steady state with a full design (the
// default room's early part, a late block with four taps, six equaliser stages per channel and a
// bridge of 96 pulses per list), during late hand-overs, at 48, 96 and 192 kHz, for host blocks
// of 32 to 1024 samples. The "rtf" counter is the real-time factor (seconds of audio per second
// of one core). The worst-block benchmark times every block of 32 samples at 192 kHz through a
// series of late hand-overs (slot starts, fades, a hurried slot, slices of clearing); a block must
// take less than a quarter of its duration.

#include "qv/design/EarlyDesign.h"
#include "qv/engine/RoomEngine.h"

#include "EngineTestRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

room::LateLoad factoryLate(double fs, int variant) {
    room::LateLoad l = ts::withBridge(ts::typicalLate());
    l.tapCount = 4;
    for (int t = 0; t < 4; ++t) {
        l.tapDelay[t] = 900 + 1700 * t;
        l.tapWeights[t] = ts::lagrange(0.25 * t);
        l.tapGain[t] = 0.6f - 0.1f * static_cast<float>(t);
    }
    l.predelaySpan = 136 + 900 + 1700 * 3 + 3;
    for (int i = 0; i < 6; ++i) {
        l.eqMid[i] = ts::bell(100.0 * (1 << i), 1.0, i % 2 ? 2.0 : -2.0, fs);
        l.eqSide[i] = ts::bell(130.0 * (1 << i), 1.0, i % 2 ? -1.5 : 1.5, fs);
    }
    l.eqMidCount = l.eqSideCount = 6;
    l.fdn = ts::decayingNetwork(ts::primeDelays(), 1.6 * fs / ts::kLateFs, 0.6 * fs / ts::kLateFs);
    l.fdn.stages = 1;
    l.bridgeSpan = 136 + 4000;
    for (int list = 0; list < 4; ++list) {
        l.pulseCount[list] = 96;
        for (int p = 0; p < 96; ++p) {
            l.pulseDelay[list][p] = 40 + 41 * p + 7 * list;
            l.pulseWeights[list][p] = {0.02f, -0.015f, 0.01f};
        }
    }
    l.cohEdgeCount = 6;
    l.cohBandCount = 7;
    l.cohEdges = {200.0, 400.0, 800.0, 1600.0, 3200.0, 6400.0};
    l.cohSame = {0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.65f, 0.6f};
    l.cohCross = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f};
    l.maxDecayS = 1.6;
    l.diffuserDelay[0] = 31 + variant;   // another structure per variant
    return l;
}

struct Session {
    std::unique_ptr<room::RoomEngine> engine;
    std::vector<std::unique_ptr<room::RoomDesignRT>> designs;
    ts::Stereo in, out;

    Session(double fs, int block, int variants) : in(ts::noise(static_cast<std::size_t>(block), 1, 0.3f)), out(in.l.size()) {
        for (int v = 0; v < variants; ++v) designs.push_back(ts::fullDesign(fs, ts::defaultCase(), factoryLate(fs, v), 1));
        engine = ts::preparedEngine(fs);
        engine->loadDesign(*designs.front());
        room::OutputParams p;
        p.mix = 0.35;
        p.directDb = -6.0;
        engine->setOutput(p, true);
    }

    void render(std::int64_t samples, int block) {
        for (std::int64_t done = 0; done < samples; done += block) {
            engine->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), block);
        }
        benchmark::DoNotOptimize(out.l.data());
    }
};

void steady(benchmark::State& state) {
    double const fs = static_cast<double>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    Session s(fs, block, 1);
    s.render(static_cast<std::int64_t>(fs), block);   // past every start-up fade
    for (auto _ : state) s.render(static_cast<std::int64_t>(fs), block);
    state.counters["rtf"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// One second per iteration that begins with a late hand-over to another structure.
void handOver(benchmark::State& state) {
    double const fs = static_cast<double>(state.range(0));
    int const block = static_cast<int>(state.range(1));
    Session s(fs, block, 2);
    s.render(static_cast<std::int64_t>(fs), block);
    std::int64_t k = 0;
    for (auto _ : state) {
        ++k;
        s.engine->offerFull(*s.designs[static_cast<std::size_t>(k % 2)], k);
        s.engine->pendingFull.seq = k + 1;
        s.render(static_cast<std::int64_t>(fs), block);
    }
    state.counters["rtf"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The same late hand-over (with a new early part) is rendered several times from the same state;
// each block's time is the least over the repetitions, which removes the scheduler's
// interruptions and leaves the block's own work. Reported: the worst such block, and for
// reference the worst single measurement.
void worstBlock(benchmark::State& state) {
    double const fs = 192000.0;
    int const block = 32;
    int const repeats = 7;
    auto c = ts::defaultCase();
    c.params.listenerX = 0.3;
    auto const from = ts::fullDesign(fs, ts::defaultCase(), factoryLate(fs, 0), 1);
    auto const to = ts::fullDesign(fs, c, factoryLate(fs, 1), 2);
    auto const blocks = static_cast<std::size_t>(1.2 * fs) / block;
    ts::Stereo const in = ts::noise(static_cast<std::size_t>(block), 1, 0.3f);
    ts::Stereo out(in.l.size());
    using Clock = std::chrono::steady_clock;
    std::vector<double> least(blocks, 1e30);
    double rawWorst = 0.0;
    for (auto _ : state) {
        for (int r = 0; r < repeats; ++r) {
            auto engine = ts::preparedEngine(fs);
            engine->loadDesign(*from);
            room::OutputParams p;
            p.mix = 0.35;
            p.directDb = -6.0;
            engine->setOutput(p, true);
            for (int k = 0; k < static_cast<int>(0.5 * fs) / block; ++k)
                engine->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), block);
            engine->offerFull(*to, 1);
            for (std::size_t k = 0; k < blocks; ++k) {
                auto const t0 = Clock::now();
                engine->run(in.l.data(), in.r.data(), out.l.data(), out.r.data(), block);
                double const us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                least[k] = std::min(least[k], us);
                rawWorst = std::max(rawWorst, us);
            }
            benchmark::DoNotOptimize(out.l.data());
        }
    }
    auto const worst = std::max_element(least.begin(), least.end());
    double const budget = 1e6 * block / fs / 4.0;
    state.counters["worst_us"] = *worst;
    state.counters["worst_block"] = static_cast<double>(worst - least.begin());
    state.counters["raw_worst_us"] = rawWorst;
    state.counters["budget_us"] = budget;
    state.counters["worst_of_budget"] = *worst / budget;
}

void blockSizes(benchmark::internal::Benchmark* b) {
    for (int fs : {48000, 96000, 192000}) {
        for (int block : {32, 64, 128, 256, 512, 1024}) b->Args({fs, block});
    }
}

BENCHMARK(steady)->Name("RoomEngine/steady")->Apply(blockSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(handOver)->Name("RoomEngine/lateHandOver")->Apply(blockSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(worstBlock)->Name("RoomEngine/worstBlock192k32")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
