#pragma once
// The editor's tooltip window, which the tooltips switch silences without removing the tips.

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::room::ui
{
class RoomTooltipWindow final : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;

    bool tipsOn = true;

    juce::String getTipFor (juce::Component& c) override
    {
        return tipsOn ? juce::TooltipWindow::getTipFor (c) : juce::String();
    }
};
} // namespace qv::room::ui
