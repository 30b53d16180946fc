/*
 * Builds Archivo fonts from the embedded font data; both typefaces are made together on the first
 * call and kept for every later call.
 */
#include "qv/ui_kit/Archivo.h"

#include "qv/ui_kit/BrandFonts.h"

namespace qv::room::ui
{
namespace
{
// Its own pair of faces, made together on the first call.
struct Faces
{
    juce::Typeface::Ptr semiBold = juce::Typeface::createSystemTypefaceFor (
        fonts::ArchivoSemiBold_ttf, static_cast<size_t> (fonts::ArchivoSemiBold_ttfSize));
    juce::Typeface::Ptr extraBold = juce::Typeface::createSystemTypefaceFor (
        fonts::ArchivoExtraBold_ttf, static_cast<size_t> (fonts::ArchivoExtraBold_ttfSize));
};

const Faces& faces()
{
    // A function-local static, so it is built once, on first use.
    static const Faces f;
    return f;
}
} // namespace

juce::Font archivo (float height, bool extraBold)
{
    const Faces& f = faces();
    return juce::Font (juce::FontOptions (extraBold ? f.extraBold : f.semiBold).withHeight (height));
}
} // namespace qv::room::ui
