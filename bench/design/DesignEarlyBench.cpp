// The early-only design runs on the early worker for up to 60 requests a second; each must stay
// well under 2 ms on one core.

#include "qv/rvb/room/EarlyDesign.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using qv::rvb::room::EarlyDesignRT;
using qv::rvb::room::design::cp::CaseDef;

CaseDef defaultRoom() {
    CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    return c;
}

CaseDef largeLongRoom() {
    CaseDef c = defaultRoom();
    c.params.width = 20.0;
    c.params.depth = 25.0;
    c.params.height = 10.0;
    c.params.decay = 8.0;
    c.decayClass = "long";
    c.sizeClass = "large";
    return c;
}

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
