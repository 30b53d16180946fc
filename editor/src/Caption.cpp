/*
 * Draws a section caption: the text upper-cased, in the palette's soft text colour, in a small
 * semi-bold face with slight extra letter spacing.
 */
#include "qv/editor/Caption.h"

#include "qv/ui_kit/Typefaces.h"

namespace qv::room::ui
{
void drawCaption (juce::Graphics& g, const Palette& palette, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification)
{
    g.setColour (palette.softText);
    g.setFont (qv::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    g.drawText (text.toUpperCase(), area, justification, false);
}
} // namespace qv::room::ui
