#include "LateTestDesigns.h"

#include "cp/FdnBatch.h"
#include "qv/design/Fdn16OutputRows.h"
#include "qv/design/cp/FdnC.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

using testing::losslessDesign;

// Sixteen primes below 2 x 101: for the first 202 steps only the direct arrivals reach the outputs.
const std::vector<std::int32_t> kPrimes = {101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179};

double H(int r, int k) { return (std::popcount(static_cast<unsigned>(r & k)) & 1) ? -1.0 : 1.0; }

template <typename F>
void expectMessage(F&& f, const char* msg) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << msg;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), msg);
    }
}

TEST(FdnC, RowSignsFromSeed) {
    const std::array<float, 16> s19 = rowSigns(20261019u);
    for (int i : {0, 1, 2, 3, 4, 5, 7, 9, 11, 13}) EXPECT_EQ(s19[static_cast<std::size_t>(i)], 1.0f) << i;
    for (int i : {6, 8, 10, 12, 14, 15}) EXPECT_EQ(s19[static_cast<std::size_t>(i)], -1.0f) << i;
    const std::array<float, 16> want17 = {-1, -1, -1, 1, -1, 1, -1, -1, -1, -1, -1, 1, -1, 1, 1, -1};
    EXPECT_EQ(rowSigns(20261017u), want17);

    FdnC net;
    net.init(losslessDesign(kPrimes, 48000.0, 20261017u), true);
    EXPECT_EQ(net.sign, want17);
    EXPECT_EQ(net.outL, kFdn16OutLeft);
    EXPECT_EQ(net.outR, kFdn16OutRight);
}

// What an output takes from the lines comes back through the mixing matrix spread evenly over
// all 16 of them (1/16 of its energy each), so that no line is fed one output whole and the tail
// does not ring at that line's period. The two outputs are orthogonal and carry equal energy.
TEST(FdnC, EachOutputComesBackSpreadOverEveryLine) {
    for (const std::array<float, 16>* out : {&kFdn16OutLeft, &kFdn16OutRight}) {
        double energy = 0.0;
        for (int k = 0; k < 16; ++k) energy += static_cast<double>((*out)[k]) * (*out)[k];
        EXPECT_DOUBLE_EQ(energy, 1.0);
        for (int i = 0; i < 16; ++i) {
            double image = 0.0;
            for (int k = 0; k < 16; ++k) image += 0.25 * H(i, k) * (*out)[k];
            EXPECT_DOUBLE_EQ(image * image, energy / 16.0) << (out == &kFdn16OutLeft ? "left" : "right") << ", row " << i;
        }
    }
    double cross = 0.0;
    for (int k = 0; k < 16; ++k) cross += static_cast<double>(kFdn16OutLeft[k]) * kFdn16OutRight[k];
    EXPECT_EQ(cross, 0.0);
}

// The radix-4 butterflies, permutation and signs against a plain matrix network in double
// precision: an impulse into each row, then a few thousand steps of recirculation.
TEST(FdnC, MatchesMatrixNetwork) {
    const DesignC d = losslessDesign(kPrimes, 48000.0, 20261017u);
    const std::array<float, 16> sign = rowSigns(d.seed);
    for (const std::int32_t row : {0, 3, 6, 13, 15}) {
        FdnC net;
        net.init(d, true);
        std::vector<std::vector<double>> lines(16);
        for (std::size_t k = 0; k < 16; ++k) lines[k].assign(static_cast<std::size_t>(kPrimes[k]), 0.0);
        std::array<std::size_t, 16> pos{};
        double worst = 0.0;
        for (int t = 0; t < 4000; ++t) {
            const double x = t == 0 ? 1.0 : 0.0;
            double y[16], l = 0.0, r = 0.0;
            for (std::size_t k = 0; k < 16; ++k) {
                y[k] = lines[k][pos[k]];
                l += net.outL[k] * y[k];
                r += net.outR[k] * y[k];
            }
            for (int i = 0; i < 16; ++i) {
                double f = 0.0;
                for (int k = 0; k < 16; ++k) f += H(i, k) * y[k];
                const auto p = static_cast<std::size_t>((5 * i) % 16);
                lines[p][pos[p]] = 0.25 * sign[static_cast<std::size_t>(i)] * f + 0.25 * H(row, static_cast<int>(p)) * x;
            }
            for (std::size_t k = 0; k < 16; ++k) pos[k] = (pos[k] + 1) % lines[k].size();
            float fl = 0.0f, fr = 0.0f;
            net.stepRow(row, static_cast<float>(x), fl, fr);
            worst = std::max({worst, std::abs(fl - l), std::abs(fr - r)});
            if (t < 202) {   // direct arrivals only: exact
                double want = 0.0;
                for (std::size_t k = 0; k < 16; ++k)
                    if (kPrimes[k] == t) want = 0.25 * H(row, static_cast<int>(k)) * net.outL[k];
                ASSERT_EQ(fl, static_cast<float>(want)) << row << " " << t;
            }
        }
        EXPECT_LT(worst, 1e-5) << row;
    }
}

// A unitary feedback keeps the injected energy (16 x 0.25^2 = 1) in the lines for good.
TEST(FdnC, LosslessNetworkKeepsItsEnergy) {
    const DesignC d = testing::roomDesign(48000.0, {6.0, 7.0, 3.0}, 0.8);
    for (const std::int32_t row : {3, 14}) {
        FdnC net;
        net.init(d, true);
        float l = 0.0f, r = 0.0f;
        for (int t = 1; t <= 40000; ++t) {
            net.stepRow(row, t == 1 ? 1.0f : 0.0f, l, r);
            if (t % 10000 == 0) {
                double e = 0.0;
                for (const auto& line : net.line)
                    for (float v : line) e += static_cast<double>(v) * v;
                EXPECT_NEAR(e, 1.0, 1e-4) << row << " " << t;
            }
        }
    }
}

// The unit-response measurement runs rows side by side; each must equal FdnC's run bit for bit,
// in batches of eight and in a partial batch.
TEST(FdnC, SideBySideRowsEqualSingleRuns) {
    const DesignC d = testing::roomDesign(44100.0, {6.0, 7.0, 3.0}, 0.8);
    // Eleven rows run eight and three side by side where the processor allows eight; three rows
    // run four side by side everywhere.
    const std::size_t n = 3000;
    for (const std::vector<std::int32_t>& rows : {std::vector<std::int32_t>{3, 6, 7, 9, 11, 12, 13, 14, 0, 15, 3},
                                                   std::vector<std::int32_t>{14, 0, 7}}) {
        const auto batch = simulateRows(d, rows, n);
        ASSERT_EQ(batch.size(), rows.size());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            FdnC net;
            net.init(d, true);
            for (std::size_t t = 0; t < n; ++t) {
                float l = 0.0f, r = 0.0f;
                net.stepRow(rows[j], t == 0 ? 1.0f : 0.0f, l, r);
                ASSERT_EQ(batch[j][0][t], l) << rows[j] << " " << t;
                ASSERT_EQ(batch[j][1][t], r) << rows[j] << " " << t;
            }
        }
    }
    const std::vector<std::int32_t> rows = {3, 6};
    DesignC bad = d;
    bad.injection = {0.5};
    expectMessage([&] { simulateRows(bad, rows, 10); }, "FdnC: only the head injection is supported");
}

TEST(FdnC, Refusals) {
    DesignC d = losslessDesign(kPrimes, 48000.0);
    d.delays.pop_back();
    expectMessage([&] { FdnC().init(d, true); }, "FdnC: N must be 16");
    d.delays.clear();
    expectMessage([&] { FdnC().init(d, true); }, "FdnC: N must be 16");
    for (const std::vector<double>& inj : {std::vector<double>{}, std::vector<double>{0.5}, std::vector<double>{1.0, 0.0}}) {
        DesignC e = losslessDesign(kPrimes, 48000.0);
        e.injection = inj;
        expectMessage([&] { FdnC().init(e, true); }, "FdnC: only the head injection is supported");
    }
}

} // namespace
} // namespace qv::rvb::room::design::cp
