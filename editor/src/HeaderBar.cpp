/*
 * Lays out and drives the header strip: the brand lockup, undo and redo, preset stepping and the
 * preset menu pill, the A/B strip, bypass, settings and tooltips. HeaderBar forwards its component
 * callbacks to Impl, which holds all the state. syncHistory repaints labels only when what they
 * show has changed, unless forced. Each preset menu or dialog runs under a guard. beginInteraction
 * records the parent, the top-level component and the peer id, bumps a generation counter and
 * starts a 30 Hz timer. watch() and any peer or visibility change then call cancel(), which bumps
 * the generation again so late results are dropped.
 */
#include "HeaderBarImpl.h"

#include "qv/plugin/Locale.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/ui_kit/Typefaces.h"

#include <cmath>

namespace qv::room::ui
{
namespace
{
constexpr int kWidth = 1100;
constexpr int kHeight = 48;
constexpr int kButtonY = 14;
constexpr int kButtonHeight = 20;
constexpr int kIconButtonWidth = 30;
constexpr int kLockupX = 14;
constexpr int kLockupY = 12;
constexpr int kLockupHeight = 24;
constexpr int kPresetNameWidth = 200;
constexpr int kAbStripWidth = 146;
// This is the polling rate of the guard's timer while a preset menu or dialog is open.
constexpr int kWatchHz = 30;
// This one height sets the preset pill's text and is also what textWidth measures with, so
// measured widths match the drawn labels.
constexpr float kTextHeight = 12.5f;

// A label's width in the pills' face, to the next whole point.
int textWidth (const juce::String& s)
{
    // The width is rounded up so that a pill sized from it never clips its label.
    return static_cast<int> (
        std::ceil (juce::GlyphArrangement::getStringBounds (qv::ui::type::semiBoldAt (kTextHeight), s).getWidth()));
}

// Reports the header's window changing or any ancestor's visibility changing.
class PresetVisibilityWatcher final : public juce::ComponentMovementWatcher
{
public:
    PresetVisibilityWatcher (juce::Component& header, std::function<void (bool peerChanged)> cb)
        : juce::ComponentMovementWatcher (&header), callback (std::move (cb))
    {
    }

    void componentMovedOrResized (bool, bool) override {}
    // A peer change reports true and a visibility change reports false. The header's handler
    // always cancels on true, but on false only when the header is no longer showing.
    void componentPeerChanged() override { callback (true); }
    void componentVisibilityChanged() override { callback (false); }

private:
    std::function<void (bool)> callback;
};
} // namespace

HeaderBar::Impl::Impl (HeaderBar& h, RoomBridge& b, juce::File folder)
    : owner (h), bridge (b), presetFolder (std::move (folder))
{
    // The theme is synced from the owner before the look-and-feel applies it, so the first paint
    // uses the current theme.
    syncTheme (theme, owner);
    lookAndFeel.applyTheme();
    lockup.version = "1.0.0";
#ifdef JucePlugin_ManufacturerWebsite
    lockup.downloads = juce::URL (JucePlugin_ManufacturerWebsite);
#endif
    lockup.setLookAndFeel (&lookAndFeel);

    // The region only chooses a spelling in the settings tooltip.
    usRegion = qv::room::locale::regionIsUS();
    undo.setTitle ("Undo");
    undo.setTooltip ("Undo the most recent edit.");
    // After undo or redo, the availability and preset state refresh without forcing, so only
    // changed items repaint.
    undo.onClick = [this] { bridge.undo(); syncHistory (false); };
    redo.setTitle ("Redo");
    redo.setTooltip ("Redo the most recently undone edit.");
    redo.onClick = [this] { bridge.redo(); syncHistory (false); };
    previous.setTitle ("Previous preset");
    previous.setTooltip ("Previous preset.");
    previous.onClick = [this] { step (-1); };
    preset.textHeight = kTextHeight;
    preset.extraBold = false;
    preset.trailingIcon = Icon::chevronDown;
    preset.onClick = [this] { showPresetMenu(); };
    next.setTitle ("Next preset");
    next.setTooltip ("Next preset.");
    next.onClick = [this] { step (+1); };

    abStrip.setLookAndFeel (&lookAndFeel);
    // The A/B state is asked of the processor each time, not stored in the header.
    abStrip.isA = [this] { return bridge.processor.getAbState().aIsActive(); };
    abStrip.onFlip = [this] { bridge.abFlip(); };
    abStrip.onCopy = [this] { bridge.abCopyToOther(); };

    bypass.setTitle ("Bypass");
    bypass.setTooltip ("Bypass: hear the dry signal only; the settings stay editable.");
    bypass.warningStyle = true;
    // The bypass pill is bound only when the parameter exists; otherwise it stays unbound.
    if (auto* p = bridge.param ("bypass"))
        bypass.bindToggle (*p);

    settings.setTitle ("Settings");
    settings.setTooltip (juce::String ("Theme, Muted ") + (usRegion ? "color" : "colour")
                         + "s, Reduced motion and Show reflections, saved for you.");
    settings.onClick = [this]
    {
        if (owner.onSettings)
            owner.onSettings();
    };

    tooltips.setTitle ("Tooltips");
    tooltips.setTooltip ("Toggle hover tooltips on every control.");
    tooltips.on = RoomPrefs::instance().tooltipsEnabled();
    tooltips.setDescription (tooltips.on ? "On" : "Off");
    // This flips the state, persists it in the preferences and then tells the owner.
    // HeaderBar::setTooltipsOn updates the pill without persisting.
    tooltips.onClick = [this]
    {
        tooltips.on = ! tooltips.on;
        tooltips.setDescription (tooltips.on ? "On" : "Off");
        tooltips.repaint();
        RoomPrefs::instance().setTooltipsEnabled (tooltips.on);
        if (owner.onTooltipsToggled)
            owner.onTooltipsToggled (tooltips.on);
    };

    // Focus order runs 1 to 9 in left-to-right screen order. The lockup is not in the focus order.
    int order = 1;
    for (auto* c : std::initializer_list<juce::Component*> { &undo, &redo, &previous, &preset, &next, &abStrip, &bypass,
                                                             &settings, &tooltips })
        c->setExplicitFocusOrder (order++);
    // Every pill takes the chip style; the lockup and A/B strip are not pills.
    for (auto* pill : { &undo, &redo, &previous, &preset, &next, &bypass, &settings, &tooltips })
        pill->chip = true;

    for (auto* c : std::initializer_list<juce::Component*> { &lockup, &undo, &redo, &previous, &preset, &next, &abStrip,
                                                             &bypass, &settings, &tooltips })
        owner.addAndMakeVisible (*c);
}

HeaderBar::Impl::~Impl()
{
    // The dialog is destroyed first. Then the lockup and strip release their pointer to the member
    // look-and-feel.
    openDialogWindow.reset();
    lockup.setLookAndFeel (nullptr);
    abStrip.setLookAndFeel (nullptr);
}

void HeaderBar::Impl::syncHistory (bool force)
{
    const auto showAvailability = [] (PillButton& b, bool available, const char* nothingText)
    {
        b.unavailable = ! available;
        // Unavailable buttons lose the pointing cursor, and their description says why nothing
        // happens.
        b.setMouseCursor (available ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        b.setDescription (available ? juce::String() : juce::String (nothingText));
        b.repaint();
    };
    const bool canUndo = bridge.canUndo();
    const bool canRedo = bridge.canRedo();
    // A button is repainted only when its availability has changed or a refresh is forced.
    if (force || canUndo != shownCanUndo)
    {
        shownCanUndo = canUndo;
        showAvailability (undo, canUndo, "Nothing to undo");
    }
    if (force || canRedo != shownCanRedo)
    {
        shownCanRedo = canRedo;
        showAvailability (redo, canRedo, "Nothing to redo");
    }

    const int index = bridge.presetIndex();
    const bool edited = bridge.presetEdited();
    const juce::String name = bridge.processor.currentPresetName();
    // The pill updates when the preset index, edited flag or name changes. Label and dot each
    // repaint only if they actually differ.
    if (force || index != shownPresetIndex || edited != shownEdited || name != shownPresetName)
    {
        shownPresetIndex = index;
        shownEdited = edited;
        shownPresetName = name;
        if (preset.label != name)
        {
            preset.label = name;
            preset.repaint();
        }
        if (preset.dot != edited)
        {
            preset.dot = edited;
            preset.repaint();
        }
        // The accessible title carries "(edited)" because the dot alone is visual.
        preset.setTitle ("Preset: " + name + (edited ? " (edited)" : ""));
        preset.setTooltip (edited ? "Choose or save a preset. The current settings differ from this one."
                                  : "Choose or save a preset.");
    }

    // The A/B strip is refreshed on every sync, whatever else changed.
    abStrip.refresh();
}

void HeaderBar::Impl::applyThemeChange()
{
    // Nothing is reapplied when syncTheme reports no change.
    if (! syncTheme (theme, owner))
        return;
    lookAndFeel.applyTheme();
    lockup.repaint();
    abStrip.repaint();
    abStrip.refresh();
}

void HeaderBar::Impl::layout()
{
    // The left group flows rightwards from the lockup, while the right group is placed leftwards
    // from the bar's right edge.
    const int lockupWidth = lockup.idealWidth (kLockupHeight);
    lockup.setBounds (kLockupX, kLockupY, lockupWidth, kLockupHeight);
    undo.setBounds (lockup.getRight() + 22, kButtonY, kIconButtonWidth, kButtonHeight);
    redo.setBounds (undo.getRight() + 8, kButtonY, kIconButtonWidth, kButtonHeight);
    // The first separator sits 12 px right of redo, in the 25 px gap before the preset group.
    separatorX1 = redo.getRight() + 12;
    previous.setBounds (redo.getRight() + 25, kButtonY, kIconButtonWidth, kButtonHeight);
    preset.setBounds (previous.getRight() + 8, kButtonY, kPresetNameWidth, kButtonHeight);
    next.setBounds (preset.getRight() + 8, kButtonY, kIconButtonWidth, kButtonHeight);

    // On the 1100 px bar, tooltips starts at x = 1056.
    tooltips.setBounds (owner.getWidth() - 44, kButtonY, kIconButtonWidth, kButtonHeight);
    const int settingsText = textWidth ("Settings");
    // The settings and bypass widths follow their measured labels plus 28 px of padding.
    settings.setBounds (tooltips.getX() - settingsText - 36, kButtonY, settingsText + 28, kButtonHeight);
    // The second separator sits 13 px left of settings.
    separatorX2 = settings.getX() - 13;
    const int bypassText = textWidth ("Bypass");
    bypass.setBounds (settings.getX() - bypassText - 53, kButtonY, bypassText + 28, kButtonHeight);
    // The A/B strip is 146 px wide and placed 154 px left of bypass, which leaves an 8 px gap.
    abStrip.setBounds (bypass.getX() - 154, kButtonY, kAbStripWidth, kButtonHeight);
}

// ---- the guard -----------------------------------------------------------------------------

void HeaderBar::Impl::beginInteraction()
{
    owner.startTimerHz (kWatchHz);
    // Bumping the generation here invalidates any result still pending from an earlier
    // interaction.
    ++generation;
    originParent = owner.getParentComponent();
    originTopLevel = owner.getTopLevelComponent();
    auto* peer = owner.getPeer();
    // A missing peer is recorded as 0.
    originPeer = peer != nullptr ? peer->getUniqueID() : 0;
}

bool HeaderBar::Impl::mayInteract() const
{
    // canInteract is optional; when it is unset, the gate passes.
    return owner.isShowing() && owner.getPeer() != nullptr && owner.isEnabled()
        && (! owner.canInteract || owner.canInteract());
}

bool HeaderBar::Impl::originAvailable() const
{
    if (! mayInteract())
        return false;
    // A recorded component that is gone matches only the absence of one.
    if (owner.getParentComponent() != originParent.get() || owner.getTopLevelComponent() != originTopLevel.get())
        return false;
    // mayInteract has already required a peer, so dereferencing it here is guarded.
    return owner.getPeer()->getUniqueID() == originPeer;
}

void HeaderBar::Impl::cancel()
{
    owner.stopTimer();
    // First, so that the results of whatever is dismissed below find a generation not theirs.
    ++generation;
    if (menuOpen)
    {
        menuOpen = false;
        juce::PopupMenu::dismissAllActiveMenus();
    }
    // Moving the dialog out empties the slot before it is dismissed, so its callback finds no open
    // dialog and returns.
    if (auto dialog = std::move (openDialogWindow))
    {
        dialog->exitModalState (0);
        dialog->setVisible (false);
    }
}

void HeaderBar::Impl::watch()
{
    // The timer stops itself once no menu or dialog remains open.
    if (! menuOpen && openDialogWindow == nullptr)
    {
        owner.stopTimer();
        return;
    }
    // The interaction is cancelled once the header is no longer interactable or its parent,
    // top-level component or peer differs from those recorded at the start.
    if (! originAvailable())
        cancel();
}

// ---- the component -------------------------------------------------------------------------

HeaderBar::HeaderBar (RoomBridge& bridge, juce::File presetFolder)
    : impl (std::make_unique<Impl> (*this, bridge, std::move (presetFolder)))
{
    // A forced sync fills every label before the first paint.
    impl->syncHistory (true);
    setSize (kWidth, kHeight);
    // The watcher is made after impl exists, because its callback reaches into impl.
    impl->watcher = std::make_unique<PresetVisibilityWatcher> (*this, [this] (bool peerChanged)
    {
        if (peerChanged || ! isShowing())
            impl->cancel();
    });
}

HeaderBar::~HeaderBar()
{
    // The timer stops and pending interactions are cancelled before the watcher and impl go. The
    // watcher is released before impl.
    stopTimer();
    impl->cancel();
    impl->watcher.reset();
    impl.reset();
}

void HeaderBar::refresh() { impl->syncHistory (false); }

void HeaderBar::setTooltipsOn (bool on)
{
    impl->tooltips.on = on;
    impl->tooltips.setDescription (on ? "On" : "Off");
    impl->tooltips.repaint();
}

void HeaderBar::setSettingsOpen (bool open)
{
    impl->settings.on = open;
    impl->settings.setDescription (open ? "Open" : "");
    impl->settings.repaint();
}

void HeaderBar::focusSettings()
{
    // Focus is taken only when the button is actually on screen with a peer.
    if (impl->settings.isShowing() && impl->settings.getPeer() != nullptr)
        impl->settings.grabKeyboardFocus();
}

void HeaderBar::cancelPresetInteraction() { impl->cancel(); }

void HeaderBar::visibilityChanged()
{
    if (! isShowing())
        impl->cancel();
}

void HeaderBar::parentHierarchyChanged()
{
    // A new parent may bring a different window and theme, so any open interaction is cancelled
    // and the theme is resynced.
    impl->cancel();
    impl->applyThemeChange();
}

void HeaderBar::lookAndFeelChanged() { impl->applyThemeChange(); }

void HeaderBar::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    g.fillAll (p.panel);
    g.setColour (p.hairline);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    g.setColour (p.theme.glass);
    // The separators are 1 px vertical lines, inset 8 px from the top and bottom.
    for (const int x : { impl->separatorX1, impl->separatorX2 })
        g.fillRect (x, 8, 1, getHeight() - 16);
}

void HeaderBar::resized() { impl->layout(); }

void HeaderBar::timerCallback() { impl->watch(); }
} // namespace qv::room::ui
