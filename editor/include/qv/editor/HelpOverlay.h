#pragma once
// The help card "What you are looking at": five short paragraphs on what the room view shows.
// Any click on the card closes it; below the painted card clicks pass through. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qv::room::ui
{
class HelpOverlay final : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    std::function<void()> onClose;

    // Lays the paragraphs out (appending them to out when given); returns the card's content height.
    float layoutText (std::vector<juce::TextLayout>* out) const;
    int cardHeight() const noexcept { return card; }

    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    int card = 240;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
} // namespace qv::room::ui
