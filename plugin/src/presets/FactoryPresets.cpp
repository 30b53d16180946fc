/*
 * Defines the factory room presets and applies one to the parameter state. Six base rows come
 * first, followed by six variants that copy a base row with a new name and mix. Applying a preset
 * first returns each parameter to its default, then sets the row's fields. Each change is wrapped
 * in a begin/end gesture, so listeners see ordinary edits. Parameters the row does not name end at
 * their defaults.
 */
#include "qv/plugin/RoomPresets.h"

namespace qv::room
{
namespace
{
    // Copies every field of row, changing only the name and mix.
    constexpr FactoryPreset withMix (const FactoryPreset& row, const char* name, float mix)
    {
        auto copy = row;
        copy.name = name;
        copy.mix_pct = mix;
        return copy;
    }

    constexpr FactoryPreset kWood { "Wood Room", 6, 7, 3, 0.8f, 0, 40, 0, -0.324f, 5.676f, 1.5f, 1, 0.54f, 2.476f, 1.62f, 25 };
    constexpr FactoryPreset kBooth { "Vocal Booth", 2.4f, 2.2f, 2.4f, 0.28f, 3, 60, 0, 0.0912f, 1.4344f, 1.11f, 0, 0.228f, 0.7014119f, 1.245f, 15 };
    constexpr FactoryPreset kDrums { "Drum Room", 8, 7, 3.6f, 1.1f, 2, 35, 0, -0.444f, 5.676f, 1.8f, 1.6f, -1.036f, 1.58f, 1.95f, 27 };
    constexpr FactoryPreset kLive { "Live Room", 11, 9, 4.2f, 1.4f, 0, 50, 0, -0.624f, 7.356f, 2.1f, 1.4f, 1.04f, 2.82f, 2.28f, 22 };
    constexpr FactoryPreset kChamber { "Chamber", 4.5f, 7.5f, 5, 2.2f, 1, 30, 12, 0, 6.165f, 2.5f, 1, 0, 1.335f, 2.72f, 22 };
    constexpr FactoryPreset kHall { "Small Hall", 14, 20, 8, 2, 1, 60, 15, 0, 17.372f, 4, 2.5f, 0, 6.12f, 4.37f, 22 };

    void setFromRow (juce::AudioProcessorValueTreeState& state, const char* id, float value)
    {
        auto* p = state.getParameter (id);
        jassert (p != nullptr);
        const float normalised = p->convertTo0to1 (value);
        // Skipping an unchanged value avoids an empty gesture and a needless host notification.
        if (normalised == p->getValue())
            return;
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
} // namespace

// Entry i+6 is entry i with another name and mix: the Insert variants lower the mix and the Send
// variants set it to 100.
const std::array<FactoryPreset, kNumFactoryPresets> kFactoryPresets { {
    kWood,
    kBooth,
    kDrums,
    kLive,
    kChamber,
    kHall,
    withMix (kWood, "Wood Room [Insert]", 15),
    withMix (kBooth, "Vocal Booth [Insert]", 10),
    withMix (kDrums, "Drum Room [Insert]", 20),
    withMix (kLive, "Live Room [Send]", 100),
    withMix (kChamber, "Chamber [Send]", 100),
    withMix (kHall, "Small Hall [Send]", 100),
} };

void applyFactoryPreset (juce::AudioProcessorValueTreeState& state, int index, bool keepMix)
{
    // An out-of-range index picks the nearest end, so -1 gives Wood Room and 99 gives Small Hall
    // [Send].
    const auto& row = kFactoryPresets[static_cast<size_t> (juce::jlimit (0, kNumFactoryPresets - 1, index))];

    for (auto* p : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Bypass is never touched, and mix is left as it is when keepMix is set.
        if (ranged == nullptr || ranged->getParameterID() == "bypass" || (keepMix && ranged->getParameterID() == "mix_pct"))
            continue;
        const float def = ranged->getDefaultValue();
        if (ranged->getValue() == def) // a NaN differs
            continue;
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (def);
        ranged->endChangeGesture();
    }

    // Defaults are applied first so the row's values win. A field that differs from both its
    // default and its current value sees two changes: one to the default and one to the row value.
    setFromRow (state, "room_width_m", row.room_width_m);
    setFromRow (state, "room_depth_m", row.room_depth_m);
    setFromRow (state, "room_height_m", row.room_height_m);
    setFromRow (state, "decay_s", row.decay_s);
    // surfaces is kept as a whole number in the row and is passed in real units like the other
    // fields.
    setFromRow (state, "surfaces", static_cast<float> (row.surfaces));
    setFromRow (state, "diffusion_pct", row.diffusion_pct);
    setFromRow (state, "predelay_ms", row.predelay_ms);
    setFromRow (state, "source_x_m", row.source_x_m);
    setFromRow (state, "source_y_m", row.source_y_m);
    setFromRow (state, "source_height_m", row.source_height_m);
    setFromRow (state, "source_width_m", row.source_width_m);
    setFromRow (state, "listener_x_m", row.listener_x_m);
    setFromRow (state, "listener_y_m", row.listener_y_m);
    setFromRow (state, "listener_height_m", row.listener_height_m);
    if (! keepMix)
        setFromRow (state, "mix_pct", row.mix_pct);
}
} // namespace qv::room
