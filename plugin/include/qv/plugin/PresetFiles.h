#pragma once

#include "qv/plugin/UserPreset.h"

// User preset files: reading with validation, writing under the folder's lock without
// ever overwriting a file the user did not confirm, and the folder's listing. Message
// thread only; several instances and processes may share the folder.
namespace qv::room
{
inline constexpr const char* kPresetLockFileName = ".qvroom-preset-bank.lock";
inline constexpr int kMaxPresetFileBytes = 65536;

// ~/.config/Quorvane/Room/Presets on Linux, "Application Support/Quorvane/Room/Presets"
// in the user's Library on macOS. Not created here.
juce::File userPresetDirectory();

// The "*.qvroompreset" files directly in folder, sorted by name ignoring case.
juce::Array<juce::File> userPresetFiles (const juce::File& folder);

// A preset file's raw bytes (1 to 65536); out changes only on success.
juce::Result readUserPresetBytes (const juce::File& file, juce::MemoryBlock& out);

// Throws nothing: running out of memory gives the "cannot read" failure.
juce::Result readUserPreset (const juce::File& file, const PresetCatalogue& catalogue, UserPreset& out);

// confirmedBytes: the existing file's bytes that the user saw when confirming the
// replacement. A failure leaves every preset in the folder as it was.
juce::Result writeUserPreset (const juce::File& folder, const UserPreset& preset, bool replaceConfirmed,
                              const juce::MemoryBlock* confirmedBytes);

namespace preset_files
{
    // Gives a finished file a new name by hard link; fails rather than overwrite.
    bool publishNew (const juce::File& source, const juce::File& target);

    // The text check the reader runs before parsing (well-formed UTF-8 and no markup the
    // parser cannot be trusted with); a failure sentence or success.
    juce::Result checkPresetText (const juce::MemoryBlock& bytes);

    // What readUserPreset does with a file's bytes: the text check, parsing and decoding.
    juce::Result readPresetText (const juce::MemoryBlock& bytes, const PresetCatalogue& catalogue, UserPreset& out);
} // namespace preset_files
} // namespace qv::room
