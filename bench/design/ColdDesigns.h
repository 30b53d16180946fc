#pragma once
// Cold full designs, a fresh design cache every iteration, with the largest heap one design
// took (its cache included; the transform library's own buffers are not counted) as `peakMB`.
// The design's sections run on a pool of `threads` (1: plain loops on the calling thread).

#include "AllocCounter.h"

#include "qv/design/DesignPool.h"
#include "qv/design/DesignRoom.h"
#include "qv/design/cp/S1Cache.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qv::bench {

inline void runColdDesigns(benchmark::State& state, const qv::rvb::room::design::cp::CaseDef& c, double fs,
                           std::int32_t threads) {
    qv::rvb::room::design::DesignPool pool(threads);
    const qv::rvb::room::design::DesignPool::Use use(&pool);
    auto out = std::make_unique<qv::rvb::room::RoomDesignRT>();
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        resetHeapPeak();
        {
            qv::rvb::room::design::cp::S1Cache cache;
            benchmark::DoNotOptimize(qv::rvb::room::designRoom(c, fs, {}, *out, nullptr, &cache));
        }
        peakBytes = std::max(peakBytes, heapPeak() - before);
    }
    state.counters["peakMB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
}

} // namespace qv::bench
