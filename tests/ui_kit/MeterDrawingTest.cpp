/*
 * Paints the meter helpers into small images and checks them pixel by pixel: paintLevelFill for
 * the level bar's fill, clip mark and peak line, paintHeader for the caption, and powerIconPath
 * for the icon's outline. Every bar check goes through bar(), which paints one 8 by 100 bar at
 * (10, 20) in the aqua theme over kGround. All row numbers in the tables are therefore image
 * coordinates. Colours are compared with near at its default tolerance of 3 unless a check gives
 * another.
 */
#include "qv/ui_kit/MeterDrawing.h"
#include "qv/ui_kit/PowerIcon.h"

#include "Pixels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qv::test::near;
using qv::ui::Theme;
using qv::ui::ThemeId;

// A bar 8 wide and 100 high at (10, 20); probes down the middle column, away from the corners.
constexpr int kLeft = 10, kTop = 20, kHeight = 100, kBottom = kTop + kHeight, kProbeX = 14;
using qv::test::kGround;

// The 30 by 140 canvas leaves a margin round the bar, so anything painted outside it shows up as
// ink. Callers pass a peak of -100 dB, under the -60 dB floor, when only the fill matters, and a
// level of -200 dB when only the peak line does.
juce::Image bar (float level, float peak, float minDb = -60.0f, float maxDb = 0.0f)
{
    juce::Image image = qv::test::canvas (30, 140, kGround);
    juce::Graphics g (image);
    qv::ui::meter::paintLevelFill (g, { float (kLeft), float (kTop), 8.0f, float (kHeight) },
                                   Theme::forId (ThemeId::aqua), level, peak, minDb, maxDb);
    return image;
}

bool painted (const juce::Image& image, int y) { return ! near (image.getPixelAt (kProbeX, y), kGround); }

TEST (MeterBar, FillRisesWithTheLevelAndTheClipMarkShowsAtTheTop)
{
    const Theme t = Theme::forId (ThemeId::aqua);
    struct Row
    {
        float level;
        int fillTop; // first painted row of the fill, kBottom for none
        bool clip;
    };
    // Worked case: -30 dB on the -60..0 range is half way, so the fill covers 50 of the 100 rows
    // and starts at row 20 + 50 = 70. Levels at or under the floor, and NaN, paint nothing; 0 dB
    // and above fill to the top and add the clip mark.
    for (const Row row : { Row { -60.0f, kBottom, false }, Row { -90.0f, kBottom, false },
                           Row { -30.0f, kTop + 50, false }, Row { 0.0f, kTop, true }, Row { 6.0f, kTop, true },
                           Row { std::nanf (""), kBottom, false } })
    {
        SCOPED_TRACE (row.level);
        const juce::Image image = bar (row.level, -100.0f);
        // The row above the fill and the first row under the bar stay clear; the fill's first and
        // last rows are painted only when there is a fill at all.
        EXPECT_FALSE (painted (image, row.fillTop - 1));
        EXPECT_EQ (painted (image, row.fillTop), row.fillTop < kBottom);
        EXPECT_EQ (painted (image, kBottom - 1), row.fillTop < kBottom);
        EXPECT_FALSE (painted (image, kBottom));
        // The clip mark lies on row kTop + 1 and is thin: row kTop + 4 is never in the warning
        // colour, clipped or not.
        EXPECT_EQ (near (image.getPixelAt (kProbeX, kTop + 1), t.warning), row.clip);
        EXPECT_FALSE (near (image.getPixelAt (kProbeX, kTop + 4), t.warning));
    }

    // The fill is a gradient: lighter accent at the top of the bar, darker at the bottom.
    const juce::Image full = bar (-1.0f, -100.0f);
    EXPECT_GT (full.getPixelAt (kProbeX, kTop + 3).getBrightness(), full.getPixelAt (kProbeX, kBottom - 2).getBrightness());
}

TEST (MeterBar, PeakLineSitsAtItsLevelAndStaysInsideTheBar)
{
    const Theme t = Theme::forId (ThemeId::aqua);
    const juce::Colour held = t.accent2.brighter (0.45f);
    // The line is two rows high and clamped into the bar: +12 dB sits at the top like 0 dB, and
    // -59.99 dB, just above the floor, sits on the lowest two rows. A peak at the floor or NaN
    // draws no line. Peaks at or above the range's top use the warning colour, the rest the
    // brightened accent2.
    struct Row
    {
        float peak, minDb, maxDb;
        int lineTop; // -1 for no line
        juce::Colour colour;
    };
    // At -30 of -60..0 the line's top is bottom - 0.5 * 100 - 1.
    for (const Row row : { Row { -30.0f, -60.0f, 0.0f, kBottom - 51, held },
                           Row { -60.0f, -60.0f, 0.0f, -1, held },
                           Row { 0.0f, -60.0f, 0.0f, kTop, t.warning },
                           Row { 12.0f, -60.0f, 0.0f, kTop, t.warning },
                           Row { -59.99f, -60.0f, 0.0f, kBottom - 2, held },
                           // An empty range: the line lies on the bottom, in the warning colour.
                           Row { -5.0f, -10.0f, -10.0f, kBottom - 2, t.warning },
                           Row { std::nanf (""), -60.0f, 0.0f, -1, held } })
    {
        SCOPED_TRACE (row.peak);
        // With the level far under the floor there is no fill, so all ink is the peak line, and
        // its bounds must be exactly the bar's 8 columns by two rows.
        const juce::Image image = bar (-200.0f, row.peak, row.minDb, row.maxDb);
        const auto ink = qv::test::inkBounds (image, image.getBounds(), kGround);
        if (row.lineTop < 0)
        {
            EXPECT_TRUE (ink.isEmpty());
            continue;
        }
        EXPECT_EQ (ink, juce::Rectangle<int> (kLeft, row.lineTop, 8, 2));
        EXPECT_TRUE (near (image.getPixelAt (kProbeX, row.lineTop), row.colour));
    }
}

TEST (MeterBar, AnEmptyRangeDrawsNoFillButStillMarksClipping)
{
    const Theme t = Theme::forId (ThemeId::aqua);
    const juce::Image image = bar (-10.0f, -100.0f, -10.0f, -10.0f);
    EXPECT_TRUE (near (image.getPixelAt (kProbeX, kTop + 1), t.warning));
    EXPECT_FALSE (painted (image, kTop + 10));
    EXPECT_FALSE (painted (image, kBottom - 1));
}

TEST (MeterCaption, UpperCaseDimTextCentredInItsArea)
{
    const Theme t = Theme::forId (ThemeId::violet);
    auto caption = [&] (const juce::String& text)
    {
        juce::Image image = qv::test::canvas (80, 30, t.background);
        juce::Graphics g (image);
        qv::ui::meter::paintHeader (g, text, { 10.3f, 5.4f, 60.0f, 20.0f }, t);
        return image;
    };
    // Lower- and upper-case text must give identical images, so the caption is drawn upper-cased.
    const juce::Image lower = caption ("in");
    const juce::Image upper = caption ("IN");
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ (lower.getPixelAt (x, y), upper.getPixelAt (x, y)) << x << ", " << y;

    const auto ink = qv::test::inkBounds (upper, upper.getBounds(), t.background);
    ASSERT_FALSE (ink.isEmpty());
    // The area starts at fractional (10.3, 5.4), yet the ink must stay within the whole-pixel box
    // (10, 5, 60, 20) and centre within 2 pixels of its middle (40, 15).
    EXPECT_TRUE (juce::Rectangle<int> (10, 5, 60, 20).contains (ink));
    EXPECT_NEAR (ink.getCentreX(), 40, 2);
    EXPECT_NEAR (ink.getCentreY(), 15, 2);
    EXPECT_TRUE (near (qv::test::brightest (upper, ink), t.dimText, 12));
}

TEST (PowerIcon, ArcOpensAtTheTopWithButtEndsAndTheStrokeHasRoundEnds)
{
    const juce::Path icon = qv::ui::powerIconPath();
    EXPECT_TRUE (juce::Rectangle<float> (0, 0, 16, 16).contains (icon.getBounds()));

    // Points on the arc's centre line: centre (8, 8.96), radius 4.8, angle 0 at the top and
    // growing clockwise, since x uses sin and y uses minus cos.
    auto onCircle = [] (float angle, float radius = 4.8f)
    { return juce::Point<float> (8.0f + radius * std::sin (angle), 8.96f - radius * std::cos (angle)); };
    struct Row
    {
        juce::Point<float> p;
        bool inside;
        const char* what;
    };
    // The gap at the top covers angle 0.3 but not 0.7, and 5.81 is about 2π minus 0.47, probing
    // the other end the same way. Along x = 8 the stroke reaches y = 2.5 but not 2.0, and the
    // circle's centre is empty.
    for (const Row& row : { Row { onCircle (0.7f), true, "arc beside the gap" },
                            Row { onCircle (3.1416f), true, "arc bottom" },
                            Row { onCircle (-1.5708f), true, "arc left" },
                            Row { onCircle (0.3f), false, "in the gap" },
                            // A round cap would reach 0.65 past the end, about 0.135 radians.
                            Row { onCircle (0.47f), false, "just past the arc's end" },
                            Row { onCircle (5.81f), false, "just past the arc's other end" },
                            Row { { 8.0f, 3.2f }, true, "stroke top" },
                            Row { { 8.0f, 2.5f }, true, "stroke's round cap" },
                            Row { { 8.0f, 2.0f }, false, "above the stroke" },
                            Row { { 8.0f, 8.96f }, false, "centre" } })
        EXPECT_EQ (icon.contains (row.p), row.inside) << row.what;
}
} // namespace
