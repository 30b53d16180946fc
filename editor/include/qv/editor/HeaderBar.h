#pragma once
// The strip across the top of the editor, 1100 x 48 design points: the brand lockup, undo
// and redo, the preset navigation (previous, the current preset's name, next), the A/B
// strip, bypass, settings and the tooltips switch. It shows the edit history's and the
// current preset's state and owns every preset interaction started from it (the preset
// menu, stepping, the save dialog, the replace confirmation and the error alert). A menu or
// dialog never outlives the place it was opened from: hiding the header, moving it to
// another window, disabling it or gating it cancels the interaction, and a late result is
// ignored. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class RoomBridge;

class HeaderBar final : public juce::Component, private juce::Timer
{
public:
    HeaderBar (RoomBridge& bridge, juce::File presetFolder);
    ~HeaderBar() override;

    std::function<void()> onSettings;
    // After the header stored the new state in the preferences.
    std::function<void (bool on)> onTooltipsToggled;
    // While set and false, no preset menu or dialog opens, presets do not step, and an open
    // one is cancelled (the quick tour is showing).
    std::function<bool()> canInteract;

    // Brings undo, redo, the preset name and the A/B strip up to date.
    void refresh();
    // Shows the state only: neither stores the preference nor calls onTooltipsToggled.
    void setTooltipsOn (bool on);
    void setSettingsOpen (bool open);
    void focusSettings();
    // Ends an open preset menu or dialog at once; its result is then ignored.
    void cancelPresetInteraction();

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Impl;

    void timerCallback() override;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace qv::room::ui
