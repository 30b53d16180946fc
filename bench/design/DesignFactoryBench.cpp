// Cold full designs (a fresh design cache every iteration) of the six factory rooms at the
// common host rates.

#include "AllocCounter.h"
#include "DesignCases.h"

#include "qv/rvb/room/DesignRoom.h"
#include "qv/rvb/room/design/cp/S1Cache.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace qv::rvb::room;

// range(0): rate; range(1): index into the design cases (0..5 the factory rooms).
void DesignFactoryCold(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const auto nc = design::testing::designCases()[static_cast<std::size_t>(state.range(1))];
    auto out = std::make_unique<RoomDesignRT>();
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        const std::size_t before = qv::bench::heapInUse();
        qv::bench::resetHeapPeak();
        {
            design::cp::S1Cache cache;
            benchmark::DoNotOptimize(designRoom(nc.c, fs, {}, *out, nullptr, &cache));
        }
        peakBytes = std::max(peakBytes, qv::bench::heapPeak() - before);
    }
    state.counters["peakMB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
    state.SetLabel(nc.name);
}
BENCHMARK(DesignFactoryCold)->ArgsProduct({{44100, 48000, 96000}, {0, 1, 2, 3, 4, 5}})->Unit(benchmark::kMillisecond);

} // namespace
