#pragma once
// The editor's root component and composition root, 1100 x 632 design points (782 with the
// More panel open). It owns the bridge, the live palette and every child, places each at a
// fixed design rectangle, wires them together, applies the per-user preferences, drives
// them from one 30 Hz timer, handles the editor-wide keys, arbitrates the overlays, offers
// and runs the quick tour, and veils the editor while the plug-in is bypassed.
// Message thread only.

#include "qv/plugin/Locale.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor/HeaderBar.h"
#include "qv/editor/HelpOverlay.h"
#include "qv/editor/KnobStrip.h"
#include "qv/editor/MorePanel.h"
#include "qv/editor/Palette.h"
#include "qv/editor/QuickTour.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomTooltipWindow.h"
#include "qv/room_view/RoomView.h"
#include "qv/editor/SettingsPopover.h"
#include "qv/editor/Segmented.h"
#include "qv/ui_kit/StudioGlassLookAndFeel.h"
#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::room
{
class RoomProcessor;
}

namespace qv::room::ui
{
class RoomPanel final : public juce::Component, public PaletteProvider, private juce::Timer
{
public:
    enum class Mode : int
    {
        room = 0, // the room view is active
        eq = 1    // the room view is dimmed and the equaliser overlay shows over it
    };

    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 632;
    static constexpr int kMoreHeight = 150;

    RoomPanel (qv::room::RoomProcessor& processor, juce::File userPresetFolder);
    ~RoomPanel() override;

    // Set by the editor shell, which resizes itself and the panel; without it the panel
    // resizes only itself.
    std::function<void (bool open)> onMoreChanged;

    const Palette& palette() const override { return currentPalette; }

    void applyPrefs();
    void setTheme (qv::ui::ThemeId id, bool muted);
    void setTooltipsOn (bool on);
    void setMode (Mode m);
    void setMoreOpen (bool open);
    void toggleSettings();
    void showHelp();
    void updateTourOffer();
    void showQuickTour();
    void closeQuickTour (bool restoreFocus);
    void tourStepChanged (int step);

    bool isMoreOpen() const noexcept { return moreOpen; }
    Mode currentMode() const noexcept { return mode; }

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    class TourVisibilityWatcher;

    void timerCallback() override;

    RoomBridge bridge;
    Palette currentPalette;
    Mode mode = Mode::room;
    bool moreOpen = false;
    bool reducedMotion = false;
    bool bypassed = false;
    qv::room::locale::Units lastUnits = qv::room::locale::Units::metric;
    bool unitsApplied = false;

    HeaderBar header;
    RoomView roomView;
    EqOverlay eqOverlay;
    Segmented viewSwitch;
    KnobStrip knobStrip;
    MorePanel morePanel;
    SettingsPopover settings;
    HelpOverlay help;
    QuickTourOffer tourOffer;
    QuickTour tour;
    std::unique_ptr<TourVisibilityWatcher> visibilityWatcher;
    bool offerChecked = false;
    Mode modeBeforeTour = Mode::room;
    juce::Component::SafePointer<juce::Component> focusBeforeTour;
    qv::ui::StudioGlassLookAndFeel lookAndFeel;
    RoomTooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomPanel)
};
} // namespace qv::room::ui
