// Cold full designs (a fresh design cache every iteration) of the six factory rooms at the
// common host rates.

#include "ColdDesigns.h"
#include "DesignCases.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace qv::rvb::room;

// range(0): rate; range(1): index into the design cases (0..5 the factory rooms); range(2): design
// threads.
void DesignFactoryCold(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const auto nc = design::testing::designCases()[static_cast<std::size_t>(state.range(1))];
    qv::bench::runColdDesigns(state, nc.c, fs, static_cast<std::int32_t>(state.range(2)));
    state.SetLabel(nc.name);
}
BENCHMARK(DesignFactoryCold)
    ->ArgsProduct({{44100, 48000, 96000}, {0, 1, 2, 3, 4, 5}, {1, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
