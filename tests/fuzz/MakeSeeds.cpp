#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

// Writes the seed corpora of the fuzz targets from the project's own writers: sessions as
// getStateInformation saves them (every factory preset, a user preset, every parameter at
// either end of its range, older versions) and user preset files as the writer lays them
// out. Usage: fuzz_make_seeds <chunk folder> <preset folder>
namespace
{
using namespace qv::room;

std::string chunkText (RoomProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return { static_cast<const char*> (b.getData()) + 8, b.getSize() - 9 };
}

void write (const juce::File& folder, const juce::String& name, const std::string& bytes)
{
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}

std::string replaced (std::string s, const std::string& from, const std::string& to)
{
    if (const auto at = s.find (from); at != std::string::npos)
        s.replace (at, from.size(), to);
    return s;
}

UserPreset presetOf (RoomProcessor& p, const juce::String& name)
{
    UserPreset preset;
    preset.name = name;
    for (auto* param : p.juce::AudioProcessor::getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r->getParameterID() != "bypass")
            preset.values[r->getParameterID()] = r->convertFrom0to1 (r->getValue());
    return preset;
}

std::string presetFile (const UserPreset& preset)
{
    juce::MemoryOutputStream text;
    encodeUserPreset (preset).createXml()->writeTo (text, {});
    return text.toString().toStdString();
}

void setAll (RoomProcessor& p, float normalised)
{
    for (auto* param : p.juce::AudioProcessor::getParameters())
        param->setValueNotifyingHost (normalised);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: fuzz_make_seeds <chunk folder> <preset folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File chunks (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    chunks.createDirectory();
    presets.createDirectory();

    RoomProcessor p;
    write (chunks, "defaults.xml", chunkText (p));
    const juce::String names[] = { "Vocal Take 2", juce::CharPointer_UTF8 ("\xc3\x9cmlaut Raum"), "R&B late <wide>", ".hidden" };
    for (int i = 0; i < kNumFactoryPresets; ++i)
    {
        p.loadFactoryPreset (i);
        write (chunks, "factory-" + juce::String (i) + ".xml", chunkText (p));
        write (presets, "factory-" + juce::String (i) + ".qvroompreset", presetFile (presetOf (p, names[i % 4])));
    }

    // A session with a user preset current.
    auto user = std::make_shared<const UserPreset> (presetOf (p, names[1]));
    p.setUiState ({ true, true, -1, 30.0f, user });
    const auto withPreset = chunkText (p);
    write (chunks, "user-preset.xml", withPreset);

    // Every parameter at the start, the end and the middle of its range.
    for (const auto [name, v] : { std::pair { "low", 0.0f }, { "high", 1.0f }, { "middle", 0.5f } })
    {
        setAll (p, v);
        write (chunks, juce::String ("extreme-") + name + ".xml", chunkText (p));
        write (presets, juce::String ("extreme-") + name + ".qvroompreset", presetFile (presetOf (p, name)));
    }

    // Older versions: positions as normalised values, six predelay notes, room tone bands.
    const auto current = chunkText (p);
    write (chunks, "version-4.xml", replaced (current, "version=\"5\"", "version=\"4\""));
    write (chunks, "version-2.xml",
           replaced (replaced (current, "version=\"5\"", "version=\"2\""), "<PARAMETERS>",
                     "<PARAMETERS><PARAM id=\"source_x\" value=\"0.5\"/><PARAM id=\"listener_z\" value=\"0.25\"/>"));

    // One chunk with its binary wrapping, so that the wrapping itself is mutated too.
    juce::MemoryBlock wrapped;
    p.getStateInformation (wrapped);
    write (chunks, "wrapped.bin", { static_cast<const char*> (wrapped.getData()), wrapped.getSize() });
    return 0;
}
