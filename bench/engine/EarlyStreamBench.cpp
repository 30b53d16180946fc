// Cost of the early stream alone on the real default room's design at 48 kHz, in spans of 64 and
// 128 samples (the engine's spans at host blocks 64 and 512): a small working set, so that its
// timing varies less with the load of the machine than the whole engine's. "ms_per_s" is one
// core's milliseconds per second of stereo audio.

#include "qv/design/ScopedFlushDenormals.h"
#include "qv/design/DesignRoom.h"
#include "qv/engine/EarlyStream.h"
#include "qv/engine/RoomLimits.h"

#include "EngineTestRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

constexpr double kFs = 48000.0;

void earlyDefaultRoom(benchmark::State& state) {
    int const span = static_cast<int>(state.range(0));
    auto design = std::make_unique<room::RoomDesignRT>();
    std::string err;
    if (!room::designRoom(ts::defaultCase(), kFs, *design, &err)) throw std::runtime_error(err);
    room::RoomLimits const limits;
    auto early = std::make_unique<room::EarlyStream>();
    early->prepare(kFs, limits.earlyMaxDelayS, limits.earlyMaxScatterS);
    if (!early->load(design->early)) throw std::runtime_error("the default room's early part does not fit");

    std::size_t const samples = 4096;
    ts::Stereo const in = ts::noise(samples, 7, 0.5f);
    ts::Stereo out(samples);
    qv::rvb::ScopedFlushDenormals const ftz;   // as the engine runs its streams
    auto render = [&] {
        for (std::size_t done = 0; done < samples; done += static_cast<std::size_t>(span)) {
            float l[room::EarlyStream::kMaxBlock] = {}, r[room::EarlyStream::kMaxBlock] = {};   // as the engine's span
            early->process(in.l.data() + done, in.r.data() + done, l, r, span, true);
            std::copy_n(l, span, out.l.data() + done);
            std::copy_n(r, span, out.r.data() + done);
        }
        benchmark::DoNotOptimize(out.l.data());
    };
    for (int i = 0; i < 12; ++i) render();   // past the history's first fill
    for (auto _ : state) render();
    state.counters["ms_per_s"] = benchmark::Counter(static_cast<double>(samples) / kFs * 1e-3,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(earlyDefaultRoom)->Name("EarlyStream/defaultRoom48k")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

} // namespace
