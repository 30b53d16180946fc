/*
 * Tests the EQ stage kernels and DualEq, which runs a mid and a side cascade of stages and
 * switches to new lists in two phases. In the warm-up the new stages run on the input without
 * being heard; in the crossfade the output moves from the old stages to the new ones. The tests
 * check phase 1 for the warm-up, phase 2 for the fade and phase 0 for steady. init, request and
 * sameAsNewest wrap DualEq's pointer-and-count interface. render drives process over seeded noise
 * and calls a hook before each block. expectTail checks the result against a DualEq built directly
 * with the target lists.
 */
#include "TestRate.h"
#include "qv/engine/DualEq.h"
#include "qv/engine/EqStageKernels.h"
#include "qv/engine/WaveKernel.h"

#include "TestStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using qv::rvb::DualEq;
using qv::rvb::Sos;
using qv::rvb::SV;
namespace ts = qv::rvb::test;

using qv::rvb::test::kFs;
// Must match the 0.04 s warm-up and 0.02 s fade passed by init below, at 48 kHz.
constexpr int kWarm = 1920;   // 40 ms at 48 kHz
constexpr int kFade = 960;    // 20 ms

// Lists of two, three and one stage, so switches also change the cascade length.
std::vector<SV> listA() { return {ts::bell(1000, 1.0, 6.0, kFs), ts::bell(3000, 2.0, -4.0, kFs)}; }
std::vector<SV> listB() { return {ts::bell(700, 0.7, -6.0, kFs), ts::bell(5000, 1.0, 3.0, kFs), ts::bell(400, 1.0, 2.0, kFs)}; }
std::vector<SV> listC() { return {ts::bell(2000, 1.5, 9.0, kFs)}; }
// Nine bells at 300 Hz steps, with cuts of 3 dB on even indices and boosts of 3 dB on odd ones.
std::vector<SV> nine() {
    std::vector<SV> l;
    for (int i = 0; i < 9; ++i) l.push_back(ts::bell(300.0 * (i + 1), 1.0, (i % 2 ? 3.0 : -3.0), kFs));
    return l;
}
std::vector<SV> ten() {
    std::vector<SV> l = nine();
    l.push_back(ts::bell(9000, 0.8, 5.0, kFs));
    return l;
}

// Every DualEq here warms up for 40 ms and fades for 20 ms.
void init(DualEq& eq, std::vector<SV> const& mid, std::vector<SV> const& side) {
    eq.init(mid.data(), static_cast<int>(mid.size()), side.data(), static_cast<int>(side.size()), kFs, 0.04, 0.02);
}
void request(DualEq& eq, std::vector<SV> const& mid, std::vector<SV> const& side, std::int64_t seq) {
    eq.request(mid.data(), static_cast<int>(mid.size()), side.data(), static_cast<int>(side.size()), seq);
}
bool sameAsNewest(DualEq const& eq, std::vector<SV> const& mid, std::vector<SV> const& side) {
    return eq.sameAsNewest(mid.data(), static_cast<int>(mid.size()), side.data(), static_cast<int>(side.size()));
}

// Runs `eq` over stereo noise in blocks of `block` samples, calling `at(t)` before the block
// that starts at sample t.
struct Signal {
    std::vector<float> mid, side;
};
// The noise is drawn in full before processing, and process works in place, so the returned
// buffers hold the output; the fixed default seed gives two renders the same input, and every
// block flushes tiny states.
template <class At>
Signal render(DualEq& eq, int length, int block, At at, unsigned seed = 11) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Signal r{std::vector<float>(length), std::vector<float>(length)};
    for (int i = 0; i < length; ++i) {
        r.mid[i] = u(rng);
        r.side[i] = u(rng);
    }
    for (int t = 0; t < length; t += block) {
        at(t);
        int const n = std::min(block, length - t);
        eq.process(r.mid.data() + t, r.side.data() + t, n, true);
    }
    return r;
}

// Compares from sample from to the end, stopping at the first mismatch.
void expectTail(Signal const& got, Signal const& want, int from, double tolerance) {
    for (std::size_t i = from; i < got.mid.size(); ++i) {
        ASSERT_NEAR(got.mid[i], want.mid[i], tolerance) << "mid at " << i;
        ASSERT_NEAR(got.side[i], want.side[i], tolerance) << "side at " << i;
    }
}

// Both filters settle within a few ms; what is left after the hand-over is float rounding.
constexpr double kSettled = 2e-5;

TEST(EqStages, StateVariableAndBiquadStagesHaveTheirResponses) {
    // Sends an impulse through the stage in 128-sample blocks and takes the DFT at f over 8192
    // samples, in dB; the default SV and Sos are identity stages and give 0 dB.
    auto response = [](auto stage, double f) {
        std::vector<float> x(8192, 0.0f);
        x[0] = 1.0f;
        for (int i = 0; i < 8192; i += 128) qv::rvb::runStage(stage, x.data() + i, 128);
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 8192; ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f / kFs * i);
        return 20.0 * std::log10(std::abs(sum));
    };
    EXPECT_NEAR(response(SV{}, 1234.0), 0.0, 1e-6);
    EXPECT_NEAR(response(Sos{}, 1234.0), 0.0, 1e-6);
    EXPECT_NEAR(response(ts::bell(1000, 1.0, 6.0, kFs), 1000.0), 6.0, 0.01);
    EXPECT_NEAR(response(ts::bell(1000, 1.0, 6.0, kFs), 100.0), 0.0, 0.1);
    // A Q of 1/sqrt(2) puts the low-pass at -3.0103 dB at its cutoff.
    EXPECT_NEAR(response(ts::lowPass(2000, 0.7071067811865476, kFs), 2000.0), -3.0103, 0.01);
    // The trapezoidal low-pass is the bilinear image of 1 / (s^2 + k s + 1) with prewarped s.
    double const omega = std::tan(std::numbers::pi * 16000.0 / kFs) / std::tan(std::numbers::pi * 2000.0 / kFs);
    double const want = -20.0 * std::log10(std::abs(std::complex<double>(1.0 - omega * omega, std::sqrt(2.0) * omega)));
    EXPECT_NEAR(response(ts::lowPass(2000, 0.7071067811865476, kFs), 16000.0), want, 0.01);
    EXPECT_NEAR(response(ts::sosLowPass(2000, 0.7071067811865476, kFs), 2000.0), -3.0103, 0.01);
    EXPECT_NEAR(response(ts::sosLowPass(2000, 0.7071067811865476, kFs), 200.0), 0.0, 0.01);
}

// The wavefront gives the bits of the stages run one after another, in each kernel form this
// processor runs, for every cascade length the kernels take, across blocks of odd lengths with the states carried
// between them.
TEST(EqStages, WavefrontCascadeGivesTheBitsOfStageAfterStage) {
    // Random bells and random starting states, so the states carried between blocks take part in
    // the comparison.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64, 9, 10, 11, 12};
    for (auto const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        // Kernel forms this processor cannot run are skipped.
        if (!qv::rvb::runs(kernel)) continue;
        for (int stages = 1; stages <= 12; ++stages) {   // the kernels take up to 12
            SCOPED_TRACE(testing::Message() << (kernel == qv::rvb::WaveKernel::eight ? "eight" : "four") << ", "
                                            << stages << " stages");
            std::vector<SV> wa, wb;
            for (int k = 0; k < stages; ++k) {
                for (auto* list : {&wa, &wb}) {
                    SV s = ts::bell(40.0 * std::pow(400.0, u(rng)), 0.3 + 3.0 * u(rng), 24.0 * u(rng) - 12.0, kFs);
                    s.ic1 = static_cast<float>(u(rng) - 0.5);
                    s.ic2 = static_cast<float>(u(rng) - 0.5);
                    list->push_back(s);
                }
            }
            // pa and pb are copies run stage after stage with runStage as the reference.
            std::vector<SV> pa = wa, pb = wb;
            for (int round = 0; round < 18; ++round) {
                // 18 rounds cycle through the 11 block lengths.
                int const n = lengths[round % std::size(lengths)];
                std::vector<float> xa(static_cast<std::size_t>(n)), xb(xa.size());
                for (float& x : xa) x = static_cast<float>(u(rng) - 0.5);
                for (float& x : xb) x = static_cast<float>(u(rng) - 0.5);
                std::vector<float> ya = xa, yb = xb;
                if (kernel == qv::rvb::WaveKernel::eight) {
                    qv::rvb::runCascadePairEight(wa.data(), xa.data(), wb.data(), xb.data(), stages, n);
                } else {
                    qv::rvb::runCascadePair(wa.data(), xa.data(), wb.data(), xb.data(), stages, n);
                }
                for (int k = 0; k < stages; ++k) {
                    qv::rvb::runStage(pa[static_cast<std::size_t>(k)], ya.data(), n);
                    qv::rvb::runStage(pb[static_cast<std::size_t>(k)], yb.data(), n);
                }
                for (int i = 0; i < n; ++i) {
                    auto const at = static_cast<std::size_t>(i);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(xa[at]), std::bit_cast<std::uint32_t>(ya[at])) << round << ", " << i;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(xb[at]), std::bit_cast<std::uint32_t>(yb[at])) << round << ", " << i;
                }
                // The states must match bit for bit as well, so each round starts both paths from
                // equal states.
                for (int k = 0; k < stages; ++k) {
                    auto const at = static_cast<std::size_t>(k);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(wa[at].ic1), std::bit_cast<std::uint32_t>(pa[at].ic1));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(wa[at].ic2), std::bit_cast<std::uint32_t>(pa[at].ic2));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(wb[at].ic1), std::bit_cast<std::uint32_t>(pb[at].ic1));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(wb[at].ic2), std::bit_cast<std::uint32_t>(pb[at].ic2));
                }
            }
        }
    }
}

// Mid has 3 stages and side 5, so both run 5 and mid is padded with identity at 3 and 4; side
// stages are read from index 10, so 10 + 4 is the side's fifth.
TEST(DualEq, InitRunsTheLongerListAndPadsWithIdentity) {
    std::vector<SV> mid{ts::bell(500, 1, 3, kFs), ts::bell(900, 1, 3, kFs), ts::bell(1500, 1, 3, kFs)};
    std::vector<SV> side = nine();
    side.resize(5);
    DualEq eq;
    init(eq, mid, side);
    EXPECT_EQ(eq.stageCount(), 5);
    EXPECT_TRUE(qv::rvb::sameCoefficients(eq.currentStage(3), SV{}));
    EXPECT_TRUE(qv::rvb::sameCoefficients(eq.currentStage(4), SV{}));
    EXPECT_TRUE(qv::rvb::sameCoefficients(eq.currentStage(2), mid[2]));
    EXPECT_TRUE(qv::rvb::sameCoefficients(eq.currentStage(10 + 4), side[4]));
    EXPECT_TRUE(eq.steady());
    EXPECT_EQ(eq.currentSeq(), 0);
}

TEST(DualEq, RequestIsInaudibleForTheWarmUpThenFadesToTheNewStages) {
    constexpr int kAt = 1024;
    DualEq eq, before, after;
    init(eq, listA(), listC());
    init(before, listA(), listC());
    init(after, listB(), listA());
    // The request at 1024 is in phase 1 one block later, in phase 2 after kWarm samples and steady
    // with seq 42 after kFade more.
    Signal const got = render(eq, 8192, 64, [&](int t) {
        if (t == kAt) request(eq, listB(), listA(), 42);
        if (t == kAt + 64) {
            EXPECT_EQ(eq.phase(), 1);
        }
        if (t == kAt + kWarm) {
            EXPECT_EQ(eq.phase(), 2);
        }
        if (t == kAt + kWarm + kFade) {
            EXPECT_EQ(eq.phase(), 0);
            EXPECT_EQ(eq.currentSeq(), 42);
        }
    });
    Signal const old = render(before, 8192, 64, [](int) {});
    Signal const fresh = render(after, 8192, 64, [](int) {});
    // Throughout the warm-up the output is bit-identical to the old stages alone, so the new
    // stages are inaudible.
    for (int i = 0; i < kAt + kWarm; ++i) {
        ASSERT_EQ(got.mid[i], old.mid[i]) << i;
        ASSERT_EQ(got.side[i], old.side[i]) << i;
    }
    EXPECT_NE(got.mid[kAt + kWarm + 100], old.mid[kAt + kWarm + 100]);
    expectTail(got, fresh, kAt + kWarm + kFade, kSettled);
}

// 100-sample blocks without flushing; the request at 1000 falls on a block boundary, so the fade
// spans exactly 1000 + kWarm to 1000 + kWarm + kFade.
TEST(DualEq, CrossFadeHasNoStep) {
    // A sine through a +9 dB and then a -9 dB bell: a switch would jump by the difference.
    constexpr int kLen = 6000;
    DualEq eq;
    std::vector<SV> const up{ts::bell(1000, 1.0, 9.0, kFs)};
    std::vector<SV> const down{ts::bell(1000, 1.0, -9.0, kFs)};
    init(eq, up, up);
    std::vector<float> mid(kLen), side(kLen);
    for (int i = 0; i < kLen; ++i) mid[i] = side[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 997.0 / kFs * i));
    for (int t = 0; t < kLen; t += 100) {
        if (t == 1000) request(eq, down, down, -1);
        int const n = std::min(100, kLen - t);
        eq.process(mid.data() + t, side.data() + t, n, false);
    }
    auto maxStep = [&](int from, int to) {
        float m = 0.0f;
        for (int i = from + 1; i < to; ++i) m = std::max(m, std::fabs(mid[i] - mid[i - 1]));
        return m;
    };
    float const steadyLoud = maxStep(500, 1000);
    float const fade = maxStep(1000 + kWarm, 1000 + kWarm + kFade);
    // The fade moves at most pi/(2 L) per sample between signals about 2.8 apart.
    float const allowance = static_cast<float>(std::numbers::pi / (2.0 * kFade) * 3.0);
    EXPECT_LE(fade, steadyLoud + allowance);
    // After the fade the -9 dB bell leaves about 0.355 / 2.82, or 0.126, of the +9 dB amplitude at
    // 1 kHz, well below 0.4.
    EXPECT_LT(maxStep(1000 + kWarm + kFade + 200, kLen), 0.4f * steadyLoud);
}

// A seq of -1 takes the next number after the newest, so the queued requests get 6 and then 7.
TEST(DualEq, QueuedRequestsWaitForTheRunningFadeAndTheNewestWins) {
    DualEq eq, fresh;
    init(eq, listA(), listA());
    init(fresh, listC(), listB());
    constexpr int kFirst = 512;
    constexpr int kFadeEnd = kFirst + kWarm + kFade;
    Signal const got = render(eq, 12000, 32, [&](int t) {
        if (t == kFirst) request(eq, listB(), listB(), 5);
        if (t == kFirst + 32) {
            // A warm-up already under way is not restarted: the request queues.
            request(eq, listA(), listC(), -1);
            EXPECT_TRUE(eq.pending());
            EXPECT_EQ(eq.queuedSeq(), 6);
        }
        if (t == kFirst + kWarm + 320) {
            request(eq, listC(), listB(), -1);   // replaces the queued one
            EXPECT_EQ(eq.queuedSeq(), 7);
            EXPECT_TRUE(sameAsNewest(eq, listC(), listB()));
            EXPECT_FALSE(sameAsNewest(eq, listB(), listB()));
        }
        // When the first fade ends, the queued request with seq 7 starts its own warm-up and the
        // queue empties.
        if (t == kFadeEnd) {
            EXPECT_EQ(eq.currentSeq(), 5);
            EXPECT_EQ(eq.phase(), 1);
            EXPECT_EQ(eq.targetSeq(), 7);
            EXPECT_FALSE(eq.pending());
        }
        if (t == kFadeEnd + kWarm + kFade) {
            EXPECT_TRUE(eq.steady());
            EXPECT_EQ(eq.currentSeq(), 7);
        }
    });
    Signal const want = render(fresh, 12000, 32, [](int) {});
    expectTail(got, want, kFadeEnd + kWarm + kFade, kSettled);
}

// Both requests land before any sample is processed, so the second replaces the first's target
// instead of queuing.
TEST(DualEq, RequestBeforeTheWarmUpStartsRetargetsIt) {
    DualEq eq, fresh;
    init(eq, listA(), listA());
    init(fresh, listC(), listC());
    Signal const got = render(eq, 6000, 128, [&](int t) {
        if (t == 256) {
            request(eq, listB(), listB(), 3);
            request(eq, listC(), listC(), 4);
            EXPECT_FALSE(eq.pending());
            EXPECT_EQ(eq.targetSeq(), 4);
        }
        if (t == 256 + kWarm + kFade + 64) {
            EXPECT_EQ(eq.currentSeq(), 4);
        }
    });
    Signal const want = render(fresh, 6000, 128, [](int) {});
    expectTail(got, want, 256 + kWarm + kFade, kSettled);
}

// A request longer than the current cascade grows stageCount at once, before its warm-up.
TEST(DualEq, SilentStartStillTakesLongerListsLater) {
    // Both lists one identity stage at load; later designs bring nine and then ten stages.
    std::vector<SV> const silent{SV{}};
    DualEq eq, fresh;
    init(eq, silent, silent);
    init(fresh, ten(), nine());
    EXPECT_EQ(eq.stageCount(), 1);
    Signal const got = render(eq, 12000, 64, [&](int t) {
        if (t == 640) {
            request(eq, nine(), nine(), -1);
            EXPECT_EQ(eq.stageCount(), 9);
            EXPECT_TRUE(sameAsNewest(eq, nine(), nine()));
        }
        if (t == 640 + kWarm + 320) {
            request(eq, ten(), nine(), -1);
            EXPECT_TRUE(eq.pending());
            EXPECT_TRUE(sameAsNewest(eq, ten(), nine()));
            EXPECT_FALSE(sameAsNewest(eq, nine(), nine()));
        }
    });
    EXPECT_EQ(eq.stageCount(), 10);
    EXPECT_TRUE(eq.steady());
    Signal const want = render(fresh, 12000, 64, [](int) {});
    // Two full switches of warm-up plus fade must pass before the result matches the ten- and
    // nine-stage lists.
    expectTail(got, want, 640 + 2 * (kWarm + kFade), kSettled);
}

TEST(DualEq, SameAsNewestComparesStageByStage) {
    DualEq eq;
    init(eq, listB(), listA());
    struct Case {
        char const* name;
        std::vector<SV> mid, side;
        bool same;
    };
    std::vector<SV> nudged = listB();
    // One unit in the last place of a3 makes the lists differ.
    nudged[1].a3 = std::nextafter(nudged[1].a3, 1.0f);
    std::vector<SV> nan = listB();
    nan[0].g = std::nanf("");
    std::vector<SV> stateOnly = listB();
    stateOnly[0].ic1 = 0.5f;
    std::vector<SV> padded = listA();
    padded.push_back(SV{});
    std::vector<SV> shorter = listB();
    shorter.pop_back();
    // Only coefficients count: states are ignored, trailing identity stages match implicit
    // padding, and NaN differs even from itself.
    std::vector<Case> const cases{
        {"identical", listB(), listA(), true},
        {"states are not compared", stateOnly, listA(), true},
        {"explicit identity padding", listB(), padded, true},
        {"last bit of a3", nudged, listA(), false},
        {"NaN never equal", nan, listA(), false},
        {"dropped stage", shorter, listA(), false},
        {"swapped lists", listA(), listB(), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameAsNewest(eq, c.mid, c.side), c.same);
    }
}

TEST(DualEq, FlushZeroesTinyStates) {
    DualEq eq;
    std::vector<SV> const lp{ts::lowPass(200, 0.7, kFs)};
    init(eq, lp, lp);
    std::vector<float> mid(128, 0.0f), side(128, 0.0f);
    // A tiny impulse through the low-pass without flushing leaves a nonzero, denormal-sized state.
    mid[0] = side[0] = 1e-32f;
    eq.process(mid.data(), side.data(), 128, false);
    EXPECT_NE(eq.currentStage(0).ic2, 0.0f);
    std::fill(mid.begin(), mid.end(), 0.0f);
    std::fill(side.begin(), side.end(), 0.0f);
    // A flushing block of silence zeroes both states of the mid stage and of the side stage at
    // index 10.
    eq.process(mid.data(), side.data(), 128, true);
    EXPECT_EQ(eq.currentStage(0).ic1, 0.0f);
    EXPECT_EQ(eq.currentStage(0).ic2, 0.0f);
    EXPECT_EQ(eq.currentStage(10).ic2, 0.0f);
}

} // namespace
