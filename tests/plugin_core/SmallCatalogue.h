#pragma once

#include "qv/plugin/UserPreset.h"

#include <cmath>
#include <random>

// A catalogue with one parameter of every kind the real layout has (a range with its own
// mapping, a skewed one, a stepped one, choices, switches, a parameter newer than others),
// so the preset files can be tested without the processor.
inline qv::room::PresetCatalogue smallCatalogue()
{
    using Range = juce::NormalisableRange<float>;
    const auto logRange = Range (2.0f, 20.0f, [] (float lo, float hi, float p) { return lo * std::pow (hi / lo, p); },
                                 [] (float lo, float hi, float v) { return std::log (v / lo) / std::log (hi / lo); });
    return {
        { "room_width_m", logRange, false, 6.0f, 1 },
        { "surfaces", Range (0.0f, 3.0f, 1.0f), true, 0.0f, 1 },
        { "mix_pct", Range (0.0f, 100.0f), false, 25.0f, 1 },
        { "bypass", Range (0.0f, 1.0f, 1.0f), true, 0.0f, 1 },
        { "post1_freq_hz", Range (10.0f, 30000.0f, 0.0f, 0.25f), false, 1000.0f, 1 },
        { "post1_slope_db", Range (12.0f, 48.0f, 6.0f), false, 12.0f, 1 },
        { "post1_bypass", Range (0.0f, 1.0f, 1.0f), true, 0.0f, 2 },
        { "predelay_note", Range (0.0f, 6.0f, 1.0f), true, 3.0f, 5 },
    };
}

// A valid preset of that catalogue with random legal values.
inline qv::room::UserPreset smallCataloguePreset (const juce::String& name, std::mt19937& rng)
{
    qv::room::UserPreset p;
    p.name = name;
    for (const auto& param : smallCatalogue())
    {
        if (param.id == "bypass")
            continue;
        const float x = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
        p.values[param.id] = param.range.snapToLegalValue (param.range.convertFrom0to1 (x));
    }
    return p;
}

// The same preset as the writer saves it.
inline std::string smallCatalogueFile (const juce::String& name, std::mt19937& rng)
{
    return qv::room::encodeUserPreset (smallCataloguePreset (name, rng)).createXml()->toString().toStdString();
}
