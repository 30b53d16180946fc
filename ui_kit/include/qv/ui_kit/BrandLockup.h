#pragma once
// The maker's logo block: a square mark (a rounded tile with a glowing bell curve and a dot
// at its crest), the wordmark "QUORVANE" and the product name, all drawn to the component's
// height. A click opens a small about menu with the names, the version and "Downloads",
// which opens the maker's web address in the default browser. Message thread only.

#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace qv::ui
{
class BrandLockup : public juce::Component
{
public:
    // A click this soon after the menu closed is the click that closed it.
    static constexpr uint32_t kReopenGuardMs = 250;
    static constexpr int kDownloadsItem = 1;

    struct Metrics
    {
        float markSize;
        float gap;
        juce::Font wordmarkFont;
        juce::Font productFont;
        float wordmarkWidth; // "QUORVANE"
        float productWidth;  // " " + product
    };

    BrandLockup (const Theme& theme, juce::String product);
    ~BrandLockup() override;

    const Theme* theme;
    juce::String product;
    juce::String version; // shown in the menu's title when not empty
    bool menuOpen = false;
    uint32_t lastMenuClose = 0;
    // Milliseconds; intervals are unsigned differences, so the counter may wrap.
    std::function<uint32_t()> clock = [] { return juce::Time::getMillisecondCounter(); };
    // Where "Downloads" leads: the maker's web site.
    juce::URL downloads { "https://quorvane.com" };

    Metrics computeMetrics (int height) const;
    int idealWidth (int height) const;
    juce::String aboutTitleText() const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void clicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandLockup)
};
} // namespace qv::ui
