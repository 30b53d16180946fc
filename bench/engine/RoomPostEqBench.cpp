// Cost of the wet post equaliser per stereo sample at 48 kHz: the three room-tone bands and
// all eight user bands active, in the engine's 128-sample spans.
//   at rest:       settings settled, one fused pass per sample per graph;
//   crossfading:   every user band's type, placement and slope flip before each 25 ms
//                  fade ends, so all eight always run two banks and blend;
//   gliding:       every user band's frequency keeps moving, so each is redesigned at
//                  every 32-sample control tick;
//   room tone:     the plug-in's default: the room's own three tone bands, every user band off.
// Run: cmake -DQV_BUILD_BENCHMARKS=ON ... && build/bench/engine_bench

#include "qv/engine/RoomPostEq.h"
#include "qv/design/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qv::BandState;
using qv::room::RoomPostEq;

constexpr double kFs = 48000.0;
constexpr int kSpan = 128;

BandState band(int type, double freqHz, double gainDb, double q, double slopeDb, int placement = 0)
{
    BandState b;
    b.on = true;
    b.type = type;
    b.freqHz = freqHz;
    b.gainDb = gainDb;
    b.q = q;
    b.slopeDb = slopeDb;
    b.placement = placement;
    return b;
}

RoomPostEq::UserBands userBands(bool alternate, bool moved)
{
    double const shift = moved ? 1.5 : 1.0;
    RoomPostEq::UserBands b{};
    for (int i = 0; i < RoomPostEq::kUserBands; ++i)
    {
        double const f = 80.0 * (1 << i) * shift; // 80 Hz .. 10 kHz
        // Alternating: a different type, placement and slope, so the band cross-fades.
        b[static_cast<std::size_t>(i)] = alternate ? band(1 + i % 2, f, -4.0, 0.9, 24.0, 3)
                                                   : band(0, f, 5.0, 1.2, 12.0, 0);
    }
    return b;
}

struct Fixture
{
    std::unique_ptr<RoomPostEq> eq = std::make_unique<RoomPostEq>();
    std::vector<float> inL, inR, L, R;

    explicit Fixture(bool userBandsOn = true)
    {
        // Fixed-seed input (a 32-bit LCG), one second long, replayed span by span.
        std::uint32_t state = 12345u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        };
        for (int i = 0; i < static_cast<int>(kFs); ++i)
        {
            inL.push_back(next());
            inR.push_back(next());
        }
        L.resize(kSpan);
        R.resize(kSpan);
        if (userBandsOn)
        {
            eq->setRoomTone({band(3, 30.0, 0.0, 0.7071, 24.0), band(0, 250.0, -2.0, 0.8, 12.0),
                             band(2, 9000.0, -3.0, 0.7071, 12.0)});
            eq->prepare(kFs, userBands(false, false), true);
        }
        else
        {
            // The plug-in's room tone: low cut, bell, high shelf.
            eq->setRoomTone({band(3, 139.1, 0.0, 0.685, 12.0), band(0, 327.1, -2.5, 1.087, 12.0),
                             band(2, 7575.3, -3.14, 0.71, 12.0)});
            RoomPostEq::UserBands off = userBands(false, false);
            for (auto& b : off)
                b.on = false;
            eq->prepare(kFs, off, true);
        }
    }

    void span(std::size_t& pos)
    {
        if (pos + kSpan > inL.size())
            pos = 0;
        std::copy_n(inL.data() + pos, kSpan, L.data());
        std::copy_n(inR.data() + pos, kSpan, R.data());
        pos += kSpan;
        qv::rvb::ScopedFlushDenormals const ftz;
        eq->process(L.data(), R.data(), kSpan);
        benchmark::DoNotOptimize(L.data());
        benchmark::DoNotOptimize(R.data());
        benchmark::ClobberMemory();
    }
};

void report(benchmark::State& state)
{
    auto const samples = static_cast<double>(state.iterations()) * kSpan;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(samples / kFs, benchmark::Counter::kIsRate);
}

void atRest(benchmark::State& state, bool userBandsOn)
{
    Fixture fx(userBandsOn);
    std::size_t pos = 0;
    // Two seconds: every smoothed value reaches its fixed point, so nothing is redesigned.
    for (int i = 0; i < static_cast<int>(2.0 * kFs) / kSpan; ++i)
        fx.span(pos);
    for (auto _ : state)
        fx.span(pos);
    report(state);
}

void BM_RoomPostEqAtRest(benchmark::State& state)
{
    atRest(state, true);
}

void BM_RoomPostEqRoomTone(benchmark::State& state)
{
    atRest(state, false);
}

void BM_RoomPostEqCrossfading(benchmark::State& state)
{
    Fixture fx;
    std::size_t pos = 0;
    for (int i = 0; i < static_cast<int>(2.0 * kFs) / kSpan; ++i)
        fx.span(pos);
    // A new structure every 9 spans (1152 samples), before each 1200-sample fade ends.
    bool alternate = false;
    int count = 0;
    for (auto _ : state)
    {
        if (count++ % 9 == 0)
        {
            alternate = !alternate;
            fx.eq->set(userBands(alternate, false), true);
        }
        fx.span(pos);
    }
    report(state);
}

void BM_RoomPostEqGliding(benchmark::State& state)
{
    Fixture fx;
    std::size_t pos = 0;
    for (int i = 0; i < static_cast<int>(2.0 * kFs) / kSpan; ++i)
        fx.span(pos);
    bool moved = false;
    int count = 0;
    for (auto _ : state)
    {
        if (count++ % 9 == 0)
        {
            moved = !moved;
            fx.eq->set(userBands(false, moved), true);
        }
        fx.span(pos);
    }
    report(state);
}

BENCHMARK(BM_RoomPostEqAtRest);
BENCHMARK(BM_RoomPostEqRoomTone);
BENCHMARK(BM_RoomPostEqCrossfading);
BENCHMARK(BM_RoomPostEqGliding);

} // namespace
