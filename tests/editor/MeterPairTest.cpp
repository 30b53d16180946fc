#include "qv/editor/MeterPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::room::ui::detail::MeterPair;

namespace
{
constexpr double kTickMs = 1000.0 / 30.0;

// Runs ticks of silence from start to end (ms), the input peak given once at start.
struct Ticks
{
    MeterPair meter;
    double now = 10000.0;

    void tickAt (double t, float in, float out = 0.0f, bool reduced = false)
    {
        now = t;
        meter.tick (in, out, reduced, now);
    }
    void silenceUntil (double t)
    {
        while (now + kTickMs <= t + 1e-6)
            tickAt (now + kTickMs, 0.0f);
    }
};

TEST (MeterPair, AFullScalePeakFallsTwentyDbPerSecondAndItsHoldStaysOneAndAHalfSeconds)
{
    Ticks run;
    run.tickAt (run.now, 1.0f);
    const double start = run.now;
    EXPECT_NEAR (run.meter.shownDb[0], 0.0f, 1e-4);

    run.silenceUntil (start + 1000.0);
    EXPECT_NEAR (run.meter.shownDb[0], -20.0f, 0.1f);
    EXPECT_NEAR (run.meter.shownPeakDb[0], 0.0f, 1e-4f);
    run.silenceUntil (start + 1500.0);
    EXPECT_NEAR (run.meter.shownPeakDb[0], 0.0f, 1e-4f);
    run.silenceUntil (start + 2000.0);
    EXPECT_NEAR (run.meter.shownPeakDb[0], -10.0f, 0.1f);
    EXPECT_NEAR (run.meter.shownDb[0], -40.0f, 0.1f);
    // The output stayed silent throughout.
    EXPECT_EQ (run.meter.shownDb[1], MeterPair::kSilentDb);
}

TEST (MeterPair, UnusablePeaksAreSilenceAndALongGapStepsHalfASecond)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -0.5f })
    {
        SCOPED_TRACE (bad);
        Ticks run;
        run.tickAt (run.now, bad, bad);
        EXPECT_EQ (run.meter.level[0], 0.0f);
        EXPECT_EQ (run.meter.shownDb[0], MeterPair::kSilentDb);
        EXPECT_EQ (run.meter.shownPeakDb[1], MeterPair::kSilentDb);
    }

    Ticks run;
    run.tickAt (run.now, 1.0f);
    run.tickAt (run.now + 2000.0, 0.0f); // a stalled timer: counts as 0.5 s
    EXPECT_NEAR (run.meter.shownDb[0], -10.0f, 0.01f);
}

TEST (MeterPair, RepaintsOnlyForVisibleMovesAndReducedMotionFollowsEachPeak)
{
    Ticks run;
    EXPECT_TRUE (run.meter.tick (0.5f, 0.0f, false, run.now));
    const auto dbToGain = [] (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); };
    const float held = run.meter.shownDb[0];
    // Rising by 0.04 dB (no time passes): the hold follows but the display does not move.
    EXPECT_FALSE (run.meter.tick (dbToGain (held + 0.04), 0.0f, false, run.now));
    EXPECT_TRUE (run.meter.tick (dbToGain (held + 0.2), 0.0f, false, run.now));

    // Reduced motion repaints at once, drops the hold and shows each peak as it comes.
    EXPECT_TRUE (run.meter.tick (dbToGain (held + 0.2), 0.0f, true, run.now + 1.0));
    EXPECT_EQ (run.meter.holdDb[0], MeterPair::kSilentDb);
    run.tickAt (run.now + kTickMs, 0.1f, 0.0f, true);
    EXPECT_NEAR (run.meter.shownDb[0], -20.0f, 1e-3f);
    run.tickAt (run.now + kTickMs, 0.0f, 0.0f, true);
    EXPECT_EQ (run.meter.shownDb[0], MeterPair::kSilentDb);
}

TEST (MeterPair, ASilentMeterIsDrawnAtHalfOpacity)
{
    const auto trackPixel = [] (MeterPair& m)
    {
        m.setBounds (0, 0, 44, 78);
        const juce::Image image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (11, 20); // inside the input track, above any fill
    };
    MeterPair silent, playing;
    playing.tick (0.01f, 0.0f, false, 5000.0); // -40 dB
    EXPECT_LT (trackPixel (silent).getAlpha(), 160);
    EXPECT_GT (trackPixel (playing).getAlpha(), 240);
}
} // namespace
