// The room view solves its scene on every drag event and every morph tick on the message thread,
// so one solve must stay well under a millisecond, also for the largest room.

#include "BenchRooms.h"
#include "qv/room_view/model/ReflectionRays.h"
#include "qv/room_view/model/SceneFrame.h"

#include <benchmark/benchmark.h>

namespace {

using qv::room::ui::model::solveScene;

void solveCase(benchmark::State& state, const qv::rvb::room::design::a1::Params& params) {
    for (auto _ : state) {
        const auto frame = solveScene(params);
        benchmark::DoNotOptimize(frame.directDistance);
        benchmark::DoNotOptimize(frame.solved.refl.data());
    }
}

void BM_SolveSceneDefaultRoom(benchmark::State& state) { solveCase(state, qv::bench::defaultRoom().params); }
void BM_SolveSceneLargeRoom(benchmark::State& state) { solveCase(state, qv::bench::extremeRoom().params); }

// Drawn with every paint that shows reflections.
void BM_FirstOrderRaysDefaultRoom(benchmark::State& state) {
    const auto frame = solveScene(qv::bench::defaultRoom().params);
    for (auto _ : state) benchmark::DoNotOptimize(qv::room::ui::model::firstOrderRays(frame).data());
}

BENCHMARK(BM_SolveSceneDefaultRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolveSceneLargeRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstOrderRaysDefaultRoom)->Unit(benchmark::kMicrosecond);

} // namespace
