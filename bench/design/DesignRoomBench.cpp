// The full design for the default room and the 8 s extreme at the host rates: cold (a fresh
// design cache every iteration) and warm (the cache filled, only the positions changed, as
// when a source or the listener is dragged).

#include "BenchRooms.h"
#include "ColdDesigns.h"
#include "qv/design/DesignPool.h"
#include "qv/design/DesignRoom.h"
#include "qv/design/cp/S1Cache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace qv::rvb::room;

design::cp::CaseDef caseOf(bool extreme) { return qv::bench::roomCase(extreme); }

// range(0): rate; range(1): 0 default room, 1 extreme; range(2): design threads.
void DesignRoomCold(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    qv::bench::runColdDesigns(state, caseOf(state.range(1) != 0), fs, static_cast<std::int32_t>(state.range(2)));
    state.SetLabel(state.range(1) ? "8 s extreme" : "default room");
}
BENCHMARK(DesignRoomCold)
    ->ArgsProduct({{44100, 47999, 48000, 96000, 192000}, {0, 1}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void DesignRoomWarm(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    design::cp::CaseDef c = caseOf(state.range(1) != 0);
    design::DesignPool pool(static_cast<std::int32_t>(state.range(2)));
    const design::DesignPool::Use use(&pool);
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
BENCHMARK(DesignRoomWarm)
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
