#pragma once
// The user's display preferences, shared by every instance in every host through one file
// ("room.xml" in the maker's folder of the user's application data), and the one-time
// quick-tour invitation claimed across processes. Every setter that changes a value writes
// the whole file at once; nothing is written on a timer or on exit. Message thread only.

#include "qv/plugin/Locale.h"
#include "qv/ui_kit/Theme.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qv::room::ui
{
class RoomPrefs
{
public:
    // The process-wide preferences on defaultFile(), made on first use.
    static RoomPrefs& instance();
    static juce::File defaultFile();

    // Reads the file; a missing or unreadable one gives every default.
    explicit RoomPrefs (const juce::File& file);
    ~RoomPrefs();

    // Writes the file when a value changed since the last write.
    void save();

    // Exact, case-sensitive names; anything else (or nothing) is violet.
    qv::ui::ThemeId themeId() const;
    void setThemeId (qv::ui::ThemeId id);
    bool muted() const;
    void setMuted (bool on);
    bool reducedMotion() const;
    void setReducedMotion (bool on);
    bool showReflections() const;
    void setShowReflections (bool on);
    bool hintSeen() const;
    void setHintSeen (bool seen);
    bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool on);

    // "imperial" or "metric" as stored; otherwise the user's region decides.
    qv::room::locale::Units units() const;
    bool unitsChosen() const;
    // Also sets the process-wide units that the parameters' value texts read.
    void setUnits (qv::room::locale::Units units);

    // 0 when absent or not a number; the editor decides what a width means.
    int editorWidth() const;
    void setEditorWidth (int width);

    // True for exactly one caller per user, ever, across processes: the first to mark the
    // quick-tour file beside the preferences. Every failure (lock busy, marker unusable or
    // unwritable) is false, so the invitation is never shown twice.
    bool claimQuickTourOffer();
    // "<preferences name>-quick-tour.xml" beside the preferences file.
    juce::File quickTourMarker() const;
    // The inter-process lock's name for that marker.
    juce::String quickTourLockName() const;

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> properties;
};
} // namespace qv::room::ui
