// The spectrum behind the equaliser curves: frame taking, 1/12-octave smoothing, rise and
// fall, the repaint decision, its reach and the capture switching.

#include "qv/editor/EqAnalyserView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qv::room::ui::EqSpectrum;
using qv::analysis::DisplayFrame;

// An analyser stand-in: counts capture switches and hands out the frame it holds.
struct FakeAnalyser
{
    int captureOn = 0, captureOff = 0;
    bool hasFrame = true;
    DisplayFrame frame;

    FakeAnalyser()
    {
        frame.sequence = 1;
        frame.traceCount = 2;
        frame.traces[0].source = 0;
        frame.traces[1].source = 1;
        for (int i = 0; i < 512; ++i)
            frame.frequencies[static_cast<size_t> (i)] = static_cast<float> (10.0 * std::pow (2280.0, i / 511.0)); // 10 Hz .. 22.8 kHz
        level (-60.0f);
    }
    void level (float db)
    {
        for (auto& t : frame.levelDb)
            t.fill (db);
    }
    EqSpectrum::Feed feed()
    {
        return { [this] (bool on) { ++(on ? captureOn : captureOff); },
                 [this] (DisplayFrame& out)
                 {
                     if (hasFrame)
                         out = frame;
                     return hasFrame;
                 } };
    }
};

TEST (EqSpectrum, CapturesOnlyWhileShowingAndReleasesWhenDestroyedShowing)
{
    FakeAnalyser analyser;
    {
        EqSpectrum spectrum (analyser.feed());
        EXPECT_FALSE (spectrum.tick (1.0, false)); // hidden: takes nothing
        spectrum.setShowing (true);
        spectrum.setShowing (true);
        spectrum.setShowing (false);
        spectrum.setShowing (true);
        EXPECT_EQ (analyser.captureOn, 2);
        EXPECT_EQ (analyser.captureOff, 1);
    }
    EXPECT_EQ (analyser.captureOff, 2);
}

TEST (EqSpectrum, SmoothsAPeakTriangularlyOverTwoBinsEachSideAtFortyEightKilohertz)
{
    FakeAnalyser analyser;
    analyser.level (0.0f);
    analyser.frame.levelDb[1][100] = 90.0f;
    EqSpectrum spectrum (analyser.feed());
    spectrum.setShowing (true);
    EXPECT_TRUE (spectrum.tick (1.0, false));
    // h = 2: weights 1 2 3 2 1, sum 9.
    EXPECT_FLOAT_EQ (spectrum.target (1)[100], 30.0f);
    EXPECT_FLOAT_EQ (spectrum.target (1)[99], 20.0f);
    EXPECT_FLOAT_EQ (spectrum.target (1)[98], 10.0f);
    EXPECT_FLOAT_EQ (spectrum.target (1)[97], 0.0f);

    // A frame whose first frequency is 0 smooths over one bin each side (weights 1 2 1).
    analyser.frame.sequence = 2;
    analyser.frame.frequencies[0] = 0.0f;
    spectrum.tick (1.01, false);
    EXPECT_FLOAT_EQ (spectrum.target (1)[100], 45.0f);
    EXPECT_FLOAT_EQ (spectrum.target (1)[98], 0.0f);
}

TEST (EqSpectrum, RisesFastFallsSlowIgnoresRepeatedFramesAndCapsLongGaps)
{
    FakeAnalyser analyser;
    EqSpectrum spectrum (analyser.feed());
    spectrum.setShowing (true);
    ASSERT_TRUE (spectrum.tick (10.0, false)); // first copy: -60 everywhere
    EXPECT_FLOAT_EQ (spectrum.display (1).curve[200], -60.0f);

    // A new frame 20 dB up: rise with 15 ms.
    analyser.frame.sequence = 2;
    analyser.level (-40.0f);
    EXPECT_TRUE (spectrum.tick (10.015, false));
    EXPECT_NEAR (spectrum.display (1).curve[200], -40.0f - 20.0f * std::exp (-1.0f), 1e-3f);

    // Down again: the same frame number is ignored, the curve keeps heading to -40.
    analyser.level (-80.0f);
    spectrum.tick (10.030, false);
    EXPECT_NEAR (spectrum.display (1).curve[200], -40.0f - 20.0f * std::exp (-2.0f), 1e-3f);

    // A new frame 40 dB down: falls with 180 ms; a 1 s gap counts as 0.25 s.
    analyser.frame.sequence = 3;
    const float before = spectrum.display (1).curve[200];
    spectrum.tick (11.030, false);
    EXPECT_NEAR (spectrum.display (1).curve[200], -80.0f + (before + 80.0f) * std::exp (-0.25f / 0.18f), 1e-3f);

    // Settled: no repaint asked.
    for (double t = 11.05; t < 14.0; t += 0.25)
        spectrum.tick (t, false);
    EXPECT_FALSE (spectrum.tick (14.0, false));
}

TEST (EqSpectrum, FirstTickAfterShowingMovesNothingButStillAsksForARepaint)
{
    FakeAnalyser analyser;
    EqSpectrum spectrum (analyser.feed());
    spectrum.setShowing (true);
    spectrum.tick (1.0, false);
    spectrum.setShowing (false);
    analyser.frame.sequence = 2;
    analyser.level (-30.0f);
    spectrum.setShowing (true);
    EXPECT_TRUE (spectrum.tick (5.0, false));
    EXPECT_FLOAT_EQ (spectrum.display (1).curve[0], -60.0f);
}

TEST (EqSpectrum, ReducedMotionReplacesTheCurvesAtOnce)
{
    FakeAnalyser analyser;
    EqSpectrum spectrum (analyser.feed());
    spectrum.setShowing (true);
    spectrum.tick (1.0, true);
    analyser.frame.sequence = 2;
    analyser.level (-20.0f);
    EXPECT_TRUE (spectrum.tick (1.016, true));
    EXPECT_FLOAT_EQ (spectrum.display (0).curve[300], -20.0f);
    EXPECT_FALSE (spectrum.tick (1.032, true));
}

TEST (EqSpectrum, DrawnTopAndPaintingStayInsideThePlot)
{
    FakeAnalyser analyser;
    EqSpectrum spectrum (analyser.feed());
    const qv::ui::model::CoordMap map { { 16.0f, 50.0f, 1014.0f, 372.0f }, 48000.0, 12.0f, -12.0f };
    EXPECT_FLOAT_EQ (spectrum.drawnTop (map), 422.0f); // nothing yet: the bottom
    spectrum.setShowing (true);

    struct Case
    {
        float level, top;
    };
    // The level axis runs from -120 dB at the bottom to 0 dB at the top, clamped.
    for (auto [level, top] : { Case { -60.0f, 236.0f }, Case { 10.0f, 50.0f }, Case { -200.0f, 422.0f } })
    {
        analyser.frame.sequence += 1;
        analyser.level (level);
        spectrum.tick (1.0, true);
        EXPECT_FLOAT_EQ (spectrum.drawnTop (map), top) << level;
    }

    // The trace after the equaliser is a filled accent trace: the plot's top left stays empty
    // at -60 dB and the area under the curve is tinted.
    analyser.frame.sequence += 1;
    analyser.level (-60.0f);
    spectrum.tick (2.0, true);
    juce::Image image (juce::Image::ARGB, 1060, 460, true);
    {
        juce::Graphics g (image);
        spectrum.paint (g, map, qv::ui::Theme::forId (qv::ui::ThemeId::violet));
    }
    EXPECT_EQ (image.getPixelAt (500, 150).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (500, 236).getAlpha(), 200); // the stroke at -60 dB
    EXPECT_GT (image.getPixelAt (500, 300).getAlpha(), 0);   // the fill beneath
    EXPECT_EQ (image.getPixelAt (1045, 300).getAlpha(), 0);  // nothing right of the plot
}
} // namespace
