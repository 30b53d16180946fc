#pragma once
// Hand-built late records and helpers for the late-stream tests.

#include "qv/design/Fdn16OutputRows.h"
#include "qv/design/LateLoad.h"
#include "qv/engine/LateStream.h"

#include "TestStages.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qv::rvb::test {

inline constexpr double kLateFs = 48000.0;

// The engine renders with flush-to-zero and denormals-are-zero; tests that follow a tail down
// to silence do the same.
class FlushDenormalsForTest {
public:
#if defined(__SSE2__) || defined(__x86_64__)
    FlushDenormalsForTest() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormalsForTest() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
#endif
};

// Third-order Lagrange weights for delays d-1, d, d+1, d+2 of a tap at d + f.
inline std::array<float, 4> lagrange(double f) {
    return {static_cast<float>(-f * (f - 1) * (f - 2) / 6), static_cast<float>((f + 1) * (f - 1) * (f - 2) / 2),
            static_cast<float>(-(f + 1) * f * (f - 2) / 2), static_cast<float>((f + 1) * f * (f - 1) / 6)};
}

inline int hadamardSign(int i, int j) { return (std::popcount(static_cast<unsigned>(i & j)) & 1) ? -1 : 1; }

// A network with per-line gains and one unit-DC low-pass section per line for a decay of
// `tLow` seconds at DC and `tHigh` at Nyquist; the unused sections are identities, as the
// design writes them.
inline Fdn16Coefs decayingNetwork(std::array<std::int32_t, 16> const& delays, double tLow, double tHigh) {
    Fdn16Coefs c;
    c.delay = delays;
    c.stages = 1;
    c.outL = kFdn16OutLeft;
    c.outR = kFdn16OutRight;
    for (int k = 0; k < 16; ++k) {
        c.sign[k] = (k % 3 == 0) ? -1.0f : 1.0f;
        double const gDc = std::pow(10.0, -3.0 * delays[k] / (kLateFs * tLow));
        double const gNy = std::pow(10.0, -3.0 * delays[k] / (kLateFs * tHigh));
        double const ratio = gNy / gDc;
        double const pole = (1.0 - ratio) / (1.0 + ratio);
        c.gain[k] = static_cast<float>(gDc);
        c.secDirect[0][k] = static_cast<float>(1.0 - pole);
        c.secOut[0][k] = static_cast<float>(pole);
        c.secIn[0][k] = static_cast<float>(1.0 - pole);
        c.secFeed[0][k] = static_cast<float>(pole);
        for (int s = 1; s < 4; ++s) c.secDirect[s][k] = 1.0f;
    }
    return c;
}

inline std::array<std::int32_t, 16> primeDelays() {
    return {1009, 1103, 1201, 1301, 1409, 1511, 1601, 1709, 1801, 1907, 2003, 2111, 2203, 2309, 2411, 2503};
}

// A complete late record without a bridge: two taps, equalisers, diffusers, a decaying
// network and three coherence bands.
inline room::LateLoad typicalLate() {
    room::LateLoad l;
    l.tapCount = 2;
    l.tapDelay = {120, 260, 0, 0};
    l.tapWeights[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    l.tapWeights[1] = lagrange(0.3);
    l.tapGain = {0.7f, 0.5f, 0.0f, 0.0f};
    l.predelaySpan = 136 + 263;
    l.eqMid[0] = bell(800, 1.0, 4.0, kLateFs);
    l.eqMid[1] = bell(5000, 0.7, -3.0, kLateFs);
    l.eqMidCount = 2;
    l.eqSide[0] = bell(1500, 1.0, 2.0, kLateFs);
    l.eqSideCount = 1;
    l.diffuserDelay = {31, 37, 41, 43, 29, 23, 19, 17};
    l.diffuserGain = 0.6f;
    l.fdn = decayingNetwork(primeDelays(), 0.5, 0.2);
    l.cohEdgeCount = 2;
    l.cohBandCount = 3;
    l.cohEdges = {700.0, 3000.0, 0, 0, 0, 0};
    l.cohSame = {0.9f, 0.8f, 0.7f, 0, 0, 0, 0};
    l.cohCross = {0.1f, 0.2f, 0.3f, 0, 0, 0, 0};
    l.maxDecayS = 0.5;
    l.decayRung = 1.0;
    return l;
}

// Adds a bridge with a few pulses on every list.
inline room::LateLoad withBridge(room::LateLoad l) {
    l.bridgeOn = true;
    l.bridgeEdges = {500.0, 4000.0};
    l.bridgeEqMid[0] = sosLowPass(6000, 0.7071067811865476, kLateFs);
    l.bridgeEqMidCount = 1;
    l.bridgeEqSideCount = 0;
    l.bridgeSpan = 136 + 400;
    for (int list = 0; list < 4; ++list) {
        l.pulseCount[list] = 3;
        for (int p = 0; p < 3; ++p) {
            l.pulseDelay[list][p] = 40 + 97 * p + 13 * list;
            auto const fp = static_cast<float>(p);
            l.pulseWeights[list][p] = {0.3f - 0.1f * fp, (list % 2 ? -0.2f : 0.25f), 0.1f * (fp + 1.0f)};
        }
    }
    return l;
}

inline std::unique_ptr<room::LateStream> preparedStream() {
    auto s = std::make_unique<room::LateStream>();
    // The engine's limits: 0.6 s predelay, 0.14 s network loop, 0.5 s bridge.
    s->prepare(kLateFs, 0.6, 0.14, 0.5);
    return s;
}

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(std::size_t n = 0) : l(n), r(n) {}
};

inline Stereo noise(std::size_t n, unsigned seed, float level = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-level, level);
    Stereo s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s.l[i] = u(rng);
        s.r[i] = u(rng);
    }
    return s;
}

// Renders `in` in blocks of `block`, with `flush` at multiples of 128 samples, calling
// `before(t)` ahead of the block that starts at t.
template <class Before>
Stereo render(room::LateStream& s, Stereo const& in, int block, Before before, std::size_t start = 0) {
    Stereo out(in.l.size());
    for (std::size_t t = 0; t < in.l.size(); t += block) {
        before(t + start);
        int const n = static_cast<int>(std::min<std::size_t>(block, in.l.size() - t));
        bool const flush = (t + start + n) % 128 == 0;
        s.process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n, flush);
    }
    return out;
}

inline Stereo render(room::LateStream& s, Stereo const& in, int block = 128) {
    return render(s, in, block, [](std::size_t) {});
}

} // namespace qv::rvb::test
