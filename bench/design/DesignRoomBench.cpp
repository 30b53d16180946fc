// The full design for the default room and the 8 s extreme at the host rates: cold (a fresh
// design cache every iteration) and warm (the cache filled, only the positions changed, as
// when a source or the listener is dragged).

#include "AllocCounter.h"
#include "BenchRooms.h"
#include "qv/rvb/room/DesignRoom.h"
#include "qv/rvb/room/design/cp/S1Cache.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace qv::rvb::room;

design::cp::CaseDef caseOf(bool extreme) { return qv::bench::roomCase(extreme); }

// range(0): rate; range(1): 0 default room, 1 extreme.
void DesignRoomCold(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const design::cp::CaseDef c = caseOf(state.range(1) != 0);
    auto out = std::make_unique<RoomDesignRT>();
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        const std::size_t before = qv::bench::heapInUse();
        qv::bench::resetHeapPeak();
        {
            design::cp::S1Cache cache;
            benchmark::DoNotOptimize(designRoom(c, fs, {}, *out, nullptr, &cache));
        }
        peakBytes = std::max(peakBytes, qv::bench::heapPeak() - before);
    }
    // The design's own heap, its cache included (the transform library's buffers are not counted).
    state.counters["peakMB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
    state.SetLabel(state.range(1) ? "8 s extreme" : "default room");
}
BENCHMARK(DesignRoomCold)->ArgsProduct({{44100, 47999, 48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

void DesignRoomWarm(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    design::cp::CaseDef c = caseOf(state.range(1) != 0);
    auto out = std::make_unique<RoomDesignRT>();
    design::cp::S1Cache cache;
    designRoom(c, fs, {}, *out, nullptr, &cache);
    int i = 0;
    for (auto _ : state) {
        c.params.sourceX = 0.3 + 0.01 * (i % 20);
        c.params.listenerY = 0.6 + 0.005 * (i % 10);
        ++i;
        benchmark::DoNotOptimize(designRoom(c, fs, {}, *out, nullptr, &cache));
    }
    state.SetLabel(state.range(1) ? "8 s extreme" : "default room");
}
BENCHMARK(DesignRoomWarm)->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
