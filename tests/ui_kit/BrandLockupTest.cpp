#include "qv/ui_kit/BrandLockup.h"
#include "qv/ui_kit/Typefaces.h"

#include "Pixels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qv::ui::BrandLockup;
using qv::ui::Theme;
using qv::ui::ThemeId;

juce::Font brand (juce::Typeface::Ptr face, float height)
{
    return juce::Font (juce::FontOptions (height).withTypeface (face).withKerningFactor (-0.01f));
}

juce::Image paintAt (BrandLockup& lockup, int width, int height, juce::Colour ground)
{
    lockup.setSize (width, height);
    auto image = qv::test::canvas (std::max (width, 1), std::max (height, 1), ground);
    juce::Graphics g (image);
    lockup.paint (g);
    return image;
}

TEST (BrandLockup, IdealWidthIsTheMarkTheGapAndBothWordsAtTwoThirdsOfTheHeight)
{
    const Theme theme = Theme::forId (ThemeId::violet);
    BrandLockup lockup (theme, "ROOM");
    for (const int h : { 24, 48 })
    {
        SCOPED_TRACE (h);
        const float text = 0.66f * static_cast<float> (h);
        const float words = juce::GlyphArrangement::getStringWidth (brand (qv::ui::brandTypefaceExtraBold(), text), "QUORVANE")
                          + juce::GlyphArrangement::getStringWidth (brand (qv::ui::brandTypefaceSemiBold(), text), " ROOM");
        EXPECT_EQ (lockup.idealWidth (h), static_cast<int> (std::ceil (static_cast<float> (h) * (1.0f + 4.0f / 11.0f) + words)));
    }
    // At the header's 24 points: 24 + 8.727273 + the words at 15.84.
    const auto m = lockup.computeMetrics (24);
    EXPECT_FLOAT_EQ (m.markSize, 24.0f);
    EXPECT_NEAR (m.gap, 8.727273f, 1e-5f);
    EXPECT_FLOAT_EQ (m.wordmarkFont.getHeight(), 15.84f);
    EXPECT_EQ (m.wordmarkFont.getTypefacePtr(), qv::ui::brandTypefaceExtraBold());
    EXPECT_EQ (m.productFont.getTypefacePtr(), qv::ui::brandTypefaceSemiBold());
    // A longer product name needs more room.
    BrandLockup longer (theme, "ROOM PLUS");
    EXPECT_GT (longer.idealWidth (24), lockup.idealWidth (24));
}

TEST (BrandLockup, EverythingItDrawsFitsInItsIdealWidthAndAZeroHeightDrawsNothing)
{
    const Theme theme = Theme::forId (ThemeId::amber);
    BrandLockup lockup (theme, "ROOM");
    for (const int h : { 24, 48 })
    {
        SCOPED_TRACE (h);
        const int ideal = lockup.idealWidth (h);
        // Painted on a wider canvas, the ink ends inside the ideal width and near its end
        // (nothing clipped, no large blank tail).
        const auto image = paintAt (lockup, ideal + 40, h, juce::Colours::black);
        const auto ink = qv::test::inkBounds (image, image.getBounds(), juce::Colours::black, 8);
        EXPECT_EQ (ink.getX(), 0);
        EXPECT_LE (ink.getRight(), ideal);
        EXPECT_GE (ink.getRight(), ideal - h / 6);
        // The product name is in the accent, the wordmark in the text colour.
        const juce::Rectangle<int> product (ink.getRight() - h, 0, h, h);
        EXPECT_GT (qv::test::countNear (image, product, theme.accent, 12), 2 * h);
        const juce::Rectangle<int> wordmark (h * 3 / 2, 0, h * 2, h);
        EXPECT_GT (qv::test::countNear (image, wordmark, theme.text, 12), 2 * h);
    }

    const auto empty = paintAt (lockup, 120, 0, juce::Colours::black);
    EXPECT_EQ (qv::test::countNear (empty, empty.getBounds(), juce::Colours::black, 0), 120);
}

TEST (BrandLockup, TheMarkIsABellCurveWithADotAtItsCrestCutOutOfTheLine)
{
    const Theme theme = Theme::forId (ThemeId::verdant);
    BrandLockup lockup (theme, "ROOM");
    const auto image = paintAt (lockup, 72, 72, juce::Colours::black); // one unit is one pixel
    EXPECT_TRUE (qv::test::near (image.getPixelAt (36, 21), theme.accentLight, 6)) << "the dot";
    // The cut around the dot shows the tile; the line beside it and at its feet is accent.
    for (const auto& cut : { juce::Point<int> (30, 21), juce::Point<int> (42, 21) })
        EXPECT_TRUE (qv::test::near (image.getPixelAt (cut.x, cut.y), theme.surface, 6)) << cut.toString();
    for (const auto& line : { juce::Point<int> (12, 51), juce::Point<int> (60, 51) })
        EXPECT_TRUE (qv::test::near (image.getPixelAt (line.x, line.y), theme.accent, 10)) << line.toString();
    // Below the curve's middle, inside the tile: the tile's own colour.
    EXPECT_TRUE (qv::test::near (image.getPixelAt (36, 50), theme.surface, 3));
    // The rounded corner leaves the ground outside the tile.
    EXPECT_TRUE (qv::test::near (image.getPixelAt (1, 1), juce::Colours::black, 3));
}

TEST (BrandLockup, AboutTitleNamesTheProductAndTheVersionWhenThereIsOne)
{
    const Theme theme = Theme::forId (ThemeId::violet);
    BrandLockup lockup (theme, "ROOM");
    EXPECT_EQ (lockup.aboutTitleText(), "QUORVANE ROOM");
    lockup.version = "1.0.0";
    EXPECT_EQ (lockup.aboutTitleText(), "QUORVANE ROOM   v1.0.0");
    EXPECT_EQ (lockup.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_NE (lockup.createAccessibilityHandler(), nullptr);
}
} // namespace
