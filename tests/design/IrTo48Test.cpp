#include "qv/design/cp/IrTo48.h"
#include "qv/design/ReferenceKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>

namespace qv::rvb::room::design::cp {
namespace {

double refI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int j = 2; j <= 118; j += 2) {
        term = (x / j) * (x / j) * term;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

// The conversions written out plainly: every tap, every output, x outside the input as zeros.
std::vector<double> plainDecimate4(const std::vector<double>& x, int offset) {
    std::vector<double> h(511);
    double hs = 0.0;
    for (int i = 0; i < 511; ++i) {
        const int e = i - 255;
        const double s = e == 0 ? 0.21875 : std::sin(0.6872233929727672 * e) / (M_PI * e);
        const double w = refI0(10.0 * std::sqrt(std::max(0.0, 1.0 - (e / 255.0) * (e / 255.0)))) / refI0(10.0);
        h[static_cast<std::size_t>(i)] = s * w;
    }
    for (double v : h) hs += v;
    for (double& v : h) v /= hs;
    const long N = static_cast<long>(x.size()), c = N + offset;
    std::vector<double> y(static_cast<std::size_t>(c <= 0 ? 0 : (c + 3) / 4));
    for (long i = 0; i < static_cast<long>(y.size()); ++i)
        for (long m = 0; m < 511; ++m) {
            const long k = 4 * i - offset + 255 - m;
            y[static_cast<std::size_t>(i)] += h[static_cast<std::size_t>(m)] * (k >= 0 && k < N ? x[static_cast<std::size_t>(k)] : 0.0);
        }
    return y;
}

std::vector<double> plainResample(const std::vector<double>& x, double fs, int offset) {
    const long r = std::lround(fs), G = std::gcd(r, 48000L), L = 48000 / G, M = r / G;
    const double B = 255.0 * fs / 192000.0;
    const long o = static_cast<long>(std::ceil(B)), N = static_cast<long>(x.size());
    const long n = ((N + offset) * L + M - 1) / M;
    std::vector<double> y(static_cast<std::size_t>(n));
    std::vector<std::vector<double>> phases(static_cast<std::size_t>(L));   // filled on first use
    for (long j = 0; j < n; ++j) {
        const long p = (j * M) % L, b = (j * M) / L;
        std::vector<double>& ph = phases[static_cast<std::size_t>(p)];
        if (ph.empty()) {
            ph.resize(static_cast<std::size_t>(2 * o + 3));
            double sum = 0.0;
            for (long k = -o - 1; k <= o + 1; ++k) {
                const double u = static_cast<double>(k) - static_cast<double>(p) / static_cast<double>(L);
                double tap = 0.0;
                if (!(std::abs(u / B) > 1.0)) {
                    const double s = u == 0.0 ? 2.0 * 21000.0 / fs : std::sin(2.0 * M_PI * (21000.0 / fs) * u) / (M_PI * u);
                    tap = s * refI0(10.0 * std::sqrt(std::max(0.0, 1.0 - (u / B) * (u / B)))) / refI0(10.0);
                }
                ph[static_cast<std::size_t>(k + o + 1)] = tap;
                sum += tap;
            }
            for (double& v : ph) v /= sum;
        }
        double acc = 0.0;
        for (long m = 0; m < 2 * o + 3; ++m) {
            const long k = b - o - 1 - offset + m;
            acc += ph[static_cast<std::size_t>(m)] * (k >= 0 && k < N ? x[static_cast<std::size_t>(k)] : 0.0);
        }
        y[static_cast<std::size_t>(j)] = acc;
    }
    return y;
}

std::vector<double> sine(double f, double fs, std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(2.0 * M_PI * f * static_cast<double>(i) / fs);
    return x;
}

TEST(IrTo48, At48kHzACopy) {
    const std::vector<double> x = {1.0, -2.0, 3.5, 0.25};
    EXPECT_EQ(irTo48(x, 48000.0, 7), x);
    EXPECT_EQ(irTo48(x, 47999.6, 0), x);   // the rate rounds to 48000: unscaled, offset ignored
    EXPECT_TRUE(irTo48({}, 48000.0, 0).empty());
}

TEST(IrTo48, DecimatorImpulseAndLength) {
    std::vector<double> x(40, 0.0);
    x[0] = 1.0;
    const std::vector<double> y = decimate4(x, 0);
    ASSERT_EQ(y.size(), 10u);
    EXPECT_NEAR(y[0], 0.21875021, 1e-8);   // the filter's middle tap
    EXPECT_NEAR(irTo48(x, 192000.0, 0)[0], 4.0 * y[0], 1e-15);
    EXPECT_EQ(decimate4(x, 1).size(), 11u);
    EXPECT_NEAR(decimate4(x, 4)[1], y[0], 1e-15);   // the offset delays the input
    EXPECT_TRUE(decimate4(x, -40).empty());
}

TEST(IrTo48, OutputLengths) {
    struct Case {
        double fs;
        std::size_t n;
        std::size_t want;
    };
    const Case cases[] = {
        {96000.0, 1001, 501}, {44100.0, 1000, 1089}, {32000.0, 1001, 1502}, {47999.0, 1000, 1001},
        {44101.0, 441, 480},  {192000.0, 1001, 251}, {88200.0, 0, 0},       {44100.0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(irTo48(std::vector<double>(c.n, 0.0), c.fs, 0).size(), c.want) << c.fs;
    EXPECT_EQ(resampleTo48(std::vector<double>(147, 0.0), 44100.0, 147).size(), 320u);   // offset counts as input
}

// A constant passes at unit gain and a band-limited sine comes out at the right times (including
// the offset); what lies above 21 kHz is removed. The fs / 48000 scaling is undone first.
TEST(IrTo48, PassesBandAndTimingRemovesAlias) {
    for (const double fs : {44100.0, 44101.0, 47999.0, 32000.0, 96000.0, 192000.0}) {
        const std::size_t n = static_cast<std::size_t>(fs * 0.05);
        const double toUnit = 48000.0 / fs;
        const std::vector<double> dc = irTo48(std::vector<double>(n, 1.0), fs, 0);
        for (std::size_t j = 500; j + 500 < dc.size(); j += 37) ASSERT_NEAR(dc[j] * toUnit, 1.0, 1e-12) << fs << " " << j;

        for (const std::int32_t offset : {0, 3}) {
            const double f = 5000.0;
            const std::vector<double> y = irTo48(sine(f, fs, n), fs, offset);
            double worst = 0.0;
            for (std::size_t j = 500; j + 500 < y.size(); ++j) {
                const double tIn = static_cast<double>(j) * fs / 48000.0 - offset;   // input samples
                worst = std::max(worst, std::abs(y[j] * toUnit - std::sin(2.0 * M_PI * f * tIn / fs)));
            }
            EXPECT_LT(worst, 1e-5) << fs << " offset " << offset;
        }
        if (fs > 60000.0) {
            const std::vector<double> y = irTo48(sine(30000.0, fs, n), fs, 0);
            double peak = 0.0;
            for (std::size_t j = 500; j + 500 < y.size(); ++j) peak = std::max(peak, std::abs(y[j] * toUnit));
            EXPECT_LT(peak, 1e-4) << fs;
        }
    }
}

std::vector<double> noise(std::size_t n, std::uint32_t a) {
    std::vector<double> x(n);
    for (double& v : x) {
        a = a * 1664525u + 1013904223u;
        v = static_cast<double>(a) / 4294967296.0 - 0.5;
    }
    return x;
}

// Cached, reordered tables and the interleaved sums change nothing, bit for bit. Rates with a
// large phase table (44101 Hz, 47999 Hz) keep their taps in float; the reference kernels keep
// doubles for every rate.
TEST(IrTo48, EqualsPlainConversionBitForBit) {
    const std::vector<double> x = noise(700, 7);
    for (const int offset : {0, 5}) {
        EXPECT_EQ(decimate4(x, offset), plainDecimate4(x, offset)) << offset;
        for (const double fs : {44100.0, 32000.0, 96000.0, 144000.0, 88200.0, 48000.0})
            EXPECT_EQ(resampleTo48(x, fs, offset), plainResample(x, fs, offset)) << fs << " " << offset;
        const ReferenceKernels plain;
        for (const double fs : {44100.0, 44101.0, 32000.0, 96000.0, 144000.0, 88200.0, 48000.0, 47999.0})
            EXPECT_EQ(resampleTo48(x, fs, offset), plainResample(x, fs, offset)) << fs << " " << offset;
    }
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Long inputs run in vector lanes: each phase row's outputs at rates with few phases, neighbouring
// outputs of the one filter at 96, 144 and 192 kHz. The same bits as the plain loops, also for
// the last outputs of a row (partial vectors), inputs shorter than the filter and offsets that
// shift the first full output.
TEST(IrTo48, VectorPathsEqualPlainLoops) {
    for (const std::size_t len : {std::size_t{50}, std::size_t{700}, std::size_t{6001}, std::size_t{29999}}) {
        const std::vector<double> x = noise(len, static_cast<std::uint32_t>(len));
        for (const int offset : {0, 3, 160}) {
            for (const double fs : {44100.0, 88200.0, 22050.0, 32000.0, 64000.0, 176400.0, 37800.0, 11025.0, 96000.0, 144000.0})
                EXPECT_TRUE(sameBits(resampleTo48(x, fs, offset), plainResample(x, fs, offset))) << fs << " " << len << " " << offset;
            EXPECT_TRUE(sameBits(decimate4(x, offset), plainDecimate4(x, offset))) << len << " " << offset;
        }
    }
}

// Float taps: each output within 2^-24 S max|x| (1 + S) of the double result, S = sum |h|
// (the taps' rounding, then the row sum scaled back to one), checked over enough outputs to pass
// through every phase at least once.
TEST(IrTo48, FloatPhaseTableAgreesWithDoubles) {
    const std::vector<double> x = noise(50000, 11);
    for (const double fs : {44101.0, 47999.0, 44099.0})
        for (const int offset : {0, 3}) {
            const std::vector<double> fast = resampleTo48(x, fs, offset);
            std::vector<double> plain;
            {
                const ReferenceKernels ref;
                plain = resampleTo48(x, fs, offset);
            }
            ASSERT_EQ(fast.size(), plain.size());
            double maxErr = 0.0;
            bool differs = false;
            for (std::size_t j = 0; j < fast.size(); ++j) {
                maxErr = std::max(maxErr, std::abs(fast[j] - plain[j]));
                differs = differs || fast[j] != plain[j];
            }
            // |x| <= 0.5, S < 2 for these filters
            EXPECT_LT(maxErr, 0.5 * 2.0 * 3.0 * 0x1p-24) << fs << " " << offset;
            EXPECT_TRUE(differs) << fs;   // the float table is really in use
        }
}

TEST(IrTo48, ConcurrentCallersAgree) {
    // Several threads ask for a rate whose phase table does not exist yet; all must see the same
    // complete table.
    const std::vector<double> x = sine(1234.5, 44099.0, 3000);
    std::vector<std::vector<double>> out(4);
    std::vector<std::thread> threads;
    for (auto& o : out) threads.emplace_back([&x, &o] { o = resampleTo48(x, 44099.0, 0); });
    for (auto& t : threads) t.join();
    for (const auto& o : out) EXPECT_EQ(o, out[0]);
    EXPECT_EQ(resampleTo48(x, 44099.0, 0), out[0]);
}

TEST(IrTo48, RefusesNonPositiveRate) {
    EXPECT_THROW(resampleTo48({1.0}, 0.0, 0), std::invalid_argument);
    EXPECT_THROW(resampleTo48({1.0}, -44100.0, 0), std::invalid_argument);
}

} // namespace
} // namespace qv::rvb::room::design::cp
