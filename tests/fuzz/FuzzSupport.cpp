/*
 * Sets up JUCE once for the process and holds the checks the fuzz targets run on a processor.
 * checkValidState tests every parameter and the UI state against their limits. checkSaveAndReload
 * takes saveState and parameterValues as a snapshot before a reload, rechecks validity, then
 * compares. chunkFrom turns raw fuzz bytes into a host chunk, and check aborts on the first
 * failure.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstring>

namespace qv::fuzz
{
void initialiseJuce()
{
    // Older sessions log a line each; millions of inputs would flood the output.
    struct Quiet final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
    // Function-local statics, so a second call reuses the same initialiser and logger; neither is
    // ever deleted, so both last until the process exits.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI; // both kept for the process
    static auto* quiet = new Quiet;
    (void) juce;
    juce::Logger::setCurrentLogger (quiet);
}

void checkValidState (room::RoomProcessor& processor)
{
    auto& state = processor.getParameters();
    // The qualified call reaches the base class's parameter list, because the processor's own
    // getParameters returns the parameter state used as `state` above.
    for (auto* p : processor.juce::AudioProcessor::getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        check (ranged != nullptr, "a parameter that is not ranged");
        const float normalised = ranged->getValue();
        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value out of 0..1");
        // Both the host-facing normalised value and the raw stored value are checked, so a value
        // valid in one form but not the other is caught.
        const float raw = state.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (raw) && raw >= range.start && raw <= range.end, "value outside its range");
    }
    const auto ui = processor.uiState();
    // -1 means no factory preset; 0 to 11 covers twelve indices.
    check (ui.presetIndex >= -1 && ui.presetIndex <= 11, "preset index out of range");
    check (std::isfinite (ui.levelRangeDb) && ui.levelRangeDb > 0.0f, "level range not finite and positive");
    // A user preset and a factory index must not both be current.
    check (ui.preset == nullptr || ui.presetIndex == -1, "a user preset with a factory index");
    if (ui.preset != nullptr)
        for (const auto& [id, v] : ui.preset->values)
            check (std::isfinite (v), "user preset value not finite");
}

juce::MemoryBlock saveState (room::RoomProcessor& processor)
{
    juce::MemoryBlock out;
    processor.getStateInformation (out);
    return out;
}

std::vector<float> parameterValues (room::RoomProcessor& processor)
{
    std::vector<float> values;
    auto& state = processor.getParameters();
    for (auto* p : processor.juce::AudioProcessor::getParameters())
        values.push_back (state.getRawParameterValue (static_cast<juce::RangedAudioParameter*> (p)->getParameterID())->load());
    return values;
}

void checkSaveAndReload (room::RoomProcessor& processor)
{
    const auto first = saveState (processor);
    // A chunk needs more than the 8 header bytes (two ints, as chunkFrom lays them out) to carry
    // any content.
    check (first.getSize() > 8, "no chunk saved");
    const auto values = parameterValues (processor);
    const auto ui = processor.uiState();

    // The checks after this reload catch anything that fails to round-trip: raw values, UI fields,
    // the user preset and finally the saved bytes themselves.
    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    checkValidState (processor);
    check (parameterValues (processor) == values, "a value changed on save and reload");
    const auto again = processor.uiState();
    check (again.mixLock == ui.mixLock && again.sourceLock == ui.sourceLock && again.presetIndex == ui.presetIndex
               && again.levelRangeDb == ui.levelRangeDb,
           "the UI state changed on save and reload");
    check ((again.preset == nullptr) == (ui.preset == nullptr), "the user preset was lost or appeared on reload");
    // again.preset is non-null here, because the previous check matched the two presets' nullness.
    if (ui.preset != nullptr)
        check (again.preset->name == ui.preset->name && again.preset->values == ui.preset->values,
               "the user preset changed on save and reload");
    check (saveState (processor) == first, "the chunk changed on save and reload");
}

juce::MemoryBlock chunkFrom (const uint8_t* data, size_t size)
{
    // Input that already starts with the magic bytes is used unchanged, so mutations also reach
    // the binary header.
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
        return { data, size };
    juce::MemoryOutputStream out;
    // Otherwise the header is a fixed int and the payload length, then the bytes and a trailing
    // zero; 10 input bytes give a 19-byte block (4 + 4 + 10 + 1).
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (size));
    out.write (data, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace qv::fuzz
