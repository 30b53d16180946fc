#pragma once
// The help card that explains what the room view shows. For now only the surface the root
// panel drives; the card's text comes later.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::room::ui
{
class HelpOverlay final : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    std::function<void()> onClose;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
} // namespace qv::room::ui
