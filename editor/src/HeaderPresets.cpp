// The header's preset interactions: the menu, stepping, the save dialog with its replace
// confirmation, and the alert that reports a failure in the plug-in core's own words. The
// header never reads or writes a preset file's content itself.

#include "HeaderBarImpl.h"

#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/plugin/UserPreset.h"
#include "qv/editor/RoomBridge.h"

namespace qv::room::ui
{
namespace
{
// Factory items use identifiers 1 to numPresets, and user items start at 1000.
constexpr int kUserItemBase = 1000;
// User items stay below the fixed items' identifiers.
constexpr int kMaxUserItems = 899000;
// User identifiers run from 1000 up to 899999, so they stop just below this fixed item.
constexpr int kNoUserPresetsItem = 900000;
constexpr int kSaveAsItem = 900001;
constexpr const char* kExtension = ".qvroompreset";
// This text is compared with the save error to decide whether to offer a replace.
constexpr const char* kNameExists = "A preset with this name already exists.";

// Both the menu and stepping name a user preset by its file name without the extension.
juce::String displayName (const juce::File& file) { return file.getFileNameWithoutExtension(); }
} // namespace

std::optional<juce::String> HeaderBar::Impl::heldUserPresetName() const
{
    const auto ui = bridge.processor.uiState();
    // A user preset counts as held only when there is no factory index (-1) and the processor
    // holds a preset.
    if (ui.presetIndex != -1 || ui.preset == nullptr)
        return std::nullopt;
    return ui.preset->name;
}

// ---- the menu ------------------------------------------------------------------------------

void HeaderBar::Impl::showPresetMenu()
{
    // The menu is refused while a dialog or menu is open, when the header may not interact, or
    // when another modal component blocks it.
    if (openDialogWindow != nullptr || menuOpen || ! mayInteract() || owner.isCurrentlyBlockedByAnotherModalComponent())
        return;
    beginInteraction();
    menuOpen = true;
    // The generation is read after beginInteraction bumped it. A later cancel or interaction then
    // makes this menu's result stale.
    const uint64_t startedAt = generation;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Factory");
    const int current = bridge.presetIndex();
    for (int i = 0; i < bridge.numPresets(); ++i)
        menu.addItem (i + 1, bridge.presetName (i), true, i == current);

    const auto files = userPresetFiles (presetFolder);
    const auto held = heldUserPresetName();
    menu.addSectionHeader ("User");
    for (int k = 0; k < std::min (files.size(), kMaxUserItems); ++k)
    {
        const auto name = displayName (files[k]);
        // Every user item whose name equals the held preset's name is ticked.
        menu.addItem (kUserItemBase + k, name, true, held.has_value() && name == *held);
    }
    if (files.isEmpty())
        menu.addItem (kNoUserPresetsItem, "No saved user presets", false);
    menu.addSeparator();
    menu.addItem (kSaveAsItem, "Save as...");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&preset).withMinimumWidth (preset.getWidth()),
                        [header = juce::Component::SafePointer<HeaderBar> (&owner), startedAt, files] (int result)
                        {
                            if (header != nullptr)
                                header->impl->presetMenuResult (result, startedAt, files);
                        });
}

void HeaderBar::Impl::presetMenuResult (int result, uint64_t startedAt, const juce::Array<juce::File>& files)
{
    // A result from a cancelled or superseded menu is ignored, and it does not reset menuOpen.
    if (startedAt != generation)
        return;
    menuOpen = false;
    owner.stopTimer();
    if (! originAvailable())
    {
        cancel();
        return;
    }
    // A result of 0 or below means dismissed. A dialog opened meanwhile also blocks the action.
    if (result < 1 || openDialogWindow != nullptr)
        return;

    if (result <= bridge.numPresets())
        bridge.loadPreset (result - 1);
    else if (result == kSaveAsItem)
        savePresetAs();
    else if (const int k = result - kUserItemBase; k >= 0 && k < kMaxUserItems && k < files.size())
        showPresetError (bridge.loadUserPreset (files[k]));
    syncHistory (true);
}

// ---- stepping ------------------------------------------------------------------------------

void HeaderBar::Impl::step (int delta)
{
    if (openDialogWindow != nullptr || ! mayInteract())
        return;
    const auto files = userPresetFiles (presetFolder);
    const int factory = bridge.numPresets();
    const int total = factory + files.size();

    // Stepping starts from the factory index. With none, it starts from the user file matching the
    // held preset's name, or from 0.
    int position = bridge.presetIndex();
    if (position < 0)
    {
        position = 0;
        if (const auto held = heldUserPresetName())
            for (int i = 0; i < files.size(); ++i)
                if (displayName (files[i]) == *held)
                    position = factory + i; // the last match wins
    }
    // The index wraps both ways. With 10 presets, position 0 and delta −1 give ((−1 % 10) + 10) %
    // 10 = 9.
    const int target = ((position + delta) % total + total) % total;
    if (target < factory)
        bridge.loadPreset (target);
    else
        showPresetError (bridge.loadUserPreset (files[target - factory]));
    syncHistory (true);
}

// ---- saving --------------------------------------------------------------------------------

void HeaderBar::Impl::savePresetAs()
{
    if (openDialogWindow != nullptr || ! mayInteract() || owner.isCurrentlyBlockedByAnotherModalComponent())
        return;
    auto window = std::make_unique<juce::AlertWindow> ("Save preset", "Choose a name for these settings.",
                                                       juce::MessageBoxIconType::NoIcon, &owner);
    // The name field is prefilled with the held user preset's name, or left empty.
    window->addTextEditor ("name", heldUserPresetName().value_or (juce::String()), "Name", false);
    // Save returns 1 on Return and Cancel returns 0 on Escape; the callback acts only on 1.
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (std::move (window),
                [this] (int result, const juce::String& name)
                {
                    if (result == 1)
                        saveNamedPreset (name, false, nullptr);
                });
}

void HeaderBar::Impl::saveNamedPreset (const juce::String& name, bool replace, const juce::MemoryBlock* confirmed)
{
    // The origin is checked again because this runs after a dialog, when the header may have moved
    // or hidden.
    if (! originAvailable())
    {
        cancel();
        return;
    }
    const auto result = bridge.saveUserPreset (presetFolder, name, replace, confirmed);
    if (result.wasOk())
    {
        syncHistory (true);
        return;
    }

    const auto target = presetFolder.getChildFile (name + kExtension);
    // A replace is offered only on a first attempt that failed for a duplicate name, and only for
    // a valid name whose target is an existing regular file, not a symlink.
    const bool askToReplace = ! replace && result.getErrorMessage() == kNameExists && validPresetName (name)
                           && target.existsAsFile() && ! target.isSymbolicLink();
    if (! askToReplace)
    {
        showPresetError (result);
        return;
    }

    juce::MemoryBlock seen;
    // The file's current bytes are captured now and handed back with the replacing save. If
    // reading fails, that error is shown and no prompt appears.
    if (const auto read = readUserPresetBytes (target, seen); read.failed())
    {
        showPresetError (read);
        return;
    }
    auto window = std::make_unique<juce::AlertWindow> ("Replace preset?", "A preset named \"" + name + "\" already exists.",
                                                       juce::MessageBoxIconType::QuestionIcon, &owner);
    window->addButton ("Replace", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The callback runs only while the header exists (openDialog checks), so `this` holds.
    openDialog (std::move (window),
                [this, name, seen] (int answer, const juce::String&)
                {
                    if (answer == 1)
                        saveNamedPreset (name, true, &seen);
                });
}

// ---- dialogs -------------------------------------------------------------------------------

void HeaderBar::Impl::showPresetError (const juce::Result& result)
{
    // Successful results show nothing. Errors raised while a dialog is already open are dropped.
    if (result.wasOk() || openDialogWindow != nullptr)
        return;
    auto window = std::make_unique<juce::AlertWindow> ("VE Dezi presets", result.getErrorMessage(),
                                                       juce::MessageBoxIconType::WarningIcon, &owner);
    // OK answers to both Return and Escape.
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (std::move (window), [] (int, const juce::String&) {});
}

void HeaderBar::Impl::openDialog (std::unique_ptr<juce::AlertWindow> window, DialogCallback callback)
{
    if (openDialogWindow != nullptr || ! mayInteract())
        return; // the window goes with the unique pointer
    beginInteraction();
    const uint64_t startedAt = generation;
    openDialogWindow = std::move (window);
    auto* shown = openDialogWindow.get();
    // The final false keeps the modal manager from deleting the window, so openDialogWindow
    // remains its only owner.
    shown->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [header = juce::Component::SafePointer<HeaderBar> (&owner),
             dialog = juce::Component::SafePointer<juce::AlertWindow> (shown), startedAt,
             cb = std::move (callback)] (int result)
            {
                if (header == nullptr)
                    return;
                auto& self = *header->impl;
                // The callback is ignored when the interaction was cancelled or superseded, the
                // window is gone, or a different dialog now occupies the slot.
                if (startedAt != self.generation || dialog == nullptr || self.openDialogWindow.get() != dialog.getComponent())
                    return;
                if (! self.originAvailable())
                {
                    self.cancel();
                    return;
                }
                juce::String text;
                // Only the save dialog has a "name" editor; other dialogs pass empty text.
                if (auto* editor = dialog->getTextEditor ("name"))
                    text = editor->getText().trim();
                self.openDialogWindow.reset(); // the slot is free for a dialog the callback opens
                // The timer stops before the callback. A dialog the callback opens restarts it
                // through beginInteraction.
                header->stopTimer();
                cb (result, text);
            }),
        false);
}
} // namespace qv::room::ui
