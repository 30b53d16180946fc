#include "FuzzSupport.h"
#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/RoomPresets.h"

#include <cmath>

// The preset file reader on any bytes: a failure carries one of the reader's sentences; a
// preset it accepts is whole and in range, and the writer's form of it reads back the same.
namespace
{
const qv::room::PresetCatalogue& catalogue()
{
    static const auto* c = []
    {
        auto* processor = new qv::room::RoomProcessor; // kept for the process
        return new qv::room::PresetCatalogue (qv::room::presetCatalogue (processor->getParameters()));
    }();
    return *c;
}

bool isReaderSentence (const juce::String& s)
{
    using namespace qv::room::preset_text;
    for (const auto* known : { unsupported, newer, invalidName, badValues, notUtf8, declarations, unreadable })
        if (s == known)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qv::fuzz::initialiseJuce();
    catalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace qv::room;
    using qv::fuzz::check;
    if (size > static_cast<size_t> (kMaxPresetFileBytes))
        return -1; // the file reader never passes more on
    const juce::MemoryBlock bytes (data, size);
    UserPreset first;
    const auto r = preset_files::readPresetText (bytes, catalogue(), first);
    if (r.failed())
    {
        check (isReaderSentence (r.getErrorMessage()), "a failure without one of the reader's sentences");
        return 0;
    }

    check (validPresetName (first.name), "accepted a name the rule refuses");
    check (first.values.size() + 1 == catalogue().size(), "not one value for every parameter but bypass");
    for (const auto& p : catalogue())
    {
        if (p.id == "bypass")
            continue;
        const auto it = first.values.find (p.id);
        check (it != first.values.end(), "a parameter missing");
        check (std::isfinite (it->second) && it->second >= p.range.start && it->second <= p.range.end, "a value out of range");
    }

    const auto xml = encodeUserPreset (first).createXml();
    check (xml != nullptr, "the writer made no XML");
    juce::MemoryOutputStream text;
    xml->writeTo (text, {});
    UserPreset again;
    const auto back = preset_files::readPresetText (text.getMemoryBlock(), catalogue(), again);
    check (back.wasOk(), "the writer's form of an accepted preset does not read");
    check (again.name == first.name && again.values == first.values, "the preset changed on writing and reading");
    return 0;
}
