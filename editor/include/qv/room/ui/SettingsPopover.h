#pragma once
// The card of per-user display preferences that the header's Settings button opens.
// For now only the surface the root panel drives; the preferences come later.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class SettingsPopover final : public juce::Component
{
public:
    SettingsPopover();
    ~SettingsPopover() override;

    std::function<void()> onChanged; // a preference changed; the owner re-applies them all
    std::function<void()> onHelp;
    std::function<void()> onTour;

    // Brings the card up to date with the preferences before it is shown.
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPopover)
};
} // namespace qv::room::ui
