// The up-down badge shown over the listener or the source while its height can be dragged.

#include "RoomViewImpl.h"

namespace qv::room::ui
{
// Draws an 18-point dark disc centred on `at`, outlined in the accent colour, with a vertical stem
// and two arrowheads stroked in the text colour.
void RoomView::Impl::drawHeightHandle (juce::Graphics& g, const Palette& palette, juce::Point<float> at) const
{
    const auto circle = juce::Rectangle<float> (18.0f, 18.0f).withCentre (at);
    g.setColour (juce::Colour (0xd9060708));
    g.fillEllipse (circle);
    g.setColour (palette.accent);
    g.drawEllipse (circle, 1.2f);
    juce::Path arrows;
    // The stem and the two open arrowheads are separate subpaths, so no line joins them.
    arrows.startNewSubPath (at.translated (0.0f, -5.0f));
    arrows.lineTo (at.translated (0.0f, 5.0f));
    arrows.startNewSubPath (at.translated (-3.0f, -2.5f));
    arrows.lineTo (at.translated (0.0f, -5.5f));
    arrows.lineTo (at.translated (3.0f, -2.5f));
    arrows.startNewSubPath (at.translated (-3.0f, 2.5f));
    arrows.lineTo (at.translated (0.0f, 5.5f));
    arrows.lineTo (at.translated (3.0f, 2.5f));
    g.setColour (palette.text);
    g.strokePath (arrows, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace qv::room::ui
