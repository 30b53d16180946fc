#include "qv/design/sb/BandEq.h"
#include "qv/design/sb/EstimatorBands.h"
#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/sb/ModelBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace qv::rvb::room::design::sb {
namespace {

double edge(int k) { return kBandEdge0 * std::pow(2.0, k); }

TEST(ModelBands, PowerComplementaryCrossovers) {
    std::vector<double> fs{1e-3, 10.0, 62.5, 20000.0, 23999.0, 1e6};
    for (int k = 0; k < 8; ++k)
        for (double oct : {-1.0 / 6.0, -0.1, 0.0, 0.05, 1.0 / 6.0, 0.5}) fs.push_back(edge(k) * std::pow(2.0, oct));
    for (double f : fs) {
        double sum = 0.0;
        for (int b = 0; b < kModelBands; ++b) {
            const double w = mband(b, f);
            EXPECT_GE(w, 0.0);
            EXPECT_LE(w, 1.0);
            sum += w * w;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << f;
    }
    // Each band owns its centre; both neighbours share an edge equally.
    for (int b = 0; b < kModelBands; ++b) {
        for (int o = 0; o < kModelBands; ++o) EXPECT_EQ(mband(o, mbandFc(b)), o == b ? 1.0 : 0.0) << b << " " << o;
    }
    EXPECT_NEAR(mband(2, edge(3)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mband(3, edge(3)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mband(7, edge(0)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mband(8, edge(7)), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(edge(7), 11313.70849898476, 1e-9);
    EXPECT_EQ(mband(7, 0.0), 1.0);
    EXPECT_EQ(mband(8, 0.0), 0.0);
    EXPECT_EQ(mband(7, -5.0), 1.0);
    EXPECT_EQ(mband(0, -5.0), 0.0);
    const double centres[] = {125, 250, 500, 1000, 2000, 4000, 8000, 62.5, 16000};
    for (int b = 0; b < kModelBands; ++b) EXPECT_EQ(mbandFc(b), centres[b]);
}

TEST(ModelBands, BridgeGroups) {
    //                    b = -1  0  1  2  3  4  5  6  7  8
    const int three[] = {0, 0, 0, 1, 1, 1, 2, 2, 0, 2};
    const int five[] = {0, 0, 0, 1, 1, 1, 2, 3, 0, 4};
    for (int b = -1; b <= 8; ++b) {
        EXPECT_EQ(bridgeGroupOf(b, 3), three[b + 1]) << b;
        EXPECT_EQ(bridgeGroupOf(b, 5), five[b + 1]) << b;
        EXPECT_EQ(bridgeGroupOf(b, 4), five[b + 1]) << b;
    }
}

TEST(EstimatorBands, CentresWidthsAndWindows) {
    const std::int32_t bins[] = {396, 198, 99, 49, 25, 12, 6, 19};
    for (int j = 0; j < kEstBands; ++j) {
        EXPECT_EQ(windowBins(j), bins[j]) << j;
        EXPECT_EQ(estFc(j), j < 7 ? 125.0 * (1 << j) : 8000.0);
        const double h = j < 7 ? 0.5 : 1.0 / 6.0;
        EXPECT_EQ(estHalfOct(j), h);
        EXPECT_NEAR(estBandwidth(j), estFc(j) * (std::pow(2.0, h) - std::pow(2.0, -h)), 1e-12 * estFc(j));
    }
}

TEST(EstimatorBands, FilterMagnitudes) {
    for (int j = 0; j < 7; ++j) {
        const auto& f = estFilter(j);
        ASSERT_EQ(f.size(), 4u);
        const double fc = estFc(j);
        // The two edges overlap at the centre; the bilinear warp narrows the upper bands a little.
        if (j <= 3) EXPECT_NEAR(a1::mag2(f, fc, 48000.0), 0.887, 0.002) << j;
        else EXPECT_NEAR(a1::mag2(f, fc, 48000.0), 0.91, 0.03) << j;
        EXPECT_LT(a1::mag2(f, fc / 8.0, 48000.0), 1e-6) << j;
        if (fc * 8.0 < 24000.0) {
            EXPECT_LT(a1::mag2(f, fc * 8.0, 48000.0), 1e-6) << j;
        }
    }
    // The narrow 8 kHz band: its edges a third of an octave apart overlap more at the centre,
    // and where the octave band still passes half, it rejects.
    const auto& narrow = estFilter(7);
    EXPECT_LT(a1::mag2(narrow, 8000.0, 48000.0), a1::mag2(estFilter(6), 8000.0, 48000.0));
    for (double f : {8000.0 * std::sqrt(2.0), 8000.0 / std::sqrt(2.0)}) {
        EXPECT_LT(a1::mag2(narrow, f, 48000.0), 0.15) << f;
        EXPECT_GT(a1::mag2(estFilter(6), f, 48000.0), 0.4) << f;
        EXPECT_LT(a1::mag2(narrow, f * f / 8000.0, 48000.0), 0.01) << f;   // an octave away
    }
    EXPECT_EQ(&estFilter(3), &estFilter(3));
}

TEST(EstimatorBands, EnergyResponsesHoldTheFiltersEnergy) {
    std::int32_t prevPeak = 1 << 30;
    for (int j = 0; j < kEstBands; ++j) {
        const auto& r = energyResp(j);
        ASSERT_EQ(r.size(), static_cast<std::size_t>(kRespCells));
        EXPECT_NEAR(std::accumulate(r.begin(), r.end(), 0.0), 1.0, 1e-9) << j;
        for (double v : r) EXPECT_GE(v, 0.0);
        // Narrower (lower) bands ring longer: their energy peaks no earlier.
        const auto peak = static_cast<std::int32_t>(std::max_element(r.begin(), r.end()) - r.begin());
        if (j < 7) {
            EXPECT_LE(peak, prevPeak) << j;
            prevPeak = peak;
        }
    }
    EXPECT_GT(energyResp(0)[20], 1e-4);    // 125 Hz still rings after 20 ms
    EXPECT_LT(energyResp(6)[20], 1e-12);   // 8 kHz does not
}

TEST(HannWeights, BoundsValuesAndErrors) {
    EXPECT_TRUE(hannWeights(0).empty());
    EXPECT_EQ(hannWeights(1), std::vector<double>{1.0});
    const auto& w4 = hannWeights(4);
    ASSERT_EQ(w4.size(), 4u);
    const double s1 = std::pow(std::sin(M_PI / 8.0), 2.0), s2 = std::pow(std::sin(3.0 * M_PI / 8.0), 2.0);
    EXPECT_NEAR(w4[0], s1 / 2.0, 1e-16);
    EXPECT_NEAR(w4[1], s2 / 2.0, 1e-16);
    EXPECT_NEAR(w4[0], w4[3], 1e-16);
    for (std::int32_t n : {7, 396, 1999}) {
        const auto& w = hannWeights(n);
        ASSERT_EQ(w.size(), static_cast<std::size_t>(n));
        EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-13) << n;
        EXPECT_NEAR(w.front(), w.back(), 1e-11 * w.front()) << n;
    }
    EXPECT_EQ(&hannWeights(396), &hannWeights(396));
    EXPECT_THROW(hannWeights(2000), std::out_of_range);
    EXPECT_THROW(hannWeights(-1), std::out_of_range);
}

TEST(HannWeights, FirstUseFromManyThreadsBuildsOneWindow) {
    std::vector<const std::vector<double>*> got(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) threads.emplace_back([&, t] { got[t] = &hannWeights(1234); });
    for (auto& th : threads) th.join();
    for (const auto* p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(got[0]->size(), 1234u);
}

TEST(MaskEnergyBins, SilenceAndBinning) {
    const auto zero = maskEnergyBins(std::vector<double>(3000, 0.0), 0.001, 1, 40);
    for (const auto& v : zero) EXPECT_EQ(v, std::vector<double>(40, 0.0));

    // A 1 kHz burst from sample 2400 to 7200: 48 samples a period, so a bin of 48 holds 24.
    std::vector<double> x(9600, 0.0);
    for (std::size_t i = 2400; i < 7200; ++i) x[i] = std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0);
    const std::int64_t start = 480;
    const auto e = maskEnergyBins(x, 0.001, start, 150);
    for (const auto& v : e) ASSERT_EQ(v.size(), 150u);
    for (int q : {80, 90, 100}) {   // well inside the burst, away from the spread of its edges
        EXPECT_NEAR(e[3][q], 24.0, 0.01) << q;
        double others = 0.0;
        for (int b = 0; b < kModelBands; ++b)
            if (b != 3) others += e[b][q];
        EXPECT_LT(others, 0.01) << q;
    }
    // Bins before the burst are (nearly) empty; everything from the start on is counted.
    EXPECT_LT(e[3][10], 1e-6);
    double total = 0.0;
    for (const auto& v : e) total += std::accumulate(v.begin(), v.end(), 0.0);
    EXPECT_NEAR(total, 2400.0, 1.0);
    // Fewer bins cut the counting short; a later start shifts the bins.
    const auto few = maskEnergyBins(x, 0.001, start, 60);
    EXPECT_EQ(few[3][59], e[3][59]);
    const auto later = maskEnergyBins(x, 0.001, start + 48, 150);
    EXPECT_EQ(later[3][80], e[3][81]);
    // A start past the signal counts nothing.
    for (const auto& v : maskEnergyBins(x, 0.001, 20000, 5)) EXPECT_EQ(v, std::vector<double>(5, 0.0));
}

// The split as written: a complex radix-2 transform, every bin's nine weights evaluated afresh.
std::array<std::vector<double>, kModelBands> plainMaskEnergyBins(const std::vector<double>& x, std::int64_t start,
                                                                 std::int64_t L, std::int32_t B) {
    std::array<std::vector<double>, kModelBands> out;
    const std::size_t N = a1::nextPow2(x.size() + 4096);
    std::vector<std::complex<double>> X(N), Y(N);
    for (std::size_t i = 0; i < x.size(); ++i) X[i] = x[i];
    a1::fft(X, false);
    for (int b = 0; b < kModelBands; ++b) {
        for (std::size_t i = 0; i <= N / 2; ++i) {
            const double w = mband(b, static_cast<double>(i) * 48000.0 / static_cast<double>(N));
            Y[i] = X[i] * w;
            if (i > 0 && i < N / 2) Y[N - i] = X[N - i] * w;
        }
        a1::fft(Y, true);
        auto& dst = out[static_cast<std::size_t>(b)];
        dst.assign(static_cast<std::size_t>(B), 0.0);
        for (auto i = std::max<std::int64_t>(start, 0); i < static_cast<std::int64_t>(x.size()) && (i - start) / L < B; ++i)
            dst[static_cast<std::size_t>((i - start) / L)] += Y[static_cast<std::size_t>(i)].real() * Y[static_cast<std::size_t>(i)].real();
    }
    return out;
}

// The real-input transform agrees with the plain split to 1e-10 of each band's largest bin, for
// noise and for a decaying tone, several lengths (two sharing a transform size), starts and bin
// widths; and it gives the same bits on a second call.
TEST(MaskEnergyBins, AgreesWithThePlainSplit) {
    struct Case {
        std::size_t len;
        std::int64_t start;
        double binS;
        bool tone;
    };
    const Case cases[] = {{5000, 0, 0.001, false},   {7000, 0, 0.001, false},  {30000, 37, 0.001, false},
                          {30000, -20, 0.002, true}, {96000, 480, 0.001, true}, {200000, 0, 0.001, false}};
    std::uint32_t a = 12345;
    for (const Case& c : cases) {
        std::vector<double> x(c.len);
        for (std::size_t i = 0; i < c.len; ++i) {
            a = a * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / 48000.0;
            x[i] = c.tone ? std::exp(-8.0 * t) * std::sin(2.0 * M_PI * 3000.0 * t) : static_cast<double>(a) / 4294967296.0 - 0.5;
        }
        const std::int64_t L = std::lround(c.binS * 48000.0);
        const auto B = static_cast<std::int32_t>(static_cast<std::int64_t>(c.len) / L);
        const auto fast = maskEnergyBins(x, c.binS, c.start, B);
        const auto plain = plainMaskEnergyBins(x, c.start, L, B);
        for (std::size_t b = 0; b < fast.size(); ++b) {
            ASSERT_EQ(fast[b].size(), plain[b].size());
            const double peak = *std::max_element(plain[b].begin(), plain[b].end());
            for (std::size_t q = 0; q < fast[b].size(); ++q) ASSERT_NEAR(fast[b][q], plain[b][q], 1e-10 * peak) << c.len << " band " << b << " bin " << q;
        }
        const auto again = maskEnergyBins(x, c.binS, c.start, B);
        for (std::size_t b = 0; b < fast.size(); ++b)
            EXPECT_EQ(std::memcmp(fast[b].data(), again[b].data(), fast[b].size() * sizeof(double)), 0) << c.len << " band " << b;
    }
}

double gainDb(const std::vector<Biq>& eq, std::size_t section, double f) {
    return 10.0 * std::log10(eqMag2({eq[section]}, f, 48000.0));
}

TEST(FitBandEq, ConvergesOnTheTargets) {
    BandGains flat;
    flat.fill(1.0);
    BandGains got{};
    const auto eq = fitBandEq(flat, &got, 48000.0);
    ASSERT_EQ(eq.size(), 9u);
    for (double g : got) EXPECT_NEAR(10.0 * std::log10(g), 0.0, 1e-4);
    for (std::size_t s = 0; s < eq.size(); ++s) EXPECT_NEAR(gainDb(eq, s, 1000.0), 0.0, 0.05) << s;

    // A room-like tilt with a dip, at several rates.
    const BandGains shaped{0.5, 0.7, 1.0, 0.9, 0.4, 0.2, 0.05, 0.3, 0.01};
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        const auto e = fitBandEq(shaped, &got, fs);
        for (std::size_t b = 0; b < kModelBands; ++b) {
            EXPECT_NEAR(10.0 * std::log10(got[b] / shaped[b]), 0.0, 1e-3) << fs << " " << b;
            EXPECT_EQ(got[b], bandRealized(e, static_cast<int>(b), fs));
        }
    }
    // An unreachable band stops at the section gain limit: the peak of band 3 is section 4.
    BandGains deep = flat;
    deep[3] = 1e-20;
    const auto d = fitBandEq(deep, nullptr, 48000.0);
    EXPECT_NEAR(gainDb(d, 4, 1000.0), -150.0, 1e-6);
}

// Below about 22.6 kHz the top band's lower edge (11.3 kHz) lies past Nyquist; the shelf placed
// there must still come out stable, at every rate and whatever gains the fit drives it to.
TEST(FitBandEq, SectionsStayStableAtEveryRate) {
    const BandGains targets[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {0.5, 0.7, 1.0, 0.9, 0.4, 0.2, 0.05, 0.3, 0.01},
        {1, 1, 1, 1, 1, 1, 1, 1, 1e-10},   // the top band floored, as a late fit leaves it
        {1, 1, 1, 1, 1, 1, 0.1, 1, 100},
    };
    for (double fs : {22050.0, 22300.0, 22620.0, 22640.0, 24000.0, 32000.0, 44100.0, 192000.0}) {
        for (const BandGains& t : targets) {
            const auto eq = fitBandEq(t, nullptr, fs);
            for (std::size_t s = 0; s < eq.size(); ++s) {
                const Biq& q = eq[s];
                SCOPED_TRACE(testing::Message() << fs << " Hz, section " << s << ", top band " << t[8]);
                ASSERT_TRUE(std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2) && std::isfinite(q.a1)
                            && std::isfinite(q.a2));
                // Poles of z^2 + a1 z + a2 strictly inside the unit circle.
                EXPECT_LT(std::abs(q.a2), 1.0);
                EXPECT_LT(std::abs(q.a1), 1.0 + q.a2);
            }
        }
    }
}

// At rates where part of a band lies past Nyquist, the fit meets every band's target where the
// rate carries it. Judged by the mirror image past Nyquist, the top band came out up to 15 dB
// louder than its target below 25 kHz.
TEST(FitBandEq, LowRatesMeetTheTargetsBelowNyquist) {
    const BandGains targets[] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {0.5, 0.7, 1.0, 0.9, 0.4, 0.2, 0.05, 0.3, 0.01},
        {0.2, 0.3, 0.5, 0.6, 0.8, 1.0, 1.0, 0.1, 1.0},
    };
    for (double fs : {22050.0, 22620.0, 22640.0, 24000.0, 25000.0, 32000.0, 38000.0}) {
        for (const BandGains& t : targets) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, top band " << t[8]);
            BandGains got{};
            fitBandEq(t, &got, fs);
            for (std::size_t b = 0; b < kModelBands; ++b)
                EXPECT_NEAR(10.0 * std::log10(got[b] / t[b]), 0.0, 0.01) << "band " << b;
        }
    }
}

TEST(FitBandEq, SilentTargets) {
    const BandGains silent[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {-1, -2, -3, -4, -5, -6, -7, -8, -9},
        {9.9e-11, 0, 0, 0, 0, 0, 0, 0, 5e-11},
        {0, -1, 9e-11, 0, -0.0, 0, 0, 0, 0},
    };
    for (const BandGains& t : silent) {
        BandGains got;
        got.fill(7.0);
        const auto eq = fitBandEq(t, &got, 48000.0);
        ASSERT_EQ(eq.size(), 1u);
        EXPECT_EQ(eq[0].b0, 0.0);
        EXPECT_EQ(eq[0].b1, 0.0);
        EXPECT_EQ(eq[0].b2, 0.0);
        EXPECT_EQ(eq[0].a1, 0.0);
        EXPECT_EQ(eq[0].a2, 0.0);
        for (double g : got) EXPECT_EQ(g, 0.0);
        EXPECT_EQ(eqMag2(eq, 1000.0, 48000.0), 0.0);
    }
    // One band at the threshold is enough to fit.
    BandGains one{};
    one[8] = 1e-10;
    EXPECT_EQ(fitBandEq(one, nullptr, 48000.0).size(), 9u);
    EXPECT_EQ(eqMag2({}, 1000.0, 48000.0), 1.0);
}

} // namespace
} // namespace qv::rvb::room::design::sb
