/*
 * Checks the embedded brand fonts. The resource table must match the font files in the
 * QV_FONTS_DIR directory byte for byte and refuse unknown names. The kit's typeface accessors must
 * return one shared face per weight, separate from the pair the product's archivo accessor keeps.
 * The kit's font helpers must raise small or invalid heights to a minimum, which archivo does not.
 * The two weights must also draw visibly different text.
 */
#include "qv/ui_kit/Archivo.h"
#include "qv/ui_kit/BrandFonts.h"
#include "qv/ui_kit/Typefaces.h"

#include "Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// EXPECT rather than ASSERT, so a failed load records the file name and returns an empty block,
// which then fails the size check in the caller.
juce::MemoryBlock fontFile (const char* name)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (juce::File (QV_FONTS_DIR).getChildFile (name).loadFileAsData (bytes)) << name;
    return bytes;
}

TEST (BrandFonts, ResourcesHoldTheFontFilesByteForByte)
{
    struct Row
    {
        const char* name;
        const char* file;
    };
    // Each resource name is paired with the file it was made from, in the table's order.
    const Row rows[] { { "ArchivoSemiBold_ttf", "Archivo-SemiBold.ttf" },
                       { "ArchivoExtraBold_ttf", "Archivo-ExtraBold.ttf" } };
    // ASSERT stops the test here, so the loop's fixed range of two never reads past a shorter
    // table.
    ASSERT_EQ (qv::fonts::namedResourceListSize, 2);
    for (int i = 0; i < 2; ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (qv::fonts::namedResourceList[i], row.name);
        EXPECT_STREQ (qv::fonts::originalFilenames[i], row.file);
        EXPECT_STREQ (qv::fonts::getNamedResourceOriginalFilename (row.name), row.file);

        const juce::MemoryBlock file = fontFile (row.file);
        // Starting at -1 means an out-parameter left unset cannot match the file's size.
        int size = -1;
        const char* data = qv::fonts::getNamedResource (row.name, size);
        ASSERT_NE (data, nullptr);
        // ASSERT stops before memcmp could read past the end of the smaller buffer.
        ASSERT_EQ (static_cast<size_t> (size), file.getSize());
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0);
    }
}

TEST (BrandFonts, UnknownNamesFindNothing)
{
    // "BS" hashes like "Ar" (31 * 'A' + 'r' == 31 * 'B' + 'S'), so the first name collides
    // with the SemiBold resource's hash and must still be refused.
    for (const char* name : { "BSchivoSemiBold_ttf", "Archivo", "", "archivosemibold_ttf", (const char*) nullptr })
    {
        // A null name is traced as "null", since a null char pointer cannot be streamed as text.
        SCOPED_TRACE (name == nullptr ? "null" : name);
        // Starting at 99 shows that a miss resets size to 0 rather than leaving it untouched.
        int size = 99;
        EXPECT_EQ (qv::fonts::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (qv::fonts::getNamedResourceOriginalFilename (name), nullptr);
    }
}

TEST (BrandFonts, TypefacesAreTheEmbeddedArchivoWeightsMadeOnce)
{
    const auto semi = qv::ui::brandTypefaceSemiBold();
    const auto extra = qv::ui::brandTypefaceExtraBold();
    ASSERT_NE (semi, nullptr);
    ASSERT_NE (extra, nullptr);
    // A second call returning the same pointer shows each face is made once and then shared.
    EXPECT_EQ (semi, qv::ui::brandTypefaceSemiBold());
    EXPECT_EQ (extra, qv::ui::brandTypefaceExtraBold());
    EXPECT_EQ (semi->getName(), "Archivo");
    EXPECT_EQ (extra->getName(), "Archivo");
    EXPECT_EQ (semi->getStyle(), "SemiBold");
    EXPECT_EQ (extra->getStyle(), "ExtraBold");

    // The product's accessor keeps a pair of its own, of the same faces.
    const auto own = qv::room::ui::archivo (12.0f, false).getTypefacePtr();
    const auto ownExtra = qv::room::ui::archivo (12.0f, true).getTypefacePtr();
    // archivo's faces are different objects from the kit's, though they have the same styles.
    EXPECT_NE (own, semi);
    EXPECT_EQ (own->getStyle(), "SemiBold");
    EXPECT_EQ (ownExtra->getStyle(), "ExtraBold");
    // A different height still reuses the same face object.
    EXPECT_EQ (own, qv::room::ui::archivo (30.0f, false).getTypefacePtr());
}

TEST (BrandFonts, KitFontsKeepAReadableMinimumHeightTheProductAccessorDoesNot)
{
    struct Row
    {
        float asked, kit;
    };
    // Each row holds a requested height and the height the kit's fonts are expected to use. 6, -3
    // and NaN all become 9.5, while 9.5 and 12 are kept as given.
    for (const Row row : { Row { 6.0f, 9.5f }, Row { 9.5f, 9.5f }, Row { 12.0f, 12.0f }, Row { -3.0f, 9.5f },
                           Row { std::nanf (""), 9.5f } })
    {
        SCOPED_TRACE (row.asked);
        const juce::Font semi = qv::ui::type::semiBoldAt (row.asked);
        const juce::Font extra = qv::ui::type::extraBoldAt (row.asked);
        EXPECT_FLOAT_EQ (semi.getHeight(), row.kit);
        EXPECT_FLOAT_EQ (extra.getHeight(), row.kit);
        EXPECT_EQ (semi.getTypefacePtr(), qv::ui::brandTypefaceSemiBold());
        EXPECT_EQ (extra.getTypefacePtr(), qv::ui::brandTypefaceExtraBold());
    }
    // archivo keeps 6 and 40 unchanged, unlike the kit's helpers.
    EXPECT_FLOAT_EQ (qv::room::ui::archivo (6.0f, false).getHeight(), 6.0f);
    EXPECT_FLOAT_EQ (qv::room::ui::archivo (40.0f, true).getHeight(), 40.0f);
}

TEST (BrandFonts, TheTwoWeightsDrawDifferentGlyphs)
{
    // If a face failed to load, the font would fall back to one system face for both.
    const juce::String text ("Room 42");
    const float semiWidth = juce::GlyphArrangement::getStringWidth (qv::ui::type::semiBoldAt (20.0f), text);
    const float extraWidth = juce::GlyphArrangement::getStringWidth (qv::ui::type::extraBoldAt (20.0f), text);
    // Over 40 points at size 20 shows that real glyphs were measured, and a wider ExtraBold shows
    // that the two faces differ.
    EXPECT_GT (semiWidth, 40.0f);
    EXPECT_GT (extraWidth, semiWidth);

    // Draws the text in white, centred on a 120 by 40 black canvas, and counts the pixels brighter
    // than 0.5.
    auto ink = [&] (const juce::Font& font)
    {
        juce::Image image = qv::test::canvas (120, 40, juce::Colours::black);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, image.getBounds(), juce::Justification::centred);
        return qv::test::count (image, image.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.5f; });
    };
    const int semiInk = ink (qv::ui::type::semiBoldAt (20.0f));
    EXPECT_GT (semiInk, 100);
    // The heavier weight lights more pixels than SemiBold, which itself must light over 100.
    EXPECT_GT (ink (qv::ui::type::extraBoldAt (20.0f)), semiInk);
}
} // namespace
