// Time from a change of the design inputs to the full design being heard, at 48 kHz: the change
// is requested in one block, the full worker runs the room design, and the block that collects
// the result hands it to the engine, which takes it over at that block's first slice boundary.
// The audio is rendered as fast as it goes (not paced in real time), so the time is the design's.
// Every iteration moves to inputs not seen before, so the design cache never answers whole.

#include "qv/design/DesignJobs.h"
#include "qv/engine/RoomEngineHost.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

enum Change { kPosition = 0, kSize = 1 };

void BM_ChangeToAudibleFullDesign(benchmark::State& state) {
    auto const change = static_cast<Change>(state.range(0));
    double const fs = 48000.0;
    constexpr int kBlock = 64;
    // The size of the shared design pool, which the first host creates.
    std::int32_t const threadsBefore = qv::rvb::room::design::designThreadsRef();
    qv::rvb::room::design::designThreadsRef() = static_cast<std::int32_t>(state.range(1));
    qv::room::RoomEngineHost host;
    qv::rvb::room::design::designThreadsRef() = threadsBefore;
    qv::room::Controls c{};
    std::array<qv::BandState, 8> const bands{};
    if (!host.prepare(fs, c, bands, false)) {
        state.SkipWithError("the first design did not load");
        return;
    }
    std::vector<float> in(kBlock, 0.0f), outL(kBlock), outR(kBlock);
    auto block = [&] { host.process(in.data(), in.data(), outL.data(), outR.data(), kBlock, c, bands); };
    // Let the first request's interval pass.
    for (int i = 0; i < 20; ++i) block();

    int step = 0;
    for (auto _ : state) {
        ++step;
        if (change == kPosition) c.design.listenerAcross = 0.2 + 0.001 * (step % 600);
        else c.design.widthM = 5.0 + 0.01 * (step % 500);
        auto const start = std::chrono::steady_clock::now();
        std::int64_t const failed = host.stats().failures;
        block();
        std::int64_t const wanted = host.stats().sequence;
        for (;;) {
            auto const s = host.stats();
            if (s.lastFullSeq >= wanted) break;
            if (s.failures > failed) {
                state.SkipWithError("a design failed");
                return;
            }
            block();
        }
        auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        // Past the pacing interval before the next change.
        for (int i = 0; i < 13; ++i) block();
    }
    state.counters["failures"] = static_cast<double>(host.stats().failures);
}

BENCHMARK(BM_ChangeToAudibleFullDesign)
    ->ArgNames({"size", "threads"})
    ->ArgsProduct({{kPosition, kSize}, {1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
