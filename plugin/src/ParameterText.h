#pragma once

#include <juce_core/juce_core.h>

// The parameters' value texts and text parsers. Texts take (value in real units, the
// host's maximum length, ignored); parsers never fail: text without a usable number
// gives 0, and no parser returns NaN or an infinity. Length texts follow the
// process-wide units setting at the moment of the call. Callable on any thread.
namespace qv::room::detail
{
double leadingNumber (const juce::String& text);

float parseNumber (const juce::String& text);
float metresValue (const juce::String& text);
float acrossValue (const juce::String& text);
float sourceWidthValue (const juce::String& text);
float earlyLateValue (const juce::String& text);
float directValue (const juce::String& text);
float hzValue (const juce::String& text);

juce::String lengthText (float metres, int maximumLength);
juce::String metresText (float v, int maximumLength);
juce::String decayText (float v, int maximumLength);
juce::String timesText (float v, int maximumLength);
juce::String percentText (float v, int maximumLength);
juce::String predelayText (float v, int maximumLength);
juce::String acrossText (float v, int maximumLength);
juce::String sourceWidthText (float v, int maximumLength);
juce::String earlyLateText (float v, int maximumLength);
juce::String signedDb (float v, int maximumLength);
juce::String directText (float v, int maximumLength);
juce::String hertzText (float v, int maximumLength);
juce::String qText (float v, int maximumLength);
juce::String slopeText (float v, int maximumLength);
} // namespace qv::room::detail
