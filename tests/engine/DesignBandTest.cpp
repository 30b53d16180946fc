/*
 * Checks the band designer, which turns one EQ band's state into a cascade of biquad sections, and
 * bandResponse, which evaluates that cascade's complex response at a frequency. Most checks
 * compare designed magnitudes with closed-form analog prototypes. Matched bells, matched shelves
 * and tilt are compared unwarped; cuts, the notch, band passes, shaped shelves and bell cascades
 * are compared at the bilinear-prewarped frequency. The other tests pin the clamping of every band
 * field, section counts and order, exact gains at the band frequency, and the handling of unknown
 * types and empty cascades. The type integers 0 to 7 given to makeBand are bell, low shelf, high
 * shelf, high pass, low pass, notch, band pass and tilt.
 */
#include "TestRate.h"
#include "EqTestSupport.h"
#include "qv/engine/DesignBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::makeBand;
using test::toDb;

using qv::rvb::test::kFs;
constexpr double kPi = std::numbers::pi;
// 1/sqrt(2) is the Q of a second-order Butterworth section.
constexpr double kButterworthQ = 0.7071067811865476;

// Designs from scratch on each call with a gain scale of 1, then returns the cascade's magnitude
// at f in dB.
double designedDb(BandState const& band, double f, double fs = kFs)
{
    BandCoeffs c;
    designBand(band, fs, 1.0, c);
    return toDb(std::abs(bandResponse(c, f, fs)));
}

// Frequency ratio seen by a bilinear design prewarped at f0.
double warped(double f, double f0, double fs = kFs)
{
    // tan(pi f / fs) is the analog frequency a bilinear design maps f to, so the ratio is 1 at f0
    // and grows without bound as f nears fs/2.
    return std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs);
}

// Analog prototypes, as magnitudes. r is the frequency ratio to the band's own frequency.
double analogPeak(double r, double gainDb, double q)
{
    // At r = 1, s = j makes the numerator j sqrt(G)/q and the denominator j/(q sqrt(G)), so the
    // centre magnitude is exactly G. Far from the centre, both tend to 1.
    double const G = std::pow(10.0, gainDb / 20.0);
    std::complex<double> const s(0.0, r);
    return std::abs((s * s + s * std::sqrt(G) / q + 1.0) / (s * s + s / (q * std::sqrt(G)) + 1.0));
}

// Second-order Butterworth-shaped shelves reaching half their dB gain at r = 1.
double analogHighShelf(double r, double gainDb)
{
    double const G = std::pow(10.0, gainDb / 20.0);
    // At r = 1 the ratio is (G + 1)/(1/G + 1) = G, so the magnitude is sqrt(G), which is half the
    // dB gain. It tends to G above the corner and to 1 below it.
    double const r4 = r * r * r * r;
    return std::sqrt((G * r4 + 1.0) / (r4 / G + 1.0));
}

double analogLowShelf(double r, double gainDb) { return analogHighShelf(1.0 / r, gainDb); }

double butterworthHighPass(double r, int order)
{
    // At r = 1 this is 1/sqrt(2), or -3 dB, for every order; each order adds 6 dB per octave to
    // the skirt.
    return std::sqrt(std::pow(r, 2 * order) / (1.0 + std::pow(r, 2 * order)));
}

double butterworthLowPass(double r, int order) { return butterworthHighPass(1.0 / r, order); }

// One parameterised magnitude check: the band, the frequencies to probe, the expected dB at each
// frequency, and the allowed error.
struct MagnitudeCase
{
    std::string name;
    BandState band;
    std::vector<double> freqsHz;
    std::function<double(double f)> expectedDb;
    double tolDb;
};

class DesignBandMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

TEST_P(DesignBandMagnitude, MatchesAnalogPrototype)
{
    MagnitudeCase const& c = GetParam();
    for (double f : c.freqsHz)
    {
        SCOPED_TRACE("f = " + std::to_string(f));
        EXPECT_NEAR(designedDb(c.band, f), c.expectedDb(f), c.tolDb);
    }
}

std::vector<MagnitudeCase> magnitudeCases()
{
    // Ten frequencies spanning the audio band, shared by most cases.
    std::vector<double> const spread{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000};
    std::vector<MagnitudeCase> cases;

    // The matched bell follows the unwarped analog bell (measured within 0.07 dB for wide,
    // strong bells); a bilinear bell would be off by several dB near Nyquist.
    for (double g : {-18.0, 6.0, 24.0})
        for (double q : {0.5, 2.0})
        {
            // Case names become test names, so q is written in tenths: q 0.5 gives q5 and q 2.0
            // gives q20.
            cases.push_back({"bell_" + std::to_string(int(g)) + "dB_q" + std::to_string(int(q * 10)),
                             makeBand(0, 1000.0, g, q), spread,
                             [g, q](double f) { return toDb(analogPeak(f / 1000.0, g, q)); }, 0.1});
        }
    // Near Nyquist the matching still holds the shape closely.
    cases.push_back({"bell_high", makeBand(0, 12000.0, 12.0, 1.0), {3000, 6000, 9000, 12000, 15000},
                     [](double f) { return toDb(analogPeak(f / 12000.0, 12.0, 1.0)); }, 0.1});

    // The higher-order bells are a bilinear map of a Butterworth-shaped prototype between the
    // prewarped band edges: |H|^2 = (X^2n + G) / (X^2n + 1/G), X the low-pass-domain frequency.
    for (double slope : {24.0, 36.0, 48.0, 72.0, 96.0})
    {
        // These slopes map to orders 2, 3, 4, 6 and 8, so every case here is a cascade rather than
        // the single-section matched bell.
        int const n = bellOrderForSlope(slope);
        double const g = -15.0, q = 1.5, f0 = 2000.0;
        cases.push_back({"bell_cascade_order" + std::to_string(n), makeBand(0, f0, g, q, slope), spread,
                         [n, g, q, f0](double f) {
                             // l = 1/(2q) and o = sqrt(l^2 + 1) put the edges at f0 (o - l) and f0
                             // (o + l). Their product is f0^2 and their difference is f0 / q, so
                             // f0 is the geometric centre and q sets the bandwidth. For q = 1.5
                             // the edges are about 1442 and 2775 Hz.
                             double const l = 1.0 / (2.0 * q), o = std::sqrt(l * l + 1.0);
                             double const tu = std::tan(kPi * (l + o) * f0 / kFs);
                             double const tl = std::tan(kPi * (o - l) * f0 / kFs);
                             double const w = std::tan(kPi * f / kFs);
                             // This is the band-pass to low-pass map: X is 0 where w^2 = tu tl,
                             // the prewarped centre, and 1 at either edge. The response is
                             // therefore g dB at the centre and g/2 dB at each edge.
                             double const X = std::abs(tu * tl - w * w) / ((tu - tl) * w);
                             double const G = std::pow(10.0, g / 20.0);
                             double const x2n = std::pow(X, 2 * n);
                             return 10.0 * std::log10((x2n + G) / (x2n + 1.0 / G));
                         },
                         1e-6});
    }

    // Matched shelves follow the unwarped analog shelf.
    for (double g : {-12.0, 9.0})
    {
        cases.push_back({"low_shelf_" + std::to_string(int(g)), makeBand(1, 300.0, g), spread,
                         [g](double f) { return toDb(analogLowShelf(f / 300.0, g)); }, 0.02});
        cases.push_back({"high_shelf_" + std::to_string(int(g)), makeBand(2, 4000.0, g), spread,
                         [g](double f) { return toDb(analogHighShelf(f / 4000.0, g)); }, 0.02});
    }

    // Shaped shelves (shape 0.6 -> slope S 1.6) are prewarped bilinear maps of the analog
    // cookbook shelf, so they match it exactly at warped frequencies.
    {
        // With S = 1.6, invQ comes from sqrt((A + 1/A)(1/S - 1) + 2); S = 1 would reduce it to the
        // Butterworth value sqrt(2).
        double const g = 10.0, f0 = 800.0, S = 1.6;
        auto const shelf = [g, S](double r, bool low) {
            // A is 10^(g/40), the square root of the linear gain, so the shelf reaches A^2 at full
            // gain.
            double const A = std::pow(10.0, g / 40.0);
            double const invQ = std::sqrt((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
            std::complex<double> const s(0.0, r);
            std::complex<double> const h =
                low ? A * (s * s + std::sqrt(A) * invQ * s + A) / (A * s * s + std::sqrt(A) * invQ * s + 1.0)
                    : A * (A * s * s + std::sqrt(A) * invQ * s + 1.0) / (s * s + std::sqrt(A) * invQ * s + A);
            return toDb(std::abs(h));
        };
        cases.push_back({"low_shelf_shaped", makeBand(1, f0, g, 0.7071, 12.0, 0.6), spread,
                         [=](double f) { return shelf(warped(f, f0), true); }, 1e-6});
        cases.push_back({"high_shelf_shaped", makeBand(2, f0, g, 0.7071, 12.0, 0.6), spread,
                         [=](double f) { return shelf(warped(f, f0), false); }, 1e-6});
    }

    // Cuts at every slope: plain Butterworth at the warped frequency. Frequencies are kept
    // where the response is above about -150 dB, so double rounding stays far below tolerance.
    for (int slope = 12; slope <= 96; slope += 6)
    {
        // The order is slope / 6, so 12 to 96 dB per octave covers orders 2 through 16, odd orders
        // included.
        int const order = slope / 6;
        double const f0 = 1000.0;
        std::vector<double> hpFreqs{300, 500, 700, 1000, 1500, 3000, 10000};
        std::vector<double> lpFreqs{100, 500, 1000, 1400, 2000, 3000};
        cases.push_back({"high_pass_" + std::to_string(slope), makeBand(3, f0, 0.0, kButterworthQ, slope),
                         hpFreqs, [=](double f) { return toDb(butterworthHighPass(warped(f, f0), order)); },
                         1e-6});
        cases.push_back({"low_pass_" + std::to_string(slope), makeBand(4, f0, 0.0, kButterworthQ, slope),
                         lpFreqs, [=](double f) { return toDb(butterworthLowPass(warped(f, f0), order)); },
                         1e-6});
    }
    // Resonance: a second-order cut with q peaks at 20 log10(q) at its corner.
    cases.push_back({"low_pass_resonant", makeBand(4, 2000.0, 0.0, 4.0, 12.0), {2000.0},
                     [](double) { return toDb(4.0); }, 1e-9});

    // Notch: (s^2 + 1) / (s^2 + s/q + 1), prewarped; gain is ignored.
    cases.push_back({"notch", makeBand(5, 1000.0, 12.0, 3.0), {100, 500, 900, 980, 1020, 1100, 2000, 10000},
                     [](double f) {
                         std::complex<double> const s(0.0, warped(f, 1000.0));
                         return toDb(std::abs((s * s + 1.0) / (s * s + s / 3.0 + 1.0)));
                     },
                     1e-6});

    // Band pass: Butterworth high pass and low pass at the edges half a bandwidth each side,
    // scaled to 0 dB at the centre.
    for (double slope : {12.0, 24.0, 48.0})
    {
        double const f0 = 1000.0, q = 1.0;
        // Each edge filter gets the full order, so a 48 dB band pass is the product of two order-8
        // Butterworth responses.
        int const order = int(slope / 6);
        auto const raw = [=](double f) {
            // The edges sit 1/(2q) octave either side of f0, so q = 1 gives a one-octave band from
            // about 707 to 1414 Hz.
            double const fl = f0 * std::pow(2.0, -1.0 / (2.0 * q));
            double const fh = f0 * std::pow(2.0, 1.0 / (2.0 * q));
            return butterworthHighPass(warped(f, fl), order) * butterworthLowPass(warped(f, fh), order);
        };
        cases.push_back({"band_pass_" + std::to_string(int(slope)), makeBand(6, f0, 0.0, q, slope), spread,
                         [=](double f) { return toDb(raw(f) / raw(f0)); }, 1e-6});
    }

    // Tilt: matched low shelf of -g/2 and high shelf of +g/2.
    cases.push_back({"tilt", makeBand(7, 1000.0, 12.0), spread,
                     [](double f) { return toDb(analogLowShelf(f / 1000.0, -6.0) * analogHighShelf(f / 1000.0, 6.0)); },
                     0.01});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, DesignBandMagnitude, ::testing::ValuesIn(magnitudeCases()),
                         [](auto const& row) { std::string n = row.param.name;
                             for (char& ch : n) if (ch == '-') ch = 'm';
                             return n; });

bool sameDesign(BandCoeffs const& a, BandCoeffs const& b)
{
    // Compares the whole section array byte by byte, unused sections included. Two designs match
    // only if every stored coefficient has identical bits, so 0.0 and -0.0 count as different
    // here.
    return a.count == b.count && std::memcmp(a.sections.data(), b.sections.data(), sizeof a.sections) == 0;
}

BandCoeffs design(BandState const& band, double fs = kFs, double scale = 1.0)
{
    BandCoeffs c;
    designBand(band, fs, scale, c);
    return c;
}

TEST(DesignBand, ClampsEveryFieldBeforeDesigning)
{
    struct Row
    {
        char const* what;
        BandState given;
        double scale;
        BandState same;
    };
    // Each row pairs an out-of-range input with the in-range band it must design identically. The
    // limits are: frequency from 10 Hz up to 0.475 of the rate, gain at most 30 dB, q from 0.025
    // to 40, slope from 12 to 96, shape at most 1, and a gain scale that multiplies the gain and
    // acts as at most 2. A shape 5e-7 above 0.5 designs the same as 0.5.
    Row const rows[] = {
        {"5 Hz designs at 10 Hz", makeBand(0, 5.0, 6.0), 1.0, makeBand(0, 10.0, 6.0)},
        {"30 kHz designs at 0.475 fs", makeBand(0, 30000.0, 6.0), 1.0, makeBand(0, 22800.0, 6.0)},
        {"40 dB acts as 30 dB", makeBand(0, 1000.0, 40.0), 1.0, makeBand(0, 1000.0, 30.0)},
        {"gain scale 0.5 halves the gain", makeBand(0, 1000.0, 20.0), 0.5, makeBand(0, 1000.0, 10.0)},
        {"gain scale 3 acts as 2", makeBand(2, 1000.0, 6.0), 3.0, makeBand(2, 1000.0, 12.0)},
        {"q above 40", makeBand(5, 1000.0, 0.0, 100.0), 1.0, makeBand(5, 1000.0, 0.0, 40.0)},
        {"q below 0.025", makeBand(0, 1000.0, 6.0, 0.001), 1.0, makeBand(0, 1000.0, 6.0, 0.025)},
        {"slope above 96", makeBand(3, 1000.0, 0.0, 0.7, 200.0), 1.0, makeBand(3, 1000.0, 0.0, 0.7, 96.0)},
        {"slope below 12", makeBand(4, 1000.0, 0.0, 0.7, 0.0), 1.0, makeBand(4, 1000.0, 0.0, 0.7, 12.0)},
        {"shape above 1", makeBand(1, 1000.0, 6.0, 0.7, 12.0, 3.0), 1.0, makeBand(1, 1000.0, 6.0, 0.7, 12.0, 1.0)},
        {"shape 0.5000005 is neutral", makeBand(2, 1000.0, 6.0, 0.7, 12.0, 0.5000005), 1.0,
         makeBand(2, 1000.0, 6.0, 0.7, 12.0, 0.5)},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(sameDesign(design(row.given, kFs, row.scale), design(row.same)));
    }
}

TEST(DesignBand, SectionCountsFollowTypeAndSlope)
{
    struct Row
    {
        char const* what;
        BandState band;
        int count;
    };
    // Bell cascades use as many sections as their order, and cuts use order / 2 rounded up: 18 dB
    // is order 3, giving two sections. A 42 dB band pass is order 7 at each edge, 4 + 4 = 8
    // sections, and tilt is one low shelf plus one high shelf.
    Row const rows[] = {
        {"bell 12", makeBand(0, 1000.0, 6.0, 1.0, 12.0), 1},
        {"bell 29.9 rounds to 24", makeBand(0, 1000.0, 6.0, 1.0, 29.9), 2},
        {"bell 30 rounds up to 36", makeBand(0, 1000.0, 6.0, 1.0, 30.0), 3},
        {"bell 59.9 rounds to 48", makeBand(0, 1000.0, 6.0, 1.0, 59.9), 4},
        {"bell 60 rounds up to 72", makeBand(0, 1000.0, 6.0, 1.0, 60.0), 6},
        {"bell 96", makeBand(0, 1000.0, 6.0, 1.0, 96.0), 8},
        {"bell cascade at 0 dB designs nothing", makeBand(0, 1000.0, 0.0, 1.0, 48.0), 0},
        {"matched bell at 0 dB is one section", makeBand(0, 1000.0, 0.0, 1.0, 12.0), 1},
        {"high pass 18", makeBand(3, 1000.0, 0.0, 0.7, 18.0), 2},
        {"low pass 96", makeBand(4, 1000.0, 0.0, 0.7, 96.0), 8},
        {"band pass 42", makeBand(6, 1000.0, 0.0, 1.0, 42.0), 8},
        {"shelf", makeBand(1, 1000.0, 6.0), 1},
        {"notch", makeBand(5, 1000.0), 1},
        {"tilt", makeBand(7, 1000.0, 6.0), 2},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(design(row.band).count, row.count);
    }
}

TEST(DesignBand, OddCutOrderPutsFirstOrderSectionFirst)
{
    // Order 3 splits into a first-order section, with b2 and a2 zero, followed by a second-order
    // section.
    BandCoeffs const c = design(makeBand(3, 1000.0, 0.0, 0.7, 18.0));
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.sections[0].b2, 0.0);
    EXPECT_EQ(c.sections[0].a2, 0.0);
    EXPECT_NE(c.sections[1].a2, 0.0);
}

TEST(DesignBand, BellOrderRoundsSlopeToNearestStepHalvesUp)
{
    struct Row
    {
        double slope;
        int order;
    };
    // The only orders are 1, 2, 3, 4, 6 and 8, for slopes 12, 24, 36, 48, 72 and 96. The
    // boundaries sit midway, at 18, 30, 42, 60 and 84, and a slope exactly on a boundary takes the
    // higher order. Slopes outside the range take the end orders.
    Row const rows[] = {{0, 1},  {12, 1},   {17.9, 1}, {18, 2},   {24, 2},   {29.9, 2}, {30, 3},
                        {42, 4}, {41.9, 3}, {59.9, 4}, {60, 6},   {83.9, 6}, {84, 8},   {96, 8},
                        {500, 8}};
    for (Row const& row : rows)
        EXPECT_EQ(bellOrderForSlope(row.slope), row.order) << "slope " << row.slope;
}

TEST(DesignBand, GainsAtTheBandFrequency)
{
    struct Row
    {
        char const* what;
        BandState band;
        double freqHz;
        double db;
        double tolDb;
    };
    // The band-pass rows include both ends of the q range. The tilt rows compare with the unwarped
    // shelf asymptotes, hence the looser 0.01 dB.
    Row const rows[] = {
        // The matched bell hits its gain at the centre exactly (up to rounding).
        {"bell", makeBand(0, 3000.0, 9.0, 2.0), 3000.0, 9.0, 1e-6},
        {"bell cascade", makeBand(0, 3000.0, -20.0, 0.7, 72.0), 3000.0, -20.0, 1e-6},
        {"bell near Nyquist", makeBand(0, 20000.0, 12.0, 1.0), 20000.0, 12.0, 1e-6},
        {"band pass narrow", makeBand(6, 500.0, 0.0, 8.0, 96.0), 500.0, 0.0, 1e-9},
        {"band pass wide", makeBand(6, 500.0, 0.0, 0.025, 12.0), 500.0, 0.0, 1e-9},
        {"band pass 36", makeBand(6, 7000.0, 0.0, 2.0, 36.0), 7000.0, 0.0, 1e-9},
        {"tilt far below", makeBand(7, 1000.0, 12.0), 20.0, -6.0, 0.01},
        {"tilt far above", makeBand(7, 1000.0, 12.0), 20000.0, 6.0, 0.01},
        {"shaped tilt at its frequency", makeBand(7, 1000.0, 12.0, 0.7, 12.0, 0.8), 1000.0, 0.0, 1e-9},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_NEAR(designedDb(row.band, row.freqHz), row.db, row.tolDb);
    }
}

TEST(DesignBand, NotchRemovesItsFrequencyWhateverTheGain)
{
    for (double gain : {-30.0, 0.0, 24.0})
    {
        // The notch ignores gain, so a null below 1e-12 in magnitude is expected at 440 Hz for
        // every gain.
        BandCoeffs const c = design(makeBand(5, 440.0, gain, 10.0));
        EXPECT_LT(std::abs(bandResponse(c, 440.0, kFs)), 1e-12) << "gain " << gain;
    }
}

TEST(DesignBand, ZeroGainShelvesAndTiltAreIdentity)
{
    // Types 1, 2 and 7 are the two shelves and tilt. At 0 dB every section must be exactly the
    // pass-through b0 = 1 with all other coefficients 0, not merely close to it.
    for (int type : {1, 2, 7})
    {
        BandCoeffs const c = design(makeBand(type, 1000.0, 0.0));
        ASSERT_GE(c.count, 1);
        for (int k = 0; k < c.count; ++k)
        {
            SectionCoeffs const& s = c.sections[k];
            EXPECT_TRUE(s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0)
                << "type " << type << " section " << k;
        }
    }
}

TEST(DesignBand, UnknownTypeLeavesOutputUntouched)
{
    BandCoeffs c;
    // c is preloaded with a marked section so that any write would show. Types outside 0 to 7 must
    // leave the count and every section as they were.
    c.sections[0].b0 = 0.25;
    c.count = 1;
    BandCoeffs const before = c;
    for (int type : {-1, 8, 99})
    {
        designBand(makeBand(type, 1000.0, 6.0), kFs, 1.0, c);
        EXPECT_TRUE(sameDesign(c, before)) << "type " << type;
    }
}

TEST(BandResponse, EmptyCascadeIsExactlyOne)
{
    BandCoeffs const fresh;
    // A default cascade has a count of 0 and identity sections through index 31.
    EXPECT_EQ(fresh.count, 0);
    EXPECT_EQ(fresh.sections[31].b0, 1.0);
    EXPECT_EQ(fresh.sections[31].a2, 0.0);
    // With no sections to multiply, the response is exactly 1 + 0j.
    EXPECT_EQ(bandResponse(fresh, 1234.0, kFs), std::complex<double>(1.0, 0.0));

    // Count is what matters, not what the sections hold.
    BandCoeffs stale = design(makeBand(0, 1000.0, 6.0));
    // Only the first count sections are evaluated, so setting count to zero hides the designed
    // bell completely.
    stale.count = 0;
    EXPECT_EQ(bandResponse(stale, 1000.0, kFs), std::complex<double>(1.0, 0.0));
}

} // namespace
} // namespace qv
