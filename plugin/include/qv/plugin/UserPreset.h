#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <vector>

// The user preset as data: its name and values, the name rule, and the conversion to and
// from its value tree with full validation. Needs only juce_core and juce_data_structures,
// so it is testable without the processor. Failure sentences are shown to the user as
// they stand.
namespace qv::room
{
struct UserPreset
{
    juce::String name;
    // Parameter ID to value in the parameter's own units; never holds "bypass".
    std::map<juce::String, float> values;
};

// What decoding needs to know about one parameter of the processor.
struct PresetParameter
{
    juce::String id;
    juce::NormalisableRange<float> range;
    bool whole = false; // switch, choice or integer: values have no fractional part
    float defaultValue = 0.0f; // in the parameter's units
    int versionHint = 1;
};

// Every parameter of the processor in index order.
using PresetCatalogue = std::vector<PresetParameter>;

namespace preset_text
{
    inline constexpr const char* unsupported = "Unsupported or incomplete VE Dezi preset.";
    inline constexpr const char* newer = "This preset was saved by a newer version of VE Dezi.";
    inline constexpr const char* invalidName = "Invalid preset name.";
    inline constexpr const char* badValues = "Preset contains missing, duplicate or invalid parameter values.";
    inline constexpr const char* notRegular = "Preset is missing or is not a regular file.";
    inline constexpr const char* badSize = "Preset is empty, unreadable or too large.";
    inline constexpr const char* notUtf8 = "Preset is not valid UTF-8 XML.";
    inline constexpr const char* declarations = "Preset XML declarations and entities are not supported.";
    inline constexpr const char* unreadable = "Could not read this preset.";
    inline constexpr const char* badSaveName =
        "Use a name of 1 to 80 characters without path separators or reserved filename characters.";
    inline constexpr const char* busy = "The preset folder is busy or cannot be locked. Try saving again.";
    inline constexpr const char* exists = "A preset with this name already exists.";
    inline constexpr const char* notRegularTarget = "The preset destination is not a regular file.";
    inline constexpr const char* otherCase = "A preset with this name already exists with different capitalization.";
    inline constexpr const char* notConfirmed = "Replacement was not confirmed.";
    inline constexpr const char* changed =
        "This preset changed while the confirmation was open. Save again to review the latest file.";
    inline constexpr const char* writeFailed = "Could not write the preset file.";
    inline constexpr const char* replaceFailed = "Could not replace the preset file.";
    inline constexpr const char* noSafeCreate = "This preset folder does not support safe file creation.";
} // namespace preset_text

inline constexpr const char* kPresetExtension = ".qvroompreset";
inline constexpr int kPresetFormatVersion = 1;
inline constexpr int kPresetStateVersion = 5;
inline constexpr int kMaxPresetNameLength = 80;

// True when the name can be saved as a preset file on every platform: 1 to 80 code
// points, trimmed, no trailing ".", no reserved or control characters, no device name,
// and a file name (with the extension) of at most 255 UTF-8 bytes.
bool validPresetName (const juce::String& name);

juce::ValueTree encodeUserPreset (const UserPreset& preset);

// Validates everything; out changes only on success.
juce::Result decodeUserPreset (const juce::ValueTree& tree, const PresetCatalogue& catalogue, UserPreset& out);
} // namespace qv::room
