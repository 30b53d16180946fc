// The scene decay model is the heaviest step of every full design and runs on a design worker
// inside the host: its time and its peak heap (budget 16 MB for the 20 x 25 x 10 m room with an
// 8 s decay and low decay 2) are reported per case.

#include "BenchRooms.h"
#include "AllocCounter.h"
#include "qv/design/cp/SceneDecay.h"

#include <benchmark/benchmark.h>

namespace {

using qv::rvb::room::design::cp::CaseDef;

using qv::bench::defaultRoom;
CaseDef longDecayRoom() { return qv::bench::extremeRoom(); }

void sceneCase(benchmark::State& state, const CaseDef& c) {
    // The process-wide tables (grid, estimator filters and responses) are built on first use.
    benchmark::DoNotOptimize(qv::rvb::room::design::cp::buildSceneT(c).endMs);
    std::size_t peakBytes = 0;
    std::int32_t endMs = 0;
    for (auto _ : state) {
        const std::size_t before = qv::bench::heapInUse();
        qv::bench::resetHeapPeak();
        {
            const auto model = qv::rvb::room::design::cp::buildSceneT(c);
            endMs = model.endMs;
            benchmark::DoNotOptimize(model.diffuse[3].data());
        }
        peakBytes = std::max(peakBytes, qv::bench::heapPeak() - before);
    }
    state.counters["peakMB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
    state.counters["endMs"] = endMs;
}

void BM_SceneDecayDefaultRoom(benchmark::State& state) { sceneCase(state, defaultRoom()); }
void BM_SceneDecayLongDecayRoom(benchmark::State& state) { sceneCase(state, longDecayRoom()); }

BENCHMARK(BM_SceneDecayDefaultRoom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneDecayLongDecayRoom)->Unit(benchmark::kMillisecond);

} // namespace
