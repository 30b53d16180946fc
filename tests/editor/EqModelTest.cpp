// The equaliser plot's model: mapping, ticks and texts, the range fit and its easing, and the
// drawn curves against the audio path's own filter.

#include "qv/engine/DesignBand.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/editor/EqLevelRange.h"
#include "qv/editor/EqPlotMap.h"
#include "qv/editor/EqResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
namespace eq = qv::room::ui::eq;
namespace model = qv::ui::model;

TEST (EqPlotMap, FrequencyAxisEndsByRateAndLevelsMapBothWaysClampedIntoThePlot)
{
    struct Case
    {
        double rate, topHz;
    };
    for (auto c : { Case { 48000.0, 22800.0 }, Case { 96000.0, 30000.0 }, Case { 192000.0, 30000.0 }, Case { 44100.0, 20947.5 } })
    {
        model::CoordMap map { { 16.0f, 50.0f, 1014.0f, 372.0f }, c.rate, 12.0f, -12.0f };
        EXPECT_DOUBLE_EQ (map.topHz(), c.topHz) << c.rate;
        EXPECT_NEAR (map.xOf (10.0), 16.0f, 1e-4f);
        EXPECT_NEAR (map.xOf (c.topHz), 1030.0f, 1e-3f);
        EXPECT_NEAR (map.hzAt (map.xOf (1234.0)), 1234.0, 0.01);
    }
    model::CoordMap map { { 16.0f, 50.0f, 1014.0f, 372.0f }, 48000.0, 12.0f, -12.0f };
    EXPECT_FLOAT_EQ (map.yOf (0.0), 236.0f);
    EXPECT_FLOAT_EQ (map.yOf (12.0), 50.0f);
    EXPECT_FLOAT_EQ (map.yOf (40.0), 50.0f);   // clamped to the top
    EXPECT_FLOAT_EQ (map.yOf (-40.0), 422.0f); // and the bottom
    EXPECT_NEAR (map.dBAt (map.yOf (5.5)), 5.5, 1e-5);
}

TEST (EqPlotMap, Texts)
{
    const std::pair<double, const char*> freqs[] { { 950, "950 Hz" }, { 999.6, "1000 Hz" }, { 1000, "1.0 kHz" }, { 1005, "1.01 kHz" },
                                                   { 1250, "1.25 kHz" }, { 1500, "1.5 kHz" }, { 9999, "10.0 kHz" }, { 12000, "12 kHz" } };
    for (auto [hz, text] : freqs)
        EXPECT_EQ (eq::formatFreq (hz), text) << hz;
    const std::pair<double, const char*> gains[] { { 3.0, "+3.0 dB" }, { -2.5, "-2.5 dB" }, { 0.0, "0.0 dB" } };
    for (auto [db, text] : gains)
        EXPECT_EQ (model::formatGain (db), text);

    const auto ticks = model::freqTicks (10.0, 22800.0);
    ASSERT_EQ (ticks.size(), 10u);
    EXPECT_EQ (ticks.front().label, "20 Hz");
    EXPECT_EQ (ticks.back().label, "20 kHz");
    int majors = 0;
    for (const auto& t : ticks)
        majors += t.major ? 1 : 0;
    EXPECT_EQ (majors, 3);
    EXPECT_EQ (model::freqTicks (10.0, 15200.0).back().label, "10 kHz"); // 32 kHz: no 20 kHz line

    const std::pair<float, float> steps[] { { 3, 1 }, { 6, 1 }, { 12, 3 }, { 30, 10 }, { 24, 6 }, { 9, 1 }, { 20, 5 }, { 0, 1 }, { 1.5f, 1 } };
    for (auto [range, step] : steps)
        EXPECT_FLOAT_EQ (model::curveDbLabelStep (range), step) << range;
    EXPECT_FLOAT_EQ (model::curveDbLabelStep (std::nanf ("")), 1.0f);

    // The label step follows the rung while the shown range eases: no label outside it.
    const auto dbTicks = model::curveDbTicks (10.0f, -10.0f, 12.0f);
    ASSERT_EQ (dbTicks.size(), 7u);
    EXPECT_EQ (dbTicks.front().label, "-9");
    EXPECT_EQ (dbTicks[3].label, "0");
    EXPECT_EQ (dbTicks.back().label, "+9");

    const std::pair<double, double> slopes[] { { 42, 48 }, { 48, 12 }, { 11.9, 12 }, { 12, 18 }, { 36, 48 } };
    for (auto [from, to] : slopes)
        EXPECT_DOUBLE_EQ (eq::nextSlope (from), to) << from;
}

TEST (EqLevelRange, StoredRangesSnapToPresetsAndTheFitGrowsAtOnceButShrinksOnlyWithHeadroom)
{
    const std::pair<float, float> snaps[] { { 9, 6 }, { 21, 12 }, { 100, 30 }, { 0, 3 }, { 4.4f, 3 } };
    for (auto [v, preset] : snaps)
        EXPECT_FLOAT_EQ (eq::snapToRangePreset (v), preset) << v;

    struct Case
    {
        float current, chosen, extent, fitted;
    };
    const Case fits[] {
        { 3, 3, 5.0f, 6 },    // a +5 dB bell on ±3 widens to 6
        { 6, 3, 2.8f, 6 },    // 2.8 > 90 % of 3: stays
        { 6, 3, 2.7f, 3 },    // 2.7 fits 90 % of 3: shrinks back
        { 12, 12, 40.0f, 30 }, // beyond every preset: the largest
        { 12, 12, 2.0f, 12 },  // never below the chosen range
        { 30, 6, 10.0f, 12 },  // shrinks to the first preset whose 90 % holds it
    };
    for (const auto& c : fits)
        EXPECT_FLOAT_EQ (eq::fitRange (c.current, c.chosen, c.extent), c.fitted) << c.current << " " << c.chosen << " " << c.extent;
}

TEST (EqLevelRange, EasesTowardTheRungWithItsTimeConstantAndSnapsWhenAsked)
{
    eq::LevelRange range;
    EXPECT_TRUE (range.takeStored (3.0f, 0.0f));
    EXPECT_FALSE (range.takeStored (3.2f, 0.0f)); // same preset: nothing new
    range.step (true, 0.0, false, 0.0f);
    EXPECT_FLOAT_EQ (range.shown(), 3.0f);

    // A step with no time passed cannot ease: it jumps.
    EXPECT_TRUE (range.step (false, 0.0, false, 5.0f));
    EXPECT_FLOAT_EQ (range.rung(), 6.0f);
    EXPECT_FLOAT_EQ (range.shown(), 6.0f);

    // The curve grows to 5 dB: the rung jumps to 6, the shown range eases 0.16 s per e-fold.
    range = {};
    range.takeStored (3.0f, 0.0f);
    range.step (true, 1000.0, false, 0.0f);
    EXPECT_TRUE (range.step (false, 1160.0, false, 5.0f));
    EXPECT_NEAR (range.shown(), 6.0 - 3.0 * std::exp (-1.0), 1e-4);
    range.step (false, 3000.0, false, 5.0f);
    EXPECT_FLOAT_EQ (range.shown(), 6.0f); // within 0.01 dB: exactly the rung
    EXPECT_FALSE (range.step (false, 3016.0, false, 5.0f));

    // Reduced motion and immediate steps jump.
    range.step (false, 3032.0, true, 20.0f);
    EXPECT_FLOAT_EQ (range.shown(), 30.0f);

    // The chip cycles from the preset in use: widened from 3 to 12 on its own, it chooses 30.
    eq::LevelRange widened;
    widened.takeStored (3.0f, 10.0f);
    EXPECT_FLOAT_EQ (widened.rung(), 12.0f);
    EXPECT_FLOAT_EQ (widened.cycle (10.0f), 30.0f);
    EXPECT_FLOAT_EQ (widened.cycle (10.0f), 3.0f);
    EXPECT_FLOAT_EQ (widened.rung(), 12.0f); // chosen 3, but the curve still needs 12
}

// The curves drawn from the overlay's band copies against the filter the audio path runs:
// the processor's own band states designed at the same rate.
class EqCurveVersusEngine : public testing::TestWithParam<double>
{
};

TEST_P (EqCurveVersusEngine, SumEqualsThePostEqualisersResponseWithinAHundredthOfADecibel)
{
    const double rate = GetParam();
    qv::room::RoomProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.prepareToPlay (rate, 512);

    // One band of every type, with values that exercise the bell's Q widening, cut-slope
    // snapping (27 dB/oct runs as 24), frequencies above the rate's limit and skewed Qs.
    struct Setting
    {
        int type;
        float hz, gain, q, slope;
        bool bypass;
    };
    const Setting settings[8] {
        { 0, 1000.0f, 7.5f, 1.3f, 12.0f, false }, { 1, 120.0f, -4.0f, 0.7071f, 12.0f, false },
        { 2, 8000.0f, 3.5f, 0.9f, 12.0f, false }, { 3, 35.0f, 0.0f, 0.71f, 27.0f, false },
        { 4, 26000.0f, 0.0f, 1.1f, 42.0f, false }, { 5, 3150.0f, 0.0f, 4.0f, 12.0f, false },
        { 0, 250.0f, -11.0f, 2.5f, 12.0f, false }, { 0, 5000.0f, 9.0f, 1.0f, 12.0f, true },
    };
    auto& tree = processor.getParameters();
    const auto set = [&] (int band, const char* field, float v)
    {
        auto* p = tree.getParameter (qv::room::postEqBandId (band, field));
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    eq::Bands bands;
    for (int b = 0; b < 8; ++b)
    {
        const auto& s = settings[b];
        set (b + 1, "on", 1.0f);
        set (b + 1, "type", static_cast<float> (s.type));
        set (b + 1, "freq_hz", s.hz);
        set (b + 1, "gain_db", s.gain);
        set (b + 1, "q", s.q);
        set (b + 1, "slope_db", s.slope);
        set (b + 1, "bypass", s.bypass ? 1.0f : 0.0f);
        // The overlay's copy: the real values read back from the normalised ones.
        const auto real = [&] (const char* field)
        {
            auto* p = tree.getParameter (qv::room::postEqBandId (b + 1, field));
            return static_cast<double> (p->convertFrom0to1 (p->getValue()));
        };
        bands[static_cast<size_t> (b)] = { true, s.bypass, s.type, real ("freq_hz"), real ("gain_db"), real ("q"), real ("slope_db") };
    }

    eq::Response response;
    ASSERT_TRUE (response.update (bands, true, rate));
    EXPECT_FALSE (response.update (bands, true, rate)); // unchanged inputs: no recomputation
    EXPECT_NEAR (response.freqs.back(), std::min (0.475 * rate, 30000.0), 1e-6);

    float worst = 0.0f;
    for (size_t i = 0; i < eq::kGridPoints; ++i)
    {
        std::complex<double> h = 1.0;
        for (int b = 1; b <= 8; ++b)
        {
            const auto state = processor.postEqBandState (b);
            if (! state.active())
                continue;
            qv::BandCoeffs coeffs;
            qv::designBand (state, rate, 1.0, coeffs);
            h *= qv::bandResponse (coeffs, response.freqs[i], rate);
        }
        const double engineDb = 20.0 * std::log10 (std::max (std::abs (h), 1e-12));
        worst = std::max (worst, static_cast<float> (std::abs (engineDb - response.sumDb[i])));
    }
    EXPECT_LT (worst, 0.01f);
    for (float v : response.bandDb[7]) // the bypassed band adds nothing
        ASSERT_EQ (v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, EqCurveVersusEngine, testing::Values (48000.0, 96000.0));

TEST (EqResponse, OffEqualiserFlattensTheSumAndOnlyBellsAndShelvesWidenTheRange)
{
    eq::Bands bands;
    bands[0] = { true, false, eq::bell, 1000.0, 12.0, 0.7071, 12.0 };
    bands[1] = { true, false, eq::lowCut, 200.0, 0.0, 0.71, 48.0 }; // -60 dB and more below 50 Hz
    eq::Response response;
    response.update (bands, true, 48000.0);
    EXPECT_NEAR (response.gainExtentDb(), 12.0f, 0.05f);

    response.update (bands, false, 48000.0);
    for (float v : response.sumDb)
        ASSERT_EQ (v, 0.0f);
    EXPECT_GT (*std::max_element (response.bandDb[0].begin(), response.bandDb[0].end()), 11.9f); // band curves remain
    EXPECT_NEAR (response.gainExtentDb(), 12.0f, 0.05f); // the on flag does not count
}
} // namespace
