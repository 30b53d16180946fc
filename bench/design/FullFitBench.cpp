// The per-line attenuation fit with 1, 2 and 3 high cuts, each grown from the fit with one cut
// fewer as the design grows them (that fit is made once, outside the timing), for the default
// room's decay targets on one line.

#include "BenchRooms.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/att/LineFit.h"
#include "qv/design/cp/SceneDecay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace qv::rvb::room::design;

att::FitTarget lineTarget(double fs) {
    const cp::CaseDef c = qv::bench::defaultRoom();
    att::FitTarget t;
    t.fs = fs;
    t.delay = 0.037 * fs;   // a mid-length line of the default room
    for (int i = 0; i < att::kFitPoints; ++i)
        t.t60[static_cast<std::size_t>(i)] = cp::tEff(att::fitPoint(i, fs), c.params.decay, c.lowDecay, c.materialOffset);
    for (int j = 0; j < 7; ++j)
        t.tMax = std::max(t.tMax, cp::tEff(att::bandCentre(j), c.params.decay, c.lowDecay, c.materialOffset));
    return t;
}

void FullFit(benchmark::State& state) {
    const double fs = static_cast<double>(state.range(0));
    const int cuts = static_cast<int>(state.range(1));
    const att::FitTarget t = lineTarget(fs);
    const att::LineFit fewer = cuts > 1 ? att::fullFit(t, cuts - 1) : att::LineFit{};
    att::LineFit fit;
    for (auto _ : state) {
        fit = att::fullFitAfter(t, cuts, fewer);
        benchmark::DoNotOptimize(fit);
    }
    state.SetLabel(std::to_string(cuts) + " high cuts, " + std::to_string(fit.iterations) + " iterations");
}
BENCHMARK(FullFit)->ArgsProduct({{48000, 96000}, {1, 2, 3}})->Unit(benchmark::kMillisecond);

} // namespace
