/*
 * Tests the sixteen-line feedback delay network `Fdn16` in three ways: against `ReferenceFdn`, a
 * slow literal model built from full matrix products; against itself, where the vector block form
 * must give the same bits as one `step` per sample; and against signal properties such as energy,
 * arrival times and per-band decay. Coefficient records come from `conventionalCoefs` (the
 * network's output rows with identity sections) or from `randomCoefs`. The remaining tests cover
 * the network's contract: which records `load` refuses, when `setAttenuation` ramps land,
 * quiet-sample counting, `clear` and `flushTinyStates`.
 */
#include "qv/engine/Fdn16.h"
#include "qv/design/Fdn16OutputRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qv::rvb::Fdn16;
using qv::rvb::Fdn16Coefs;

constexpr int kLines = 16;

// Entry (i, j) of the 16x16 Sylvester Hadamard matrix is -1 when i & j has an odd number of set
// bits. For example, i=3, j=1 gives i&j=1, one bit, so -1. The rows are orthogonal, and scaling by
// 0.25 (1/sqrt 16) makes the matrix orthonormal.
float hadamard(int i, int j) { return (std::popcount(static_cast<unsigned>(i & j)) & 1) ? -1.0f : 1.0f; }

// The network's own output rows, identity sections.
Fdn16Coefs conventionalCoefs(std::vector<int> const& delays) {
    Fdn16Coefs c;
    c.outL = qv::rvb::kFdn16OutLeft;
    c.outR = qv::rvb::kFdn16OutRight;
    for (int k = 0; k < kLines; ++k) {
        c.delay[k] = delays[k];
        c.sign[k] = (k % 3 == 0) ? -1.0f : 1.0f;
        c.gain[k] = 1.0f;
        for (auto& section : c.secDirect) section[k] = 1.0f;   // identity sections
    }
    return c;
}

std::vector<int> spreadDelays(int first, int step) {
    std::vector<int> d(kLines);
    for (int k = 0; k < kLines; ++k) d[k] = first + step * k + (k * k) % 7;
    return d;
}

// Gains fall in 0.65..0.95, so every random network decays. All kMaxStages sections are filled
// even when `stages` is smaller, so a ramp toward more stages has real values to fade in. Each of
// the four input pairs gets a random mid line and side line in 0..15.
Fdn16Coefs randomCoefs(std::mt19937& rng, int capacity, int stages) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> delay(37, capacity);
    std::uniform_int_distribution<int> line(0, kLines - 1);
    Fdn16Coefs c;
    for (int k = 0; k < kLines; ++k) {
        c.delay[k] = delay(rng);
        c.sign[k] = u(rng) < 0 ? -1.0f : 1.0f;
        c.gain[k] = 0.8f + 0.15f * u(rng);
        c.outL[k] = 0.3f * u(rng);
        c.outR[k] = 0.3f * u(rng);
        for (int s = 0; s < Fdn16::kMaxStages; ++s) {
            c.secDirect[s][k] = 0.75f + 0.25f * u(rng);
            c.secOut[s][k] = 0.3f * u(rng);
            c.secIn[s][k] = 0.3f * u(rng);
            c.secFeed[s][k] = 0.8f * u(rng);
        }
    }
    c.stages = stages;
    for (int k = 0; k < 4; ++k) {
        c.injectMid[k] = line(rng);
        c.injectSide[k] = line(rng);
    }
    return c;
}

// A slow, literal network: full matrix products, no butterflies, no shared code with Fdn16.
struct ReferenceFdn {
    Fdn16Coefs c;
    std::vector<std::vector<float>> lines;
    std::vector<int> pos;
    // One-pole section states, indexed [stage][line]. Stages above `stagesInUse` are zeroed when a
    // ramp ends.
    float q[4][kLines] = {};
    int stagesInUse = 0;
    // `rampLeft` counts down the samples still to blend. `targetStages` is the stage count that
    // remains once the ramp ends.
    int rampLength = 0, rampLeft = 0, targetStages = 0;
    // The ramp's end points. Only gains and section coefficients are blended between them; delays,
    // signs, output rows and injection lines stay as in `c`.
    Fdn16Coefs from, to;

    // Each line is a zeroed buffer exactly as long as its delay, so a sample written at `pos` is
    // read back `delay` steps later.
    explicit ReferenceFdn(Fdn16Coefs const& coefs) : c(coefs), pos(kLines, 0) {
        for (int k = 0; k < kLines; ++k) lines.emplace_back(coefs.delay[k], 0.0f);
        stagesInUse = targetStages = coefs.stages;
    }

    // During the ramp, stages run up to the larger of the old and new counts, so sections being
    // added fade in and sections being removed fade out.
    void setAttenuation(Fdn16Coefs const& t, int n) {
        from = c;
        to = t;
        targetStages = t.stages;
        stagesInUse = std::max(stagesInUse, t.stages);
        rampLength = rampLeft = n;
    }

    // Runs at the start of a step while a ramp is active. After the decrement, e = (L - left)/L,
    // so with L=700 the steps blend at 1/700, 2/700 ... 699/700. The last step copies the target
    // exactly instead of relying on float blending.
    void ramp() {
        --rampLeft;
        auto mix = [](float a, float b, float e) { return a * (1.0f - e) + b * e; };
        if (rampLeft == 0) {
            c.gain = to.gain;
            c.secDirect = to.secDirect;
            c.secOut = to.secOut;
            c.secIn = to.secIn;
            c.secFeed = to.secFeed;
            for (int s = targetStages; s < 4; ++s) std::fill(std::begin(q[s]), std::end(q[s]), 0.0f);
            stagesInUse = targetStages;
            return;
        }
        float const e = static_cast<float>(rampLength - rampLeft) / static_cast<float>(rampLength);
        for (int k = 0; k < kLines; ++k) {
            c.gain[k] = mix(from.gain[k], to.gain[k], e);
            for (int s = 0; s < stagesInUse; ++s) {
                c.secDirect[s][k] = mix(from.secDirect[s][k], to.secDirect[s][k], e);
                c.secOut[s][k] = mix(from.secOut[s][k], to.secOut[s][k], e);
                c.secIn[s][k] = mix(from.secIn[s][k], to.secIn[s][k], e);
                c.secFeed[s][k] = mix(from.secFeed[s][k], to.secFeed[s][k], e);
            }
        }
    }

    // Order per sample: read every line head, form both outputs from those raw reads, pass each
    // read through its cascade of sections, then write the feedback plus injection back into
    // permuted lines.
    void step(float const* pairs, int count, float& left, float& right) {
        if (rampLeft > 0) ramp();
        float y[kLines];
        for (int k = 0; k < kLines; ++k) y[k] = lines[k][pos[k]];
        left = right = 0.0f;
        for (int k = 0; k < kLines; ++k) {
            left += c.outL[k] * y[k];
            right += c.outR[k] * y[k];
        }
        for (int k = 0; k < kLines; ++k) {
            for (int s = 0; s < stagesInUse; ++s) {
                float const x = y[k];
                // Both updates use the old q. With direct=in=1-p and out=feed=p, y equals the new
                // q, which makes the section a unit-DC one-pole low-pass.
                y[k] = c.secDirect[s][k] * x + c.secOut[s][k] * q[s][k];
                q[s][k] = c.secIn[s][k] * x + c.secFeed[s][k] * q[s][k];
            }
        }
        float u[kLines] = {};
        // `count` pairs are read as interleaved mid/side values. When count is 0, `pairs` is never
        // read, which is why the tests can pass nullptr. Pairs that share a line are summed.
        for (int k = 0; k < count; ++k) {
            u[c.injectMid[k]] += pairs[2 * k];
            u[c.injectSide[k]] += pairs[2 * k + 1];
        }
        float next[kLines];
        for (int i = 0; i < kLines; ++i) {
            float fb = 0.0f;
            for (int j = 0; j < kLines; ++j) fb += hadamard(i, j) * c.gain[j] * y[j];
            // Feedback is the orthonormal Hadamard mix of the gained line outputs, with each row
            // flipped by its sign.
            next[i] = 0.25f * c.sign[i] * fb;
        }
        for (int i = 0; i < kLines; ++i) {
            int const p = (5 * i) % kLines;
            float in = 0.0f;
            for (int j = 0; j < kLines; ++j) in += hadamard(p, j) * u[j];
            // Injected input goes through the same orthonormal mix as the feedback, using the row
            // of the destination line.
            lines[p][pos[p]] = next[i] + 0.25f * in;
        }
        for (int k = 0; k < kLines; ++k) pos[k] = (pos[k] + 1) % c.delay[k];
    }
};

void expectClose(float got, float want, int sample, char const* what) {
    // Float network against float reference with other summation orders.
    float const tol = 2e-5f + 2e-4f * std::fabs(want);
    ASSERT_NEAR(got, want, tol) << what << " at sample " << sample;
}

TEST(Fdn16, MatchesLiteralReferenceThroughAnAttenuationRamp) {
    std::mt19937 rng(20261019);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int stagesFrom : {0, 2, 4}) {
        for (int stagesTo : {0, 1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "stages " << stagesFrom << " -> " << stagesTo);
            Fdn16Coefs a = randomCoefs(rng, 300, stagesFrom);
            Fdn16Coefs b = randomCoefs(rng, 300, stagesTo);
            // The delays must match, since `setAttenuation` refuses a record whose delays differ
            // unless told to ignore them.
            b.delay = a.delay;
            Fdn16 fdn;
            fdn.prepare(300);
            ASSERT_TRUE(fdn.load(a));
            ReferenceFdn ref(a);
            for (int t = 0; t < 4000; ++t) {
                // The ramp covers steps 1500..2199. At 1700 it is halfway, so both stage counts
                // run. By 2200 it has landed, and only `stagesTo` remain.
                if (t == 1500) {
                    ASSERT_TRUE(fdn.setAttenuation(b, false, 700));
                    ref.setAttenuation(b, 700);
                }
                if (t == 1700) {
                    EXPECT_EQ(fdn.stagesInUse(), std::max(stagesFrom, stagesTo));
                }
                if (t == 2200) {
                    EXPECT_EQ(fdn.stagesInUse(), stagesTo);
                }
                float pairs[8];
                // Input arrives only during the first 600 samples, and the number of active pairs
                // cycles through 0..4.
                for (float& p : pairs) p = t < 600 ? u(rng) : 0.0f;
                int const count = t % 5;
                float l = 0, r = 0, rl = 0, rr = 0;
                fdn.step(pairs, count, l, r);
                ref.step(pairs, count, rl, rr);
                expectClose(l, rl, t, "left");
                expectClose(r, rr, t, "right");
            }
            EXPECT_TRUE(fdn.sameAttenuation(b));
            // Sections dropped by the ramp must be left with zeroed state.
            for (int s = stagesTo; s < 4; ++s) {
                for (int k = 0; k < kLines; ++k) EXPECT_EQ(fdn.sectionState(s, k), 0.0f);
            }
        }
    }
}

// The block form, in each vector width this processor runs, gives the bits of one `step` per
// sample: outputs, lines, section states and the level monitor, across blocks of odd lengths and
// longer than a span, through an attenuation ramp (per-sample inside the block form) and with
// lines shorter than a block (the fallback).
TEST(Fdn16, BlockFormGivesTheBitsOfOneStepPerSample) {
    struct Case {
        char const* name;
        int shortest;
        int stages;
        bool usualLines = false;   // the injection lines the designs use, else random ones
    };
    Case const cases[] = {{"long lines", 130, 4},
                          {"no sections", 140, 0},
                          {"lines shorter than a block", 37, 2},
                          {"one section", 129, 1},
                          {"three sections", 131, 3},
                          {"usual injection lines", 130, 2, true},
                          {"usual injection lines, lines shorter than a block", 37, 2, true}};
    // Mixed block lengths so that ramps and buffer wraps fall at arbitrary places inside a block.
    int const lengths[] = {1, 3, 31, 128, 300, 7, 128, 64, 9};
    for (qv::rvb::WaveKernel const kernel : {qv::rvb::WaveKernel::four, qv::rvb::WaveKernel::eight}) {
        // A kernel the processor cannot run is skipped.
        if (!qv::rvb::runs(kernel)) continue;
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (kernel == qv::rvb::WaveKernel::eight ? ", eight" : ", four"));
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            Fdn16Coefs a = randomCoefs(rng, 700, c.stages);
            Fdn16Coefs b = randomCoefs(rng, 700, 3);
            for (int k = 0; k < kLines; ++k) a.delay[k] = std::max(a.delay[k], c.shortest);
            a.delay[5] = c.shortest;
            if (c.usualLines) {
                // The injection lines of a default-constructed record.
                a.injectMid = Fdn16Coefs{}.injectMid;
                a.injectSide = Fdn16Coefs{}.injectSide;
            }
            b.delay = a.delay;
            Fdn16 block, single;
            block.useKernel(kernel);
            // Both networks get an identical setup; only `block` uses the chosen kernel.
            for (Fdn16* f : {&block, &single}) {
                f->prepare(700);
                ASSERT_TRUE(f->load(a));
                f->monitorEnabled = true;
                f->monitorThreshold = 0.02f;
            }
            int t = 0;
            for (int round = 0; round < 24; ++round) {
                int const n = lengths[round % std::size(lengths)];
                int const count = round % 5;
                // The 200-sample ramp starts at a one-sample block (round 9), then runs through
                // blocks of 3, 31 and 128 (163 samples so far). It lands 37 samples into round
                // 13's 300-sample block.
                if (round == 9) {
                    ASSERT_TRUE(block.setAttenuation(b, false, 200));
                    ASSERT_TRUE(single.setAttenuation(b, false, 200));
                }
                std::vector<std::vector<float>> inject(8, std::vector<float>(static_cast<std::size_t>(n)));
                // The first round that injects adds -0 into silent lines: each injection is summed from +0.
                for (auto& v : inject) {
                    // Rounds 0, 2, 3 and 12 draw random input, round 1 feeds -0 and all other
                    // rounds are silent. Round 0 has count 0, so its random rows are never read.
                    for (float& x : v) x = round == 1 ? -0.0f : round < 4 || round == 12 ? u(rng) : 0.0f;
                }
                float const* rows[8];
                for (int k = 0; k < 8; ++k) rows[k] = inject[static_cast<std::size_t>(k)].data();
                std::vector<float> l(static_cast<std::size_t>(n)), r(l.size());
                block.run(rows, count, l.data(), r.data(), n);
                for (int i = 0; i < n; ++i, ++t) {
                    float pairs[8];
                    for (int k = 0; k < 8; ++k) pairs[k] = rows[k][i];
                    float sl = 0.0f, sr = 0.0f;
                    single.step(pairs, count, sl, sr);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(l[static_cast<std::size_t>(i)]), std::bit_cast<std::uint32_t>(sl)) << t;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(r[static_cast<std::size_t>(i)]), std::bit_cast<std::uint32_t>(sr)) << t;
                }
                // The monitor's quiet counter must agree after every block, not only at the end.
                ASSERT_EQ(block.quietCount, single.quietCount) << t;
                // The lines after every block: a sign of zero written there may never reach an output.
                for (std::uint64_t i = 0; i < block.arenaSize(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(block.arena()[i]), std::bit_cast<std::uint32_t>(single.arena()[i]))
                        << "round " << round << ", sample " << i;
                }
            }
            // Every section state must match, including stages that were never active.
            for (int s = 0; s < Fdn16::kMaxStages; ++s) {
                for (int k = 0; k < kLines; ++k) EXPECT_EQ(block.sectionState(s, k), single.sectionState(s, k));
            }
        }
    }
}

TEST(Fdn16, LosslessNetworkKeepsItsEnergy) {
    Fdn16Coefs c = conventionalCoefs(spreadDelays(101, 23));
    Fdn16 fdn;
    fdn.prepare(512);
    ASSERT_TRUE(fdn.load(c));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float l, r;
    for (int t = 0; t < 300; ++t) {
        float pairs[8];
        for (float& p : pairs) p = u(rng);
        // All four pairs inject random input for 300 steps to fill the lines.
        fdn.step(pairs, 4, l, r);
    }
    double const held = fdn.storageEnergy();
    ASSERT_GT(held, 1.0);
    for (int t = 0; t < 40000; ++t) {
        // From here on there is no input, so the stored energy should only circulate.
        fdn.step(nullptr, 0, l, r);
        if (t % 1000 == 999) {
            // Orthogonal mix: only float rounding may move the energy.
            ASSERT_NEAR(fdn.storageEnergy() / held, 1.0, 2e-4) << "after " << t + 1 << " steps";
        }
    }
}

TEST(Fdn16, EachInjectionReachesEveryLineOnceAndArrivesAfterItsDelay) {
    // Delays 200..390: every first arrival comes before any recirculated one (>= 400).
    std::vector<int> delays(kLines);
    for (int k = 0; k < kLines; ++k) delays[k] = 200 + 12 * k + (k % 2);
    Fdn16Coefs c = conventionalCoefs(delays);
    for (int pair = 0; pair < 4; ++pair) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(testing::Message() << "pair " << pair << (side ? " side" : " mid"));
            Fdn16 fdn;
            fdn.prepare(400);
            ASSERT_TRUE(fdn.load(c));
            int const row = side ? c.injectSide[pair] : c.injectMid[pair];
            std::vector<float> wantL(400, 0.0f), wantR(400, 0.0f);
            for (int p = 0; p < kLines; ++p) {
                // Line p receives 0.25*H(p,row), the value of the symmetric matrix at that entry.
                // It is heard once, at t = delays[p], weighted by that line's output row.
                float const arrival = 0.25f * hadamard(row, p);
                wantL[delays[p]] += c.outL[p] * arrival;
                wantR[delays[p]] += c.outR[p] * arrival;
            }
            float pairs[8] = {};
            pairs[2 * pair + side] = 1.0f;
            for (int t = 0; t < 400; ++t) {
                float l, r;
                fdn.step(pairs, 4, l, r);
                // The impulse lasts only the first step. Exact equality holds because distinct
                // delays mean at most one line sounds per sample.
                pairs[2 * pair + side] = 0.0f;
                ASSERT_EQ(l, wantL[t]) << "left at " << t;
                ASSERT_EQ(r, wantR[t]) << "right at " << t;
            }
        }
    }
}

// Schroeder decay time (-5 to -35 dB line fit) of an impulse response.
double decayTime(std::vector<double> const& x, double fs) {
    // tail[i] is the energy from sample i to the end (Schroeder backward integration). tail[0] is
    // the total energy, which the dB values are measured against.
    std::vector<double> tail(x.size() + 1, 0.0);
    for (std::size_t i = x.size(); i-- > 0;) tail[i] = tail[i + 1] + x[i] * x[i];
    double st = 0, sy = 0, stt = 0, sty = 0;
    int n = 0;
    // The decay curve is sampled every 48 samples, and a least-squares line is fitted to dB
    // against seconds over the -5 to -35 dB range.
    for (std::size_t i = 0; i < x.size(); i += 48) {
        double const y = 10.0 * std::log10(std::max(tail[i], 1e-300) / tail[0]);
        if (y > -5.0) continue;
        if (y < -35.0) break;
        double const t = static_cast<double>(i) / fs;
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        ++n;
    }
    double const slope = (n * sty - st * sy) / (n * stt - st * st);
    // A slope of -37.5 dB/s gives -60/-37.5 = 1.6 s.
    return -60.0 / slope;
}

// Second-order band-pass (constant peak gain) run twice: an octave-wide analysis band.
std::vector<double> octaveBand(std::vector<double> x, double fc, double fs) {
    double const w = 2.0 * std::numbers::pi * fc / fs;
    // Constant-peak band-pass with a bandwidth of one octave. b1 is zero, which is why x1 is kept
    // but never weighted.
    double const alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 1.0 * w / std::sin(w));
    double const a0 = 1.0 + alpha;
    double const b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            double const y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

TEST(Fdn16, MeasuredDecayFollowsTheDesignedRatePerBand) {
    constexpr double fs = 48000.0;
    constexpr double tLow = 1.6;   // seconds at DC
    constexpr double tHigh = 0.4;  // seconds at Nyquist
    std::vector<int> const delays{1009, 1103, 1201, 1301, 1409, 1511, 1601, 1709,
                                  1801, 1907, 2003, 2111, 2203, 2309, 2411, 2503};
    Fdn16Coefs c = conventionalCoefs(delays);
    c.stages = 1;
    // Per line: a broadband gain for the low decay and a unit-DC one-pole low-pass whose
    // Nyquist gain supplies the extra loss for the high decay.
    for (int k = 0; k < kLines; ++k) {
        // Per-pass loss for 60 dB over T seconds: 20*log10(g) = -60*(d/fs)/T. For d=1009 and T=1.6
        // s, gDc ≈ 0.913; at T=0.4 s, gNy ≈ 0.696.
        double const gDc = std::pow(10.0, -3.0 * delays[k] / (fs * tLow));
        double const gNy = std::pow(10.0, -3.0 * delays[k] / (fs * tHigh));
        double const ratio = gNy / gDc;
        double const pole = (1.0 - ratio) / (1.0 + ratio);
        c.gain[k] = static_cast<float>(gDc);
        c.secDirect[0][k] = static_cast<float>(1.0 - pole);
        c.secOut[0][k] = static_cast<float>(pole);
        c.secIn[0][k] = static_cast<float>(1.0 - pole);
        c.secFeed[0][k] = static_cast<float>(pole);
    }
    // Averages the attenuation in dB of every line over their total delay, giving dB per sample.
    // The T60 is then 60 divided by that rate in dB per second.
    auto designedT60 = [&](double f) {
        double attDb = 0.0, delaySum = 0.0;
        for (int k = 0; k < kLines; ++k) {
            double const b = c.secDirect[0][k], p = c.secFeed[0][k];
            double const w = 2.0 * std::numbers::pi * f / fs;
            // Magnitude of (1-p)/(1 - p e^{-jw}), the section's response since its output equals
            // its new state.
            double const mag = b / std::sqrt(1.0 - 2.0 * p * std::cos(w) + p * p);
            attDb -= 20.0 * std::log10(c.gain[k] * mag);
            delaySum += delays[k];
        }
        return 60.0 / (attDb / delaySum * fs);
    };

    Fdn16 fdn;
    fdn.prepare(2600);
    ASSERT_TRUE(fdn.load(c));
    std::vector<double> out(static_cast<std::size_t>(2.0 * fs));
    // A single impulse into pair 0 (mid 1, side 0.5); only the left output is analysed over 2 s.
    float pairs[8] = {1.0f, 0.5f, 0, 0, 0, 0, 0, 0};
    for (double& v : out) {
        float l, r;
        fdn.step(pairs, 1, l, r);
        pairs[0] = pairs[1] = 0.0f;
        v = l;
    }
    struct Band { double fc, tolerance; };
    // Relative tolerances of the network design's own band check.
    for (Band const band : {Band{250.0, 0.1}, Band{1000.0, 0.05}, Band{2000.0, 0.05}, Band{4000.0, 0.1}}) {
        double const measured = decayTime(octaveBand(out, band.fc, fs), fs);
        double const designed = designedT60(band.fc);
        EXPECT_NEAR(measured / designed, 1.0, band.tolerance)
            << band.fc << " Hz: measured " << measured << " s, designed " << designed << " s";
    }
}

TEST(Fdn16, RefusesRecordsItCannotHold) {
    // The delays reach 201 at most, so they fit the capacity of 250 used below.
    Fdn16Coefs const good = conventionalCoefs(spreadDelays(50, 10));
    struct Case { char const* name; Fdn16Coefs coefs; };
    std::vector<Case> cases;
    auto add = [&](char const* name, auto change) {
        Fdn16Coefs c = good;
        change(c);
        cases.push_back({name, c});
    };
    add("delay 0", [](Fdn16Coefs& c) { c.delay[3] = 0; });
    add("delay above capacity", [](Fdn16Coefs& c) { c.delay[15] = 251; });
    add("negative stages", [](Fdn16Coefs& c) { c.stages = -1; });
    add("five stages", [](Fdn16Coefs& c) { c.stages = 5; });
    add("mid line 16", [](Fdn16Coefs& c) { c.injectMid[2] = 16; });
    add("side line -1", [](Fdn16Coefs& c) { c.injectSide[0] = -1; });
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        Fdn16 fdn;
        fdn.prepare(250);
        ASSERT_TRUE(fdn.load(good));
        // Both load paths must refuse the record and leave the previously loaded delays and
        // attenuation in place.
        EXPECT_FALSE(fdn.load(k.coefs));
        EXPECT_FALSE(fdn.loadOnZeroArena(k.coefs));
        EXPECT_EQ(fdn.delay(3), good.delay[3]);
        EXPECT_EQ(fdn.delay(15), good.delay[15]);
        EXPECT_TRUE(fdn.sameAttenuation(good));
    }
    Fdn16 fdn;
    fdn.prepare(250);
    Fdn16Coefs edge = good;
    // A delay exactly equal to the capacity is accepted, so the bound is inclusive.
    edge.delay[15] = 250;
    EXPECT_TRUE(fdn.load(edge));
}

TEST(Fdn16, SetAttenuationLandsOnTimeAndGuardsTheDelays) {
    Fdn16Coefs const a = conventionalCoefs(spreadDelays(50, 10));
    Fdn16Coefs b = a;
    b.gain.fill(0.5f);
    b.stages = 2;
    b.secDirect[1].fill(0.9f);
    Fdn16 fdn;
    fdn.prepare(300);
    ASSERT_TRUE(fdn.load(a));

    Fdn16Coefs moved = b;
    moved.delay[4] += 1;
    // Changed delays without the any-delays flag are refused, and the old attenuation stays.
    EXPECT_FALSE(fdn.setAttenuation(moved, false, 1));
    EXPECT_TRUE(fdn.sameAttenuation(a));

    ASSERT_TRUE(fdn.setAttenuation(b, false, 1));
    EXPECT_TRUE(fdn.sameAttenuation(b));   // the newest attenuation is the ramp's target
    // A one-sample ramp lands on the next step.
    EXPECT_EQ(fdn.rampSamplesLeft(), 1);
    float l, r;
    fdn.step(nullptr, 0, l, r);
    EXPECT_EQ(fdn.rampSamplesLeft(), 0);
    EXPECT_EQ(fdn.stagesInUse(), 2);
    EXPECT_TRUE(fdn.sameAttenuation(b));

    // Any delays: the network keeps its own delays and takes the attenuation.
    ASSERT_TRUE(fdn.setAttenuation(moved, true, 0));
    EXPECT_EQ(fdn.delay(4), a.delay[4]);
    EXPECT_TRUE(fdn.sameAttenuation(moved));

    Fdn16Coefs nan = a;
    nan.gain[0] = std::nanf("");
    // A NaN gain is accepted, but the network does not report it as the same attenuation
    // afterwards.
    ASSERT_TRUE(fdn.setAttenuation(nan, false, 0));
    EXPECT_FALSE(fdn.sameAttenuation(nan));
}

TEST(Fdn16, LevelMonitorCountsQuietSamples) {
    Fdn16Coefs const c = conventionalCoefs(spreadDelays(50, 10));
    Fdn16 fdn;
    fdn.prepare(300);
    ASSERT_TRUE(fdn.load(c));
    fdn.monitorEnabled = true;
    fdn.monitorThreshold = 0.1f;
    float l, r;
    // Silent lines below the threshold count every sample as quiet.
    for (int t = 0; t < 10; ++t) fdn.step(nullptr, 0, l, r);
    EXPECT_EQ(fdn.quietCount, 10u);
    float pairs[2] = {1.0f, 0.0f};
    // The shortest delay is 50, so the impulse's 0.25 contributions stay out of the read heads for
    // the next 49 steps.
    fdn.step(pairs, 1, l, r);   // written now, heard c.delay[k] samples later
    std::uint64_t maxQuiet = 0;
    bool reset = false;
    for (int t = 0; t < 60; ++t) {
        fdn.step(nullptr, 0, l, r);
        maxQuiet = std::max(maxQuiet, fdn.quietCount);
        reset = reset || fdn.quietCount == 0;
    }
    EXPECT_TRUE(reset);   // a line at 0.25 >= threshold
    // The count runs past 60 before an arrival resets it.
    EXPECT_GE(maxQuiet, 11u + 49u);
}

TEST(Fdn16, ClearSilencesAndFlushZeroesTinyStates) {
    Fdn16Coefs c = conventionalCoefs(spreadDelays(50, 10));
    c.stages = 1;
    for (int k = 0; k < kLines; ++k) {
        c.secDirect[0][k] = 0.5f;
        c.secOut[0][k] = 0.5f;
        c.secIn[0][k] = 0.5f;
        c.secFeed[0][k] = 0.5f;
    }
    Fdn16 fdn;
    fdn.prepare(300);
    ASSERT_TRUE(fdn.load(c));
    // A constant 1e-30 input through half-weight sections drives some states below 1e-30 without
    // reaching zero.
    float pairs[2] = {1e-30f, 0.0f};
    float l, r;
    for (int t = 0; t < 400; ++t) fdn.step(pairs, 1, l, r);
    bool tiny = false;
    for (int k = 0; k < kLines; ++k) tiny = tiny || (fdn.sectionState(0, k) != 0.0f && std::fabs(fdn.sectionState(0, k)) < 1e-30f);
    ASSERT_TRUE(tiny);
    fdn.flushTinyStates();
    for (int k = 0; k < kLines; ++k) {
        float const q = fdn.sectionState(0, k);
        // After flushing, each state is either zero or at least 1e-30.
        EXPECT_TRUE(q == 0.0f || std::fabs(q) >= 1e-30f) << "line " << k << ": " << q;
    }

    pairs[0] = 1.0f;
    for (int t = 0; t < 100; ++t) fdn.step(pairs, 1, l, r);
    fdn.clear();
    EXPECT_EQ(fdn.storageEnergy(), 0.0);
    // 500 silent steps exceed the longest delay of 201 several times over, so any leftover in a
    // line or section would show up at the output.
    for (int t = 0; t < 500; ++t) {
        fdn.step(nullptr, 0, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

} // namespace
