// Stage-1 late design (line fits and the choice of high cuts) and the network's unit responses
// with the band model's nine-band split, for the default room and the 8 s extreme at the host
// rates.

#include "BenchRooms.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/PrefetchS1.h"
#include "qv/design/cp/SceneDecay.h"
#include "qv/design/cp/UnitResp.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv::rvb::room::design;

// range(1): 0 default room (6 x 7 x 3 m, 0.8 s), 1 the extreme (20 x 25 x 10 m, 8 s, low decay 2).
cp::CaseDef caseOf(bool extreme) { return qv::bench::roomCase(extreme); }

cp::DecayTarget targetOf(const cp::CaseDef& c) {
    return [c](double f) { return cp::tEff(f, c.params.decay, c.lowDecay, c.materialOffset); };
}

void DesignS1(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const cp::CaseDef c = caseOf(state.range(1) != 0);
    const cp::DecayTarget T = targetOf(c);
    std::int32_t order = 0;
    for (auto _ : state) {
        const cp::DesignC d = cp::designS1(c.params, fs, T, 20261019);
        order = d.order;
        benchmark::DoNotOptimize(d.lines.data());
    }
    state.SetLabel(std::string(state.range(1) ? "8 s extreme" : "default room") + ", high cuts " + std::to_string(order));
}
BENCHMARK(DesignS1)->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The length the late plan asks for (200 bins past the longest fit span of the scene model).
void MeasureUnitBands(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const bool extreme = state.range(1) != 0;
    const cp::CaseDef c = caseOf(extreme);
    const cp::DesignC d = cp::designS1(c.params, fs, targetOf(c), 20261019);
    const std::int32_t len = cp::unitLengthMs(cp::fitSpanEnds(cp::buildSceneT(c)), d);
    benchmark::DoNotOptimize(cp::measureUnit(d, cp::unitRows(), len));   // resampling table, band masks
    for (auto _ : state) benchmark::DoNotOptimize(cp::measureUnit(d, cp::unitRows(), len));
    state.SetLabel(std::string(extreme ? "8 s extreme" : "default room") + ", " + std::to_string(len) + " ms");
}
BENCHMARK(MeasureUnitBands)->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
