/*
 * Loads the two embedded font faces once each into function-local statics and builds fonts from
 * them at a readable height.
 */
#include "qv/ui_kit/Typefaces.h"

#include "qv/ui_kit/BrandFonts.h"

#include <cmath>

namespace qv::ui
{
namespace
{
constexpr float kMinimumHeight = 9.5f;

float readableHeight (float height)
{
    // NaN fails every comparison, so it is tested explicitly. Example: 8 or NaN give 9.5, and 12
    // stays 12.
    return std::isnan (height) || height < kMinimumHeight ? kMinimumHeight : height;
}
} // namespace

juce::Typeface::Ptr brandTypefaceSemiBold()
{
    // The static is initialised once, on the first call, and every later call returns the same
    // typeface.
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        fonts::ArchivoSemiBold_ttf, static_cast<size_t> (fonts::ArchivoSemiBold_ttfSize));
    return face;
}

juce::Typeface::Ptr brandTypefaceExtraBold()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        fonts::ArchivoExtraBold_ttf, static_cast<size_t> (fonts::ArchivoExtraBold_ttfSize));
    return face;
}

namespace type
{
juce::Font semiBoldAt (float height)
{
    return juce::Font (juce::FontOptions (readableHeight (height)).withTypeface (brandTypefaceSemiBold()));
}

juce::Font extraBoldAt (float height)
{
    return juce::Font (juce::FontOptions (readableHeight (height)).withTypeface (brandTypefaceExtraBold()));
}
} // namespace type
} // namespace qv::ui
