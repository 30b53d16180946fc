// Unit responses of the lossless late network (eight rows) for the default room and the 8 s
// extreme at the host rates: float simulation of every row, conversion to 48 kHz and smoothing.
// The nine-band energy split is replaced by a stand-in that only allocates its bins, so this
// measures the network side alone.

#include "qv/design/att/Delays.h"
#include "qv/design/cp/UnitResp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace qv::rvb::room::design;

std::array<std::vector<double>, cp::kUnitBands> emptyBands(const std::vector<double>&, double, std::int64_t, std::int32_t B) {
    std::array<std::vector<double>, cp::kUnitBands> out;
    for (auto& v : out) v.assign(static_cast<std::size_t>(B), 0.0);
    return out;
}

cp::DesignC lossless(double fs, att::RoomDims dims, double decay) {
    cp::DesignC d;
    d.delays = att::makeDelays(fs, dims, decay, 0.15);
    d.fs = d.designFs = fs;
    d.seed = 20261019;
    d.minDelay = *std::min_element(d.delays.begin(), d.delays.end());
    d.maxDelayMs = static_cast<std::int32_t>(std::ceil(*std::max_element(d.delays.begin(), d.delays.end()) * 1000.0 / fs));
    return d;
}

// range(0): rate; range(1): 0 default room (0.8 s, 1.2 s of response), 1 the 8 s extreme (9 s).
void MeasureUnit(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const bool extreme = state.range(1) != 0;
    const cp::DesignC d = extreme ? lossless(fs, {20.0, 25.0, 10.0}, 8.0) : lossless(fs, {6.0, 7.0, 3.0}, 0.8);
    const std::int32_t len = extreme ? 9000 : 1200;
    benchmark::DoNotOptimize(cp::measureUnit(d, cp::unitRows(), len, &emptyBands));   // resampling table
    for (auto _ : state) benchmark::DoNotOptimize(cp::measureUnit(d, cp::unitRows(), len, &emptyBands));
    state.SetLabel(extreme ? "8 s extreme" : "default room");
}
BENCHMARK(MeasureUnit)
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
