// Cost of the engine on the real default room's design (the full design stage at 48 kHz), as the
// plug-in runs it by default: Direct off, built-in tone filter on, here at mix 100 %. "ms_per_s"
// is one core's milliseconds per second of stereo audio. the label is an FNV-1a hash
// of the first two passes' output bits, rendered the same way on every run: two builds that
// print the same hash gave the same bits (a check for compiler-flag and kernel changes).

#include "qv/design/DesignRoom.h"
#include "qv/engine/RoomEngine.h"

#include "EngineTestRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

constexpr double kFs = 48000.0;

room::RoomDesignRT const& defaultRoomDesign() {
    static std::unique_ptr<room::RoomDesignRT> const d = [] {
        auto out = std::make_unique<room::RoomDesignRT>();
        std::string err;
        if (!room::designRoom(ts::defaultCase(), kFs, *out, &err)) throw std::runtime_error(err);
        return out;
    }();
    return *d;
}

std::unique_ptr<room::RoomEngine> defaultRoomEngine() {
    auto e = ts::preparedEngine(kFs);
    e->loadDesign(defaultRoomDesign());
    room::OutputParams p;
    p.mix = 1.0;
    p.directDb = -HUGE_VAL;
    e->setOutput(p, true);
    return e;
}

// Bursts of noise (a quarter second on, a quarter off), so the tail's decay is part of the work.
ts::Stereo bursts(std::size_t n) {
    ts::Stereo s = ts::noise(n, 7, 0.5f);
    for (std::size_t i = 0; i < n; ++i) {
        if ((i / 12000) % 2 == 1) s.l[i] = s.r[i] = 0.0f;
    }
    return s;
}

std::uint64_t fnv(std::uint64_t h, float const* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t b = 0;
        std::memcpy(&b, x + i, sizeof b);
        for (int k = 0; k < 4; ++k) {
            h ^= (b >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

void defaultRoom(benchmark::State& state) {
    int const block = static_cast<int>(state.range(0));
    std::size_t const samples = 96 * 512;   // a whole number of blocks of every size
    ts::Stereo const in = bursts(samples);
    ts::Stereo out(samples);

    auto render = [&](room::RoomEngine& e) {
        for (std::size_t done = 0; done < samples; done += static_cast<std::size_t>(block)) {
            e.run(in.l.data() + done, in.r.data() + done, out.l.data() + done, out.r.data() + done, block);
        }
    };

    std::uint64_t hash = 14695981039346656037ull;
    {
        auto e = defaultRoomEngine();
        for (int s = 0; s < 2; ++s) {
            render(*e);
            hash = fnv(fnv(hash, out.l.data(), samples), out.r.data(), samples);
        }
    }
    auto e = defaultRoomEngine();
    render(*e);   // past every start-up fade
    for (auto _ : state) {
        render(*e);
        benchmark::DoNotOptimize(out.l.data());
    }
    state.counters["ms_per_s"] = benchmark::Counter(static_cast<double>(samples) / kFs * 1e-3,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    char label[32];
    std::snprintf(label, sizeof label, "bits %016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(label);
}

BENCHMARK(defaultRoom)->Name("RoomEngine/defaultRoom48k")->Arg(32)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
