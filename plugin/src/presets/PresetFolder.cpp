/*
 * Finds the per-user preset folder and lists the preset files in it, sorted by file name without
 * regard to case.
 */
#include "qv/plugin/PresetFiles.h"

namespace qv::room
{
juce::File userPresetDirectory()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS the presets sit under Application Support inside the user data directory.
    folder = folder.getChildFile ("Application Support");
#endif
    return folder.getChildFile ("Quorvane").getChildFile ("Room").getChildFile ("Presets");
}

juce::Array<juce::File> userPresetFiles (const juce::File& folder)
{
    // The search is not recursive, follows symbolic links and matches only the preset extension.
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kPresetExtension,
                                        juce::File::FollowSymlinks::yes);
    struct ByNameIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareIgnoreCase (b.getFileName());
        }
    } order;
    files.sort (order);
    return files;
}
} // namespace qv::room
