#pragma once
// The card of per-user display preferences that the header's Settings button opens: theme,
// muted colours, reduced motion, reflections and length units, and the ways into the help card
// and the quick tour. Every change is saved to the user's preferences at once; nothing goes
// into the host's session. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room::ui
{
class ToggleRow;
class Segmented;
class PillButton;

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

    // The controls, for tests: theme chips 0..4 in theme order.
    juce::Component& themeChip (int i);
    ToggleRow& mutedRow();
    ToggleRow& reducedMotionRow();
    ToggleRow& reflectionsRow();
    Segmented& unitsSwitch();
    PillButton& helpButton();
    PillButton& tourButton();
    // The bottom of the drawn card; clicks below it pass through.
    int contentBottom() const;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPopover)
};
} // namespace qv::room::ui
