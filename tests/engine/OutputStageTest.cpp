#include "TestRate.h"
#include "qv/engine/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qv::rvb::room::OutputParams;
using qv::rvb::room::OutputStage;

using qv::rvb::test::kFs;

struct Case {
    char const* name;
    double earlyLateDb, wetTrimDb, stereo, directDb, mix, outputDb;
};

OutputParams paramsOf(Case const& c) {
    OutputParams p;
    p.earlyLateDb = c.earlyLateDb;
    p.wetTrimDb = c.wetTrimDb;
    p.stereo = c.stereo;
    p.directDb = c.directDb;
    p.mix = c.mix;
    p.outputDb = c.outputDb;
    return p;
}

float gainOf(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

struct Signals {
    std::vector<float> dryL, dryR, earlyL, earlyR, lateL, lateR, directL, directR;
};

Signals noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Signals s;
    for (auto* v : {&s.dryL, &s.dryR, &s.earlyL, &s.earlyR, &s.lateL, &s.lateR, &s.directL, &s.directR}) {
        v->resize(n);
        for (float& x : *v) x = u(rng);
    }
    return s;
}

// The stage sample by sample with every gain held at its setting: the reference arithmetic.
void constantReference(Case const& c, Signals const& s, std::size_t i, float& outL, float& outR) {
    float const ge = c.earlyLateDb > 0.0 ? gainOf(-c.earlyLateDb) : 1.0f;
    float const gl = c.earlyLateDb < 0.0 ? gainOf(c.earlyLateDb) : 1.0f;
    float const gt = gainOf(c.wetTrimDb);
    float l = (s.lateL[i] * gl + s.earlyL[i] * ge) * gt;
    float r = (s.lateR[i] * gl + s.earlyR[i] * ge) * gt;
    if (c.stereo != 1.0) {
        auto const w = static_cast<float>(c.stereo);
        float const mid = (l + r) * 0.5f;
        float const side = (l - r) * 0.5f * w;
        l = mid + side;
        r = mid - side;
    }
    if (std::isfinite(c.directDb)) {
        l += s.directL[i] * gainOf(c.directDb);
        r += s.directR[i] * gainOf(c.directDb);
    }
    auto const gd = static_cast<float>(c.mix >= 1.0 ? 0.0 : std::cos(std::numbers::pi / 2 * c.mix));
    auto const gw = static_cast<float>(c.mix >= 1.0 ? 1.0 : std::sin(std::numbers::pi / 2 * c.mix));
    float const go = gainOf(c.outputDb);
    outL = (s.dryL[i] * gd + l * gw) * go;
    outR = (s.dryR[i] * gd + r * gw) * go;
}

// Runs the stage over [from, to) in blocks cycling through `lengths`, writing out[].
void render(OutputStage& st, Signals s, std::size_t from, std::size_t to, std::vector<int> const& lengths,
            std::vector<float>& outL, std::vector<float>& outR) {
    std::size_t k = 0;
    for (std::size_t i = from; i < to;) {
        auto const n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(lengths[k++ % lengths.size()]), to - i));
        st.wetSum(&s.earlyL[i], &s.earlyR[i], &s.lateL[i], &s.lateR[i], n);
        st.finish(&s.dryL[i], &s.dryR[i], &s.lateL[i], &s.lateR[i], &s.directL[i], &s.directR[i], &outL[i], &outR[i], n);
        i += static_cast<std::size_t>(n);
    }
}

Case const kCases[] = {
    {"default mix, every other gain at unity", 0.0, 0.0, 1.0, -HUGE_VAL, 0.25, 0.0},
    {"every gain off unity", 4.5, -3.0, 0.6, -10.0, 0.4, -2.0},
    {"late lowered, wide, wet only, louder", -6.0, 2.0, 1.4, -HUGE_VAL, 1.0, 3.0},
};

// Gains at rest are applied a span at a time: the same bits as each sample on its own.
TEST(OutputStage, RestingGainsGiveThePerSampleBits) {
    std::size_t const n = 2000;
    Signals const s = noise(n, 3);
    for (Case const& c : kCases) {
        SCOPED_TRACE(c.name);
        OutputStage st;
        st.prepare(kFs);
        st.set(paramsOf(c), true);
        std::vector<float> outL(n), outR(n);
        render(st, s, 0, n, {1, 3, 31, 128}, outL, outR);
        for (std::size_t i = 0; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            constantReference(c, s, i, l, r);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(outL[i]), std::bit_cast<std::uint32_t>(l)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(outR[i]), std::bit_cast<std::uint32_t>(r)) << i;
        }
    }
}

// While gains move and as they land, spans of any length give the bits of one-sample calls; once
// every ramp has landed, the output is the settled gains' exactly. (A gain landing on unity, or
// the direct gain on zero, switches its stage off at the next span's start only, so those moves
// round differently with other spans; both settings here keep every gain off those values.)
TEST(OutputStage, MovingGainsLandOnTheirSettingsWhateverTheSpans) {
    Case const ends[] = {
        kCases[1],
        {"other gains off unity", -2.5, 1.5, 1.2, -4.0, 0.7, -1.0},
    };
    std::size_t const n = 48000;
    Signals const s = noise(n, 5);
    for (std::size_t from = 0; from < 2; ++from) {
        Case const& a = ends[from];
        Case const& b = ends[1 - from];
        SCOPED_TRACE(testing::Message() << a.name << " -> " << b.name);
        OutputStage spans, samples;
        std::vector<float> spanL(n), spanR(n), sampleL(n), sampleR(n);
        for (OutputStage* st : {&spans, &samples}) {
            st->prepare(kFs);
            st->set(paramsOf(a), true);
            st->set(paramsOf(b), false);
        }
        render(spans, s, 0, n, {1, 3, 31, 128}, spanL, spanR);
        render(samples, s, 0, n, {1}, sampleL, sampleR);
        ASSERT_TRUE(spans.steady());
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanL[i]), std::bit_cast<std::uint32_t>(sampleL[i])) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanR[i]), std::bit_cast<std::uint32_t>(sampleR[i])) << i;
        }
        for (std::size_t i = n - 1000; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            constantReference(b, s, i, l, r);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanL[i]), std::bit_cast<std::uint32_t>(l)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(spanR[i]), std::bit_cast<std::uint32_t>(r)) << i;
        }
    }
}

} // namespace
