#pragma once
// The brand typefaces (Archivo SemiBold and ExtraBold, made once from the embedded files and
// kept until the process ends) and the font helpers the kit's painters use. Message thread.

#include <juce_graphics/juce_graphics.h>

namespace qv::ui
{
juce::Typeface::Ptr brandTypefaceSemiBold();
juce::Typeface::Ptr brandTypefaceExtraBold();

namespace type
{
// Brand fonts of the given height, never below 9.5 points (a NaN height gives 9.5): smaller
// text is unreadable at the editor's smallest scale.
juce::Font semiBoldAt (float height);
juce::Font extraBoldAt (float height);
} // namespace type
} // namespace qv::ui
