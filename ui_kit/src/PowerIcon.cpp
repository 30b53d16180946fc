/*
 * Builds a power symbol as one fillable outline path: an arc left open at the top, stroked with
 * butt ends, and a vertical bar with rounded caps that is stroked separately and merged in.
 */
#include "qv/ui_kit/PowerIcon.h"

namespace qv::ui
{
juce::Path powerIconPath()
{
    constexpr float kStroke = 1.3f;
    constexpr float kGap = 0.55f; // half the opening at the top, in radians

    juce::Path arc;
    // Arc angles run clockwise from twelve o'clock, so spanning kGap to twoPi minus kGap leaves a
    // gap of 2 * kGap centred on the top.
    arc.addCentredArc (8.0f, 8.96f, 4.8f, 4.8f, 0.0f, kGap, juce::MathConstants<float>::twoPi - kGap, true);
    juce::Path line;
    line.startNewSubPath (8.0f, 2.96f);
    line.lineTo (8.0f, 8.24f);

    juce::Path icon;
    juce::PathStrokeType (kStroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (icon, arc);
    juce::Path lineOutline;
    juce::PathStrokeType (kStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (lineOutline, line);
    icon.addPath (lineOutline);
    return icon;
}
} // namespace qv::ui
