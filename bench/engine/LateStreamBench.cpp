// Cost of one late stream per stereo sample at 48 kHz, steady and during a tap cross-fade,
// for spans of 32 to 128 samples. Two records: a typical design (bridge with 96 pulses per
// list) and one that fills every capacity of the record (the worst case a design can bring).

#include "qv/engine/LateStream.h"
#include "qv/design/Fdn16OutputRows.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using qv::rvb::kFdn16OutLeft;
using qv::rvb::kFdn16OutRight;
using qv::rvb::SV;
using qv::rvb::room::LateLoad;
using qv::rvb::room::LateStream;

constexpr double kFs = 48000.0;

// Returns the coefficients of a bell filter: a is the square root of the linear gain (for +2 dB, a
// = 10^0.05 ≈ 1.122), g is the tangent of the frequency prewarped to kFs, and k = 1/(q·a) sets the
// bandwidth.
SV bell(double f, double q, double db) {
    double const a = std::pow(10.0, db / 40.0);
    double const g = std::tan(std::numbers::pi * f / kFs);
    double const k = 1.0 / (q * a);
    double const a1 = 1.0 / (1.0 + g * (g + k));
    SV s;
    s.g = static_cast<float>(g);
    s.k = static_cast<float>(k);
    s.m1 = static_cast<float>(k * (a * a - 1.0));
    s.a1 = static_cast<float>(a1);
    s.a2 = static_cast<float>(g * a1);
    s.a3 = static_cast<float>(g * g * a1);
    return s;
}

// Both records share the taps, diffuser and network; full raises only the equaliser stages, bridge
// equaliser counts, pulses per list and coherence edges.
LateLoad makeRecord(bool full) {
    LateLoad l;
    l.tapCount = 4;
    for (int t = 0; t < 4; ++t) {
        // Taps at 900, 2600, 4300 and 6000 samples, with gains 0.6 down to 0.3.
        l.tapDelay[t] = 900 + 1700 * t;
        l.tapWeights[t] = {-0.06f, 0.85f, 0.25f, -0.04f};
        l.tapGain[t] = 0.6f - 0.1f * static_cast<float>(t);
    }
    // Covers the last tap (6000) plus 139 samples of margin.
    l.predelaySpan = 136 + 900 + 1700 * 3 + 3;
    int const eqStages = full ? 10 : 6;
    for (int i = 0; i < eqStages; ++i) {
        // Centres rise by 1.8 per stage, to about 19.8 kHz at the tenth, below the 24 kHz Nyquist
        // limit; gains alternate −2 and +2 dB.
        l.eqMid[i] = bell(100.0 * std::pow(1.8, i), 1.0, (i % 2 ? 2.0 : -2.0));
        l.eqSide[i] = bell(120.0 * std::pow(1.8, i), 1.0, (i % 2 ? -1.5 : 1.5));
    }
    l.eqMidCount = l.eqSideCount = eqStages;
    l.diffuserDelay = {53, 61, 71, 79, 59, 67, 73, 83};
    std::array<int, 16> const delays{1009, 1103, 1201, 1301, 1409, 1511, 1601, 1709,
                                     1801, 1907, 2003, 2111, 2203, 2309, 2411, 2503};
    l.fdn.stages = 4;
    l.fdn.outL = kFdn16OutLeft;
    l.fdn.outR = kFdn16OutRight;
    for (int k = 0; k < 16; ++k) {
        l.fdn.delay[k] = delays[k];
        l.fdn.sign[k] = (k % 3 == 0) ? -1.0f : 1.0f;
        // Each line's gain for a 60 dB fall in 2 s (matching maxDecayS): for 1009 samples,
        // 10^(−3·1009/96000) ≈ 0.930.
        l.fdn.gain[k] = static_cast<float>(std::pow(10.0, -3.0 * delays[k] / (kFs * 2.0)));
        for (int s = 0; s < 4; ++s) {
            l.fdn.secDirect[s][k] = 0.9f;
            l.fdn.secOut[s][k] = 0.1f;
            l.fdn.secIn[s][k] = 0.3f;
            l.fdn.secFeed[s][k] = 0.2f * static_cast<float>(s);
        }
    }
    l.bridgeOn = true;
    l.bridgeEdges = {500.0, 4000.0};
    l.bridgeEqMidCount = l.bridgeEqSideCount = full ? 10 : 4;
    int const pulses = full ? 256 : 96;
    // A fixed seed keeps the pulse weights, and so the timing, the same from run to run.
    std::mt19937 rng(20261019);
    std::uniform_real_distribution<float> w(-0.05f, 0.05f);
    for (int list = 0; list < 4; ++list) {
        l.pulseCount[list] = pulses;
        for (int p = 0; p < pulses; ++p) {
            // The largest delay is 200 + 24·255 + 3 = 6347 in the full record, which bridgeSpan
            // below covers.
            l.pulseDelay[list][p] = 200 + 24 * p + list;
            l.pulseWeights[list][p] = {w(rng), w(rng), w(rng)};
        }
    }
    l.bridgeSpan = 136 + 200 + 24 * 256 + 4;
    l.cohEdgeCount = full ? 6 : 3;
    // One band more than the edges, which split it.
    l.cohBandCount = l.cohEdgeCount + 1;
    for (int k = 0; k < l.cohEdgeCount; ++k) l.cohEdges[k] = 150.0 * std::pow(2.2, k);
    for (int k = 0; k < l.cohBandCount; ++k) {
        l.cohSame[k] = 0.9f - 0.05f * static_cast<float>(k);
        l.cohCross[k] = 0.1f + 0.05f * static_cast<float>(k);
    }
    l.maxDecayS = 2.0;
    l.decayRung = 2.0;
    return l;
}

// The engine renders with flush-to-zero and denormals-are-zero.
struct FlushDenormals {
#if defined(__SSE2__) || defined(__x86_64__)
    // The control register is saved and the two flags are ORed in; the destructor puts the saved
    // value back, so the mode holds only for this object's lifetime.
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    unsigned saved;
#endif
};

void runLateStream(benchmark::State& state, bool fading) {
    FlushDenormals ftz;
    int const span = static_cast<int>(state.range(0));
    bool const full = state.range(1) != 0;
    LateLoad const a = makeRecord(full);
    // b differs from a only in its tap weights, so retargeting between them starts a tap fade.
    LateLoad b = a;
    for (int t = 0; t < 4; ++t) b.tapWeights[t] = {0.0f, 0.3f, 0.8f, -0.1f};   // moved taps: sin^p fade

    auto stream = std::make_unique<LateStream>();
    stream->prepare(kFs, 0.6, 0.14, 0.5);
    // A refused record skips this benchmark instead of timing an empty stream.
    if (!stream->load(a)) {
        state.SkipWithError("record refused");
        return;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    // The outputs hold 128 samples, the largest span registered.
    std::vector<float> inL(4096), inR(4096), outL(128), outR(128);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = u(rng);
        inR[i] = u(rng);
    }
    std::size_t pos = 0;
    std::uint64_t clock = 0;
    auto block = [&] {
        // Wraps to the start when the next span would run past the 4096 noise samples.
        if (pos + static_cast<std::size_t>(span) > inL.size()) pos = 0;
        clock += static_cast<std::uint64_t>(span);
        // The last argument is true only when the running sample count is a multiple of 128: every
        // fourth block at span 32, every block at 128.
        stream->process(inL.data() + pos, inR.data() + pos, outL.data(), outR.data(), span, clock % 128 == 0);
        pos += static_cast<std::size_t>(span);
    };
    // One second of audio at any span, so every delay line holds signal before timing starts.
    for (int i = 0; i < 48000 / span; ++i) block();   // fill the network

    bool towardB = true;
    for (auto _ : state) {
        // A new retarget starts only once the previous fade is over, alternating b and a, so a
        // fade is running in nearly every timed block.
        if (fading && stream->tapFadeLeft() == 0) {
            stream->retarget(towardB ? b : a, -1, false);
            towardB = !towardB;
        }
        block();
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    // items_per_second counts stereo samples: 1e9 / items_per_second is ns per sample.
    state.SetItemsProcessed(state.iterations() * span);
}

void lateStreamSteady(benchmark::State& state) { runLateStream(state, false); }
void lateStreamTapFade(benchmark::State& state) { runLateStream(state, true); }

// Arguments: span in samples, record (0 typical, 1 every capacity filled).
BENCHMARK(lateStreamSteady)->ArgsProduct({{32, 64, 128}, {0, 1}});
BENCHMARK(lateStreamTapFade)->ArgsProduct({{32, 64, 128}, {0, 1}});

} // namespace
