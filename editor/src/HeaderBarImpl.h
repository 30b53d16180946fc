#pragma once
// The header bar's private state, shared by its two source files: HeaderBar.cpp (the bar,
// its buttons and the guard around preset interactions) and HeaderPresets.cpp (the preset
// menu, stepping, saving and the alerts).

#include "qv/editor/HeaderBar.h"
#include "qv/editor/PillButton.h"
#include "qv/ui_kit/AbCompareStrip.h"
#include "qv/ui_kit/BrandLockup.h"
#include "qv/ui_kit/StudioGlassLookAndFeel.h"
#include "qv/ui_kit/Theme.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qv::room::ui
{
class RoomBridge;

struct HeaderBar::Impl
{
    using DialogCallback = std::function<void (int result, const juce::String& nameText)>;

    Impl (HeaderBar& owner, RoomBridge& bridge, juce::File presetFolder);
    ~Impl();

    // The bar.
    void syncHistory (bool force);
    void applyThemeChange();
    void layout();

    // The guard: every preset menu or dialog is one interaction.
    void beginInteraction();
    bool originAvailable() const;
    bool mayInteract() const; // showing on a peer, enabled and not gated
    void cancel();
    void watch();

    // Presets.
    void showPresetMenu();
    void presetMenuResult (int result, uint64_t startedAt, const juce::Array<juce::File>& files);
    void step (int delta);
    void savePresetAs();
    void saveNamedPreset (const juce::String& name, bool replace, const juce::MemoryBlock* confirmed);
    void showPresetError (const juce::Result& result);
    void openDialog (std::unique_ptr<juce::AlertWindow> window, DialogCallback callback);
    // The name of the user preset the processor holds, if it holds one (never the "Custom"
    // that stands for none).
    std::optional<juce::String> heldUserPresetName() const;

    HeaderBar& owner;
    RoomBridge& bridge;
    juce::File presetFolder;
    std::unique_ptr<juce::AlertWindow> openDialogWindow;
    std::unique_ptr<juce::ComponentMovementWatcher> watcher;
    juce::WeakReference<juce::Component> originParent, originTopLevel;
    uint32_t originPeer = 0;
    uint64_t generation = 0;
    bool menuOpen = false;
    qv::ui::Theme theme = qv::ui::Theme::forId (qv::ui::ThemeId::violet);
    qv::ui::StudioGlassLookAndFeel lookAndFeel { theme };
    qv::ui::BrandLockup lockup { theme, "ROOM" };
    PillButton undo { {}, Icon::undo };
    PillButton redo { {}, Icon::redo };
    PillButton previous { {}, Icon::chevronLeft };
    PillButton preset { {}, Icon::none };
    PillButton next { {}, Icon::chevronRight };
    qv::ui::AbCompareStrip abStrip { theme };
    PillButton bypass { "Bypass", Icon::none };
    PillButton settings { "Settings", Icon::none };
    PillButton tooltips { {}, Icon::help };
    int separatorX1 = 0, separatorX2 = 0;
    bool shownCanUndo = false, shownCanRedo = false, shownEdited = false;
    int shownPresetIndex = -1;
    juce::String shownPresetName;
    bool usRegion = false;
};
} // namespace qv::room::ui
