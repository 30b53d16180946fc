// The early-only design runs on the early worker for up to 60 requests a second; each must stay
// well under 2 ms on one core.

#include "BenchRooms.h"
#include "qv/design/EarlyDesign.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using qv::rvb::room::EarlyDesignRT;
using qv::rvb::room::design::cp::CaseDef;

using qv::bench::defaultRoom;

// The 20 x 25 x 10 m, 8 s room as this benchmark has always measured it: low decay 1.
CaseDef largeLongRoom() { return qv::bench::extremeRoom(1.0); }

void designEarlyCase(benchmark::State& state, const CaseDef& c) {
    const double fs = static_cast<double>(state.range(0));
    auto out = std::make_unique<EarlyDesignRT>();
    std::vector<std::uint32_t> keep;
    // Steady state of the early worker: each design keeps the previous design's lane keys.
    qv::rvb::room::designEarly(c, fs, keep, *out, nullptr);
    keep.assign(out->laneKeys.begin(), out->laneKeys.begin() + out->laneKeyCount);
    for (auto _ : state) {
        const bool ok = qv::rvb::room::designEarly(c, fs, keep, *out, nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["lanes"] = out->early.laneCount;
}

void BM_DesignEarlyDefaultRoom(benchmark::State& state) { designEarlyCase(state, defaultRoom()); }
void BM_DesignEarlyLargeLongRoom(benchmark::State& state) { designEarlyCase(state, largeLongRoom()); }

BENCHMARK(BM_DesignEarlyDefaultRoom)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignEarlyLargeLongRoom)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
