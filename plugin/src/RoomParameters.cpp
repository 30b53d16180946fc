/*
 * Builds the plugin's parameter layout and the fixed order of its parameter IDs. Scalar parameters
 * are added one by one with their ranges, defaults, text converters and ID versions. Post-EQ
 * parameters are generated for each band from kEqBandDefaults, and postEqBandId forms their IDs.
 * parameterIds lists the first kParametersBeforeBands scalar IDs, then the six fields of every
 * band, then each band's bypass, then the remaining scalars, and checks that the count equals
 * kNumParameters.
 */
#include "qv/plugin/RoomParameters.h"

#include "ParameterText.h"
#include "qv/plugin/Locale.h"
#include "qv/plugin/ProcessorTables.h"

#include <cmath>
#include <memory>

namespace qv::room
{
namespace
{
    using namespace detail;
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Range = juce::NormalisableRange<float>;
    using TextFn = std::function<juce::String (float, int)>;
    using ParseFn = std::function<float (const juce::String&)>;

    //----------------------------------------------------------------------------------
    // Ranges

    Range logRange (float min, float max)
    {
        // The control position p maps exponentially as lo * (hi/lo)^p. For 2..20 m, p = 0.5 gives
        // 2 * sqrt(10) ≈ 6.32 m. Both ends must be positive for the logarithm.
        return Range (
            min, max,
            [] (float lo, float hi, float p) { return lo * std::pow (hi / lo, p); },
            [] (float lo, float hi, float v) { return std::log (v / lo) / std::log (hi / lo); });
    }

    // The value is max * p², so the lower values take most of the travel: p = 0.5 gives max/4.
    // Negative values are clamped to 0 before the square root.
    Range squareRange (float max)
    {
        return Range (
            0.0f, max,
            [] (float, float hi, float p) { return hi * p * p; },
            [] (float, float hi, float v) { return std::sqrt (std::max (v, 0.0f) / hi); });
    }

    Range linearRange (float min, float max) { return Range (min, max); }

    // An interval of 0 keeps the value continuous; a skew below 1 gives more travel to the low
    // end.
    Range skewRange (float min, float max, float skew) { return Range (min, max, 0.0f, skew); }

    //----------------------------------------------------------------------------------
    // Layout building blocks

    juce::AudioParameterFloatAttributes attr (TextFn text, ParseFn parse, const juce::String& label)
    {
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (text))
            .withValueFromStringFunction (std::move (parse))
            .withLabel (label);
    }

    void addFloat (Layout& layout, const juce::String& id, const juce::String& name, Range range, float def,
                   juce::AudioParameterFloatAttributes attributes, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, version }, name, range, def,
                                                                 std::move (attributes)));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                    int def, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, choices, def));
    }

    void addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool def, int version)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name, def));
    }

    // The choice labels are the EQ type table itself, so a choice index is also a table index.
    const juce::StringArray kBandTypes (kEqTypeNames.data(), static_cast<int> (kEqTypeNames.size()));
    // Index 3, the default of predelay_note, is "1/16".
    const juce::StringArray kPredelayNotes { "1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16D", "1/8" };
    // This order fixes the order of each band's IDs in parameterIds.
    const char* const kBandFields[] = { "on", "type", "freq_hz", "gain_db", "q", "slope_db" };
} // namespace

// The fields are on, type, frequency, gain, Q and slope. Bands 1-3 start at 1000 Hz with Q 0.7071,
// bands 4-8 at 80 Hz to 12 kHz with Q 0.71, and every band starts off, at type 0, flat gain and 12
// dB/oct.
const std::array<EqBandDefault, kNumPostEqBands> kEqBandDefaults { {
    { false, 0, 1000.0f, 0.0f, 0.7071f, 12.0f },
    { false, 0, 1000.0f, 0.0f, 0.7071f, 12.0f },
    { false, 0, 1000.0f, 0.0f, 0.7071f, 12.0f },
    { false, 0, 80.0f, 0.0f, 0.71f, 12.0f },
    { false, 0, 600.0f, 0.0f, 0.71f, 12.0f },
    { false, 0, 2000.0f, 0.0f, 0.71f, 12.0f },
    { false, 0, 5000.0f, 0.0f, 0.71f, 12.0f },
    { false, 0, 12000.0f, 0.0f, 0.71f, 12.0f },
} };

// For example, band 3 with "gain_db" gives "post3_gain_db".
juce::String postEqBandId (int band, const char* field)
{
    return "post" + juce::String (band) + "_" + field;
}

const juce::StringArray& parameterIds()
{
    // Built once on the first call and shared after that; the static initialisation is
    // thread-safe.
    static const juce::StringArray ids = []
    {
        juce::StringArray out;
        for (int i = 0; i < kParametersBeforeBands; ++i)
            out.add (kScalarParameterIds[static_cast<size_t> (i)]);
        for (int band = 1; band <= kNumPostEqBands; ++band)
            for (const auto* field : kBandFields)
                out.add (postEqBandId (band, field));
        // Band bypass IDs come after all the band fields instead of inside each band's group.
        for (int band = 1; band <= kNumPostEqBands; ++band)
            out.add (postEqBandId (band, "bypass"));
        for (size_t i = kParametersBeforeBands; i < kScalarParameterIds.size(); ++i)
            out.add (kScalarParameterIds[i]);
        jassert (out.size() == kNumParameters);
        return out;
    }();
    return ids;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;
    // Each call builds a new attributes object, because every parameter takes its own by move.
    const auto length = [] { return attr (metresText, metresValue, "m"); };
    const auto number = [] (TextFn text, const juce::String& label) { return attr (std::move (text), parseNumber, label); };

    addFloat (layout, "room_width_m", "Width", logRange (2.0f, 20.0f), 6.0f, length(), 1);
    addFloat (layout, "room_depth_m", "Depth", logRange (2.0f, 25.0f), 7.0f, length(), 1);
    addFloat (layout, "room_height_m", "Height", logRange (2.1f, 10.0f), 3.0f, length(), 1);
    addFloat (layout, "decay_s", "Decay", logRange (0.1f, 8.0f), 0.8f, number (decayText, "s"), 1);
    addFloat (layout, "low_decay_x", "Low decay", logRange (0.5f, 2.0f), 1.0f, number (timesText, "x"), 1);
    // The surface labels follow the region check made when the layout is built.
    addChoice (layout, "surfaces", "Surfaces", locale::surfaceNames (locale::regionIsUS()), 0, 1);
    addFloat (layout, "diffusion_pct", "Diffusion", linearRange (0.0f, 100.0f), 40.0f, number (percentText, "%"), 1);
    // The square law gives short predelays most of the control's travel.
    addFloat (layout, "predelay_ms", "Predelay", squareRange (static_cast<float> (kPredelayMaxMs)), 0.0f, number (predelayText, "ms"), 1);
    addFloat (layout, "source_x_m", "Source X", linearRange (-9.7f, 9.7f), -0.324f, attr (acrossText, acrossValue, "m"), 3);
    addFloat (layout, "source_y_m", "Source Y", linearRange (0.24f, 24.7f), 5.676f, length(), 3);
    addFloat (layout, "source_height_m", "Source height", linearRange (0.3f, 9.7f), 1.5f, length(), 3);
    addFloat (layout, "source_width_m", "Source width", linearRange (0.0f, 4.0f), 1.0f,
              attr (sourceWidthText, sourceWidthValue, "m"), 1);
    addFloat (layout, "listener_x_m", "Listener X", linearRange (-9.7f, 9.7f), 0.54f, attr (acrossText, acrossValue, "m"), 3);
    addFloat (layout, "listener_y_m", "Listener Y", linearRange (0.24f, 24.7f), 2.476f, length(), 3);
    addFloat (layout, "listener_height_m", "Listener height", linearRange (0.3f, 9.7f), 1.62f, length(), 3);
    addChoice (layout, "listener_mic", "Listener mic", { "Near-spaced", "Coincident" }, 0, 1);
    addChoice (layout, "distance_law", "Distance law", { "Physical", "Gentle", "Constant" }, 1, 1);
    addFloat (layout, "early_late_db", "Early/Late", linearRange (-12.0f, 12.0f), 0.0f,
              attr (earlyLateText, earlyLateValue, "dB"), 1);
    addFloat (layout, "stereo_pct", "Stereo", linearRange (0.0f, 150.0f), 100.0f, number (percentText, "%"), 1);
    // The default sits at the bottom of the range, -60 dB.
    addFloat (layout, "direct_db", "Direct", linearRange (-60.0f, 0.0f), -60.0f, attr (directText, directValue, "dB"), 1);
    addFloat (layout, "mix_pct", "Mix", linearRange (0.0f, 100.0f), 25.0f, number (percentText, "%"), 1);
    addFloat (layout, "output_db", "Output", linearRange (-24.0f, 12.0f), 0.0f, number (signedDb, "dB"), 1);
    addSwitch (layout, "bypass", "Bypass", false, 1);
    addSwitch (layout, "post_eq_on", "EQ on", true, 1);

    for (int band = 1; band <= kNumPostEqBands; ++band)
    {
        const auto& d = kEqBandDefaults[static_cast<size_t> (band - 1)];
        const auto name = [band] (const char* word) { return "EQ " + juce::String (band) + " " + word; };
        addSwitch (layout, postEqBandId (band, "on"), name ("on"), d.on, 1);
        addChoice (layout, postEqBandId (band, "type"), name ("type"), kBandTypes, d.type, 1);
        // A skew of 0.25 gives the low frequencies most of the 10 Hz to 30 kHz travel.
        addFloat (layout, postEqBandId (band, "freq_hz"), name ("frequency"), skewRange (10.0f, 30000.0f, 0.25f), d.freqHz,
                  attr (hertzText, hzValue, "Hz"), 1);
        addFloat (layout, postEqBandId (band, "gain_db"), name ("gain"), linearRange (-30.0f, 30.0f), d.gainDb,
                  number (signedDb, "dB"), 1);
        // This skew puts Q 0.7071 at the middle of the control.
        addFloat (layout, postEqBandId (band, "q"), name ("Q"), skewRange (0.025f, 40.0f, 0.17027158f), d.q,
                  number (qText, ""), 1);
        // An interval of 6 makes the slope step through 12, 18, 24, ... 48 dB/oct.
        addFloat (layout, postEqBandId (band, "slope_db"), name ("slope"), Range (12.0f, 48.0f, 6.0f), d.slopeDbPerOct,
                  number (slopeText, "dB/oct"), 1);
    }
    // Added after all the band fields, which matches the order in parameterIds.
    for (int band = 1; band <= kNumPostEqBands; ++band)
        addSwitch (layout, postEqBandId (band, "bypass"), "EQ " + juce::String (band) + " bypass", false, 2);

    // The predelay sync and note parameters come last, with ID versions 4 and 5.
    addSwitch (layout, "predelay_sync", "Predelay sync", false, 4);
    addChoice (layout, "predelay_note", "Predelay (note)", kPredelayNotes, 3, 5);
    return layout;
}
} // namespace qv::room
