#include "qv/engine/SplitTree.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using qv::rvb::SplitTree;
using qv::rvb::WaveKernel;

// Runs an impulse through the tree in 128-sample blocks; returns each band's response.
std::vector<std::vector<double>> bandResponses(SplitTree& tree, int length) {
    std::vector<std::vector<double>> bands(tree.bandCount(), std::vector<double>(length));
    std::vector<float> in(128, 0.0f);
    for (int start = 0; start < length; start += 128) {
        std::fill(in.begin(), in.end(), 0.0f);
        if (start == 0) in[0] = 1.0f;
        int const n = std::min(128, length - start);
        tree.run(in.data(), n, true);
        for (int b = 0; b < tree.bandCount(); ++b) {
            for (int i = 0; i < n; ++i) bands[b][start + i] = tree.band(b)[i];
        }
    }
    return bands;
}

double magnitudeDb(std::vector<double> const& h, double f, double fs) {
    std::complex<double> sum = 0.0;
    double const w = 2.0 * std::numbers::pi * f / fs;
    for (std::size_t i = 0; i < h.size(); ++i) sum += h[i] * std::polar(1.0, -w * static_cast<double>(i));
    return 20.0 * std::log10(std::abs(sum));
}

struct FlatCase {
    char const* name;
    std::vector<double> edges;
    int order;
    double fs;
    double toleranceDb;
};

class SplitTreeSum : public testing::TestWithParam<FlatCase> {};

TEST_P(SplitTreeSum, BandsSumToAFlatMagnitude) {
    FlatCase const& c = GetParam();
    SplitTree tree;
    ASSERT_TRUE(tree.init(c.edges.data(), static_cast<int>(c.edges.size()), c.order, c.fs));
    auto const bands = bandResponses(tree, 1 << 15);
    std::vector<double> sum(bands[0].size(), 0.0);
    for (auto const& band : bands) {
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += band[i];
    }
    for (double f = 31.25; f < 0.45 * c.fs; f *= 1.25) {
        EXPECT_NEAR(magnitudeDb(sum, f, c.fs), 0.0, c.toleranceDb) << f << " Hz";
    }
    // At a lone crossover both neighbours sit at -6 dB (Linkwitz-Riley).
    if (c.edges.size() == 1) {
        EXPECT_NEAR(magnitudeDb(bands[0], c.edges[0], c.fs), -6.0206, 0.01);
        EXPECT_NEAR(magnitudeDb(bands[1], c.edges[0], c.fs), -6.0206, 0.01);
    }
}

// Float coefficients limit the flatness near DC for low crossovers (an 88 Hz crossover at
// 96 kHz leaves about 0.02 dB at 31 Hz); these bounds are far below audibility and far above
// what a wrong section or a missing all-pass leaves (dB-sized dips).
INSTANTIATE_TEST_SUITE_P(
    Configurations, SplitTreeSum,
    testing::Values(FlatCase{"one_lr4_48k", {1000.0}, 4, 48000.0, 0.01},
                    FlatCase{"one_lr8_48k", {1000.0}, 8, 48000.0, 0.01},
                    FlatCase{"bridge_lr4_44k", {400.0, 3000.0}, 4, 44100.0, 0.01},
                    FlatCase{"six_lr4_96k", {88.4, 250.0, 700.0, 1414.0, 3000.0, 8000.0}, 4, 96000.0, 0.03},
                    FlatCase{"six_lr8_48k", {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0}, 8, 48000.0, 0.01}),
    [](testing::TestParamInfo<FlatCase> const& row) { return std::string(row.param.name); });

TEST(SplitTree, DefaultTreePassesItsInputAsBandZero) {
    SplitTree tree;
    EXPECT_EQ(tree.bandCount(), 1);
    std::vector<float> in(128);
    for (int i = 0; i < 128; ++i) in[i] = std::sin(0.1f * static_cast<float>(i)) + 1e-3f * static_cast<float>(i);
    tree.run(in.data(), 128, true);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(tree.band(0)[i], in[i]) << i;
}

TEST(SplitTree, InitRefusesWhatItCannotBuild) {
    double const edges[7] = {100, 200, 400, 800, 1600, 3200, 6400};
    SplitTree tree;
    ASSERT_TRUE(tree.init(edges, 2, 4, 48000.0));
    EXPECT_FALSE(tree.init(edges, 7, 4, 48000.0));
    EXPECT_FALSE(tree.init(edges, -1, 4, 48000.0));
    EXPECT_FALSE(tree.init(edges, 3, 6, 48000.0));
    EXPECT_EQ(tree.crossoverCount(), 2);
    EXPECT_TRUE(tree.init(edges, 6, 8, 48000.0));
    EXPECT_EQ(tree.bandCount(), 7);
    EXPECT_TRUE(tree.init(edges, 0, 4, 48000.0));
    EXPECT_EQ(tree.bandCount(), 1);
}

// The paired run, in each form this processor runs (crossover and all-pass chains as wavefronts;
// the eight-wide form one wavefront over both whole trees), gives the bits of two single runs
// (section after section) for every tree shape, at random crossovers, across blocks of odd
// lengths.
TEST(SplitTree, PairedRunGivesTheSingleRunsBitsForEveryShape) {
    // Shorter and longer than each shape's wave is deep (up to 23 steps), and exactly as deep.
    int const lengths[] = {1, 3, 31, 128, 2, 127, 64, 11, 23, 5, 7};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<double> octave(0.0, 1.0);
    for (WaveKernel const kernel : {WaveKernel::four, WaveKernel::eight}) {
        if (!runs(kernel)) continue;
        for (int count = 0; count <= SplitTree::kMaxEdges; ++count) {
            for (int order : {4, 8}) {
                SCOPED_TRACE(testing::Message() << (kernel == WaveKernel::eight ? "eight" : "four") << ", " << count
                                                << " crossovers, order " << order);
                double edges[SplitTree::kMaxEdges];
                double edge = 60.0;
                for (double& e : edges) {
                    edge *= std::pow(2.0, 0.4 + 0.8 * octave(rng));
                    e = edge;
                }
                SplitTree a, b, singleA, singleB;
                for (SplitTree* t : {&a, &b, &singleA, &singleB}) ASSERT_TRUE(t->init(edges, count, order, 48000.0));
                std::vector<float> inA(128), inB(128);
                for (int block = 0; block < 2 * static_cast<int>(std::size(lengths)); ++block) {
                    int const n = lengths[static_cast<std::size_t>(block) % std::size(lengths)];
                    for (int i = 0; i < n; ++i) {
                        inA[static_cast<std::size_t>(i)] = u(rng);
                        inB[static_cast<std::size_t>(i)] = u(rng);
                    }
                    runSplit2(a, b, inA.data(), inB.data(), n, block % 3 == 0, kernel);
                    singleA.run(inA.data(), n, block % 3 == 0);
                    singleB.run(inB.data(), n, block % 3 == 0);
                    for (int k = 0; k < a.bandCount(); ++k) {
                        for (int i = 0; i < n; ++i) {
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(a.band(k)[i]), std::bit_cast<std::uint32_t>(singleA.band(k)[i]))
                                << "block " << block << " band " << k;
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(b.band(k)[i]), std::bit_cast<std::uint32_t>(singleB.band(k)[i]))
                                << "block " << block << " band " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST(SplitTree, PairedRunEqualsTwoSingleRunsAndClearRestarts) {
    double const edges[3] = {300.0, 1200.0, 5000.0};
    SplitTree a, b, singleA, singleB;
    for (SplitTree* t : {&a, &b, &singleA, &singleB}) ASSERT_TRUE(t->init(edges, 3, 8, 48000.0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> inA(128), inB(128), first;
    for (int block = 0; block < 20; ++block) {
        int const n = 1 + block * 6;
        for (int i = 0; i < n; ++i) {
            inA[i] = u(rng);
            inB[i] = u(rng);
        }
        runSplit2(a, b, inA.data(), inB.data(), n, block % 2 == 0);
        singleA.run(inA.data(), n, block % 2 == 0);
        singleB.run(inB.data(), n, block % 2 == 0);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(a.band(k)[i], singleA.band(k)[i]) << "block " << block << " band " << k;
                ASSERT_EQ(b.band(k)[i], singleB.band(k)[i]) << "block " << block << " band " << k;
            }
        }
        if (block == 0) first.assign(a.band(1), a.band(1) + n);
    }
    a.clear();
    std::mt19937 again(3);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    for (int i = 0; i < 1; ++i) {
        inA[i] = v(again);
        inB[i] = v(again);
    }
    a.run(inA.data(), 1, false);
    EXPECT_EQ(a.band(1)[0], first[0]);
}

// The paired run keeps the bits of single runs when trees get new crossovers between spans, when
// a tree is paired with another partner, when one tree of a pair is cleared and when the pair
// runs a span in the other form (the eight-wide form keeps each pair's coefficients and states in
// vectors between spans), and its flush of tiny states matches theirs (inputs at 1e-33 and
// silence, empty spans).
TEST(SplitTree, PairedRunFollowsNewCrossoversNewPartnersAndFlushes) {
    double const first[5] = {150.0, 420.0, 1100.0, 2900.0, 7000.0};
    double const second[5] = {90.0, 640.0, 1500.0, 3300.0, 9000.0};
    struct Step {
        int a, b;               // the pair: indices of trees 0..2
        double const* edges;    // when set, every tree gets these crossovers first
        int count, order;
        float scale;            // of the input; tiny ones leave states for the flush
        int cleared = -1;       // a tree cleared first
        bool otherForm = false; // the pair runs in the four-wide form
    };
    Step const steps[] = {
        {0, 1, first, 5, 4, 1.0f},   {0, 1, nullptr, 5, 4, 1.0f}, {0, 1, second, 5, 4, 1.0f},
        {0, 2, nullptr, 5, 4, 1.0f}, {0, 2, nullptr, 5, 4, 1.0f, 2}, {0, 2, nullptr, 5, 4, 1.0f, -1, true},
        {0, 2, nullptr, 5, 4, 1.0f}, {2, 0, nullptr, 5, 4, 1.0f}, {1, 0, first, 3, 8, 1.0f},
        {0, 1, nullptr, 3, 8, 1e-33f}, {0, 1, nullptr, 3, 8, 0.0f}, {2, 1, nullptr, 3, 8, 1e-33f},
    };
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (WaveKernel const kernel : {WaveKernel::four, WaveKernel::eight}) {
        if (!runs(kernel)) continue;
        SCOPED_TRACE(kernel == WaveKernel::eight ? "eight" : "four");
        SplitTree paired[3], single[3];
        for (std::size_t k = 0; k < std::size(steps); ++k) {
            Step const& st = steps[k];
            if (st.edges != nullptr) {
                for (int t = 0; t < 3; ++t) {
                    ASSERT_TRUE(paired[t].init(st.edges, st.count, st.order, 48000.0));
                    ASSERT_TRUE(single[t].init(st.edges, st.count, st.order, 48000.0));
                }
            }
            if (st.cleared >= 0) {
                paired[st.cleared].clear();
                single[st.cleared].clear();
            }
            for (int const n : {128, 37, 0, 11, 128}) {
                std::vector<float> inA(128), inB(128);
                for (int i = 0; i < n; ++i) {
                    inA[static_cast<std::size_t>(i)] = st.scale * u(rng);
                    inB[static_cast<std::size_t>(i)] = st.scale * u(rng);
                }
                runSplit2(paired[st.a], paired[st.b], inA.data(), inB.data(), n, true,
                          st.otherForm ? WaveKernel::four : kernel);
                single[st.a].run(inA.data(), n, true);
                single[st.b].run(inB.data(), n, true);
                for (int t : {st.a, st.b}) {
                    for (int band = 0; band < paired[t].bandCount(); ++band) {
                        for (int i = 0; i < n; ++i) {
                            ASSERT_EQ(std::bit_cast<std::uint32_t>(paired[t].band(band)[i]),
                                      std::bit_cast<std::uint32_t>(single[t].band(band)[i]))
                                << "step " << k << " tree " << t << " band " << band << " sample " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(SplitTree, FlushZeroesTinyStatesSoSilenceStaysExact) {
    double const edges[2] = {500.0, 4000.0};
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush" : "no flush");
        SplitTree tree;
        ASSERT_TRUE(tree.init(edges, 2, 4, 48000.0));
        std::vector<float> in(128, 0.0f);
        in[0] = 1e-33f;
        tree.run(in.data(), 128, false);
        in[0] = 0.0f;
        tree.run(in.data(), 128, flush);
        tree.run(in.data(), 128, false);
        bool silent = true;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 128; ++i) silent = silent && tree.band(k)[i] == 0.0f;
        }
        EXPECT_EQ(silent, flush);
    }
}

} // namespace
