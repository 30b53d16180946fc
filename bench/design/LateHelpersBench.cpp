// Conversion of a response to 48 kHz at the host rates the design stage meets. Odd rates have up
// to 48000 resampling phases; their table is built once per rate, after which a conversion costs
// about what 44.1 kHz costs (the Cold case shows the one-off build). Also the coherence targets
// of a capsule pair (7 octaves x 16 frequencies over the direction grid), once per design.

#include "qv/design/cp/Coherence.h"
#include "qv/design/cp/IrTo48.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using qv::rvb::room::design::cp::irTo48;

// One second of a decaying noise-like response at fs.
std::vector<double> response(double fs) {
    std::vector<double> x(static_cast<std::size_t>(fs));
    std::uint32_t a = 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        a = a * 1664525u + 1013904223u;
        x[i] = (static_cast<double>(a) / 4294967296.0 - 0.5) * std::exp(-6.9 * static_cast<double>(i) / fs);
    }
    return x;
}

void IrTo48(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const std::vector<double> x = response(fs);
    benchmark::DoNotOptimize(irTo48(x, fs, 0));   // builds the rate's table outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(irTo48(x, fs, 0));
    state.SetLabel("1 s response");
}
BENCHMARK(IrTo48)->Arg(44100)->Arg(44101)->Arg(47999)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

// Every iteration a rate never seen before (47999 plus a new fraction of a hertz, also across
// repetitions): table build and conversion.
void IrTo48Cold(benchmark::State& state) {
    const std::vector<double> x = response(47999.0);
    static double fs = 47999.0;
    for (auto _ : state) {
        fs = std::nextafter(fs, 48000.0);
        benchmark::DoNotOptimize(irTo48(x, fs, 0));
    }
    state.SetLabel("47999 Hz, first call");
}
BENCHMARK(IrTo48Cold)->Iterations(3)->Unit(benchmark::kMillisecond);

void CohTargets(benchmark::State& state) {
    std::vector<qv::rvb::room::design::a1::Cap> caps(2);
    caps[0].pos = {2.9, 4.0, 1.5};
    caps[1].pos = {3.07, 4.0, 1.5};
    caps[0].dir = {-0.5, -0.866, 0.0};
    caps[1].dir = {0.5, -0.866, 0.0};
    for (auto& c : caps) {
        c.omni = 0.5;
        c.fig8 = 0.5;
    }
    benchmark::DoNotOptimize(qv::rvb::room::design::cp::cohTargets(caps));   // the direction grid
    for (auto _ : state) benchmark::DoNotOptimize(qv::rvb::room::design::cp::cohTargets(caps));
    state.SetLabel("cardioids 0.17 m");
}
BENCHMARK(CohTargets)->Unit(benchmark::kMillisecond);

} // namespace
