/*
 * Turns a user preset into a tree and back, and the decoder is the strict one of the pair.
 * encodeUserPreset writes a root that carries the format version, the state version and the name,
 * plus one PARAM child for each stored value. decodeUserPreset checks that tree against the
 * parameter catalogue. It refuses the whole preset on the first bad entry and writes to out only
 * once every check has passed.
 */
#include "qv/plugin/NumberText.h"
#include "qv/plugin/UserPreset.h"

#include <cmath>
#include <optional>

namespace qv::room
{
namespace
{
    const juce::Identifier kRoot { "QuorvaneRoomPreset" };
    const juce::Identifier kParam { "PARAM" };
    const juce::Identifier kVersion { "version" };
    const juce::Identifier kStateVersion { "stateVersion" };
    const juce::Identifier kName { "name" };
    const juce::Identifier kId { "id" };
    const juce::Identifier kValue { "value" };

    // 1 to 4 decimal digits; -1 otherwise.
    int parseStateVersion (const juce::String& text)
    {
        // The caller trims first. "0005" reads as 5, while "12345", "+5" and "-1" all give -1, and
        // the length cap keeps getIntValue within int range.
        if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
            return -1;
        return text.getIntValue();
    }

    // The whole text as one finite number in the classic "C" form, independent of the locale.
    std::optional<double> parseValue (const juce::String& raw)
    {
        const auto text = raw.trim();
        // This character filter refuses "inf", "nan", hex, commas and spaces inside the text
        // before readNumber sees them.
        if (text.isEmpty() || ! text.containsOnly ("0123456789+-.eE"))
            return std::nullopt;
        const auto v = readNumber (text);
        if (! v || ! std::isfinite (*v))
            return std::nullopt;
        return v;
    }

    bool acceptable (const PresetParameter& p, double v)
    {
        const auto& r = p.range;
        // The negated comparison also refuses NaN.
        if (! (v >= static_cast<double> (r.start) && v <= static_cast<double> (r.end)))
            return false;
        // Snapping goes through float, so the 0.0001 tolerance absorbs rounding, and a value the
        // range would move any further than that is refused.
        const double snapped = static_cast<double> (r.snapToLegalValue (static_cast<float> (v)));
        if (! (std::abs (v - snapped) <= 0.0001))
            return false;
        // A whole parameter needs an integral value even when its range has no step.
        return ! p.whole || v == std::floor (v);
    }
} // namespace

juce::ValueTree encodeUserPreset (const UserPreset& preset)
{
    juce::ValueTree tree (kRoot);
    tree.setProperty (kVersion, kPresetFormatVersion, nullptr);
    tree.setProperty (kStateVersion, kPresetStateVersion, nullptr);
    tree.setProperty (kName, preset.name, nullptr);
    for (const auto& [id, value] : preset.values)
    {
        juce::ValueTree param (kParam);
        param.setProperty (kId, id, nullptr);
        param.setProperty (kValue, static_cast<double> (value), nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

juce::Result decodeUserPreset (const juce::ValueTree& tree, const PresetCatalogue& catalogue, UserPreset& out)
{
    using juce::Result;
    // The version is compared as text, so "1.0" or "01" is refused.
    if (! tree.hasType (kRoot) || tree.getProperty (kVersion).toString() != "1")
        return Result::fail (preset_text::unsupported);

    // A missing or malformed state version parses as -1 and so fails as unsupported.
    const int stateVersion = parseStateVersion (tree.getProperty (kStateVersion).toString().trim());
    if (stateVersion < kPresetStateVersion)
        return Result::fail (preset_text::unsupported);
    if (stateVersion > kPresetStateVersion)
        return Result::fail (preset_text::newer);

    const auto name = tree.getProperty (kName).toString();
    if (! validPresetName (name))
        return Result::fail (preset_text::invalidName);

    std::map<juce::String, float> values;
    // Every child is checked, so a child of any other type fails the decode.
    for (const auto& child : tree)
    {
        const auto id = child.getProperty (kId).toString();
        const auto* p = [&]() -> const PresetParameter*
        {
            for (const auto& candidate : catalogue)
                if (candidate.id == id)
                    return &candidate;
            return nullptr;
        }();
        // Unknown IDs, bypass, a repeated ID or a PARAM with no value each fail the whole preset.
        if (! child.hasType (kParam) || p == nullptr || id == "bypass" || values.count (id) != 0
            || ! child.hasProperty (kValue))
            return Result::fail (preset_text::badValues);
        const auto v = parseValue (child.getProperty (kValue).toString());
        if (! v || ! acceptable (*p, *v))
            return Result::fail (preset_text::badValues);
        values.emplace (id, static_cast<float> (*v));
    }

    for (const auto& p : catalogue)
    {
        if (p.id == "bypass" || values.count (p.id) != 0)
            continue;
        // Parameters newer than the file take their defaults; older ones must be there.
        if (p.versionHint <= stateVersion)
            return Result::fail (preset_text::badValues);
        values.emplace (p.id, p.defaultValue);
    }

    // out is assigned only here, so a failed decode leaves it as it was.
    out.name = name;
    out.values = std::move (values);
    return Result::ok();
}
} // namespace qv::room
