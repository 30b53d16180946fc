#pragma once
// The strip across the top of the editor (presets, undo and redo, A/B, bypass, settings,
// tooltips). For now only the surface the root panel drives; the controls come later.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class RoomBridge;

class HeaderBar final : public juce::Component
{
public:
    HeaderBar (RoomBridge& bridge, juce::File presetFolder);
    ~HeaderBar() override;

    std::function<void()> onSettings;
    std::function<void (bool on)> onTooltipsToggled;
    // While set and false, no preset menu or dialog opens (the quick tour is showing).
    std::function<bool()> canInteract;

    void refresh();
    void setTooltipsOn (bool on);
    void setSettingsOpen (bool open);
    void focusSettings();
    void cancelPresetInteraction();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace qv::room::ui
