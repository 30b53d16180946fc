/*
 * The constructor wires the children's callbacks to the panel, and one 30 Hz timer polls the
 * bridge to refresh the views, meters and header, tracks bypass and checks the tour offer.
 * Settings, help, the tour offer and the tour are arbitrated: opening one hides the others and
 * cancels any preset interaction in the header. The tour saves the mode and focus when it starts
 * and restores them when it closes. A movement watcher and visibilityChanged close the offer and
 * the tour when the panel is hidden or moves to another window. Painting skips what the room view
 * covers, and a veil is painted over the children while bypassed.
 */
#include "qv/editor_shell/RoomPanel.h"

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomPrefs.h"

#include <limits>

namespace qv::room::ui
{
namespace
{
// Also restored as the delay whenever tooltips are switched back on.
constexpr int kTooltipDelayMs = 700;
constexpr int kRefreshHz = 30;
constexpr float kVeilAlpha = 0.14f;
// The bypass veil starts below this height, leaving the header undimmed.
constexpr int kHeaderHeight = 48;

// The knob strip's origin: the tour's knob spotlights are measured from it.
const juce::Point<int> kKnobStripOrigin { 12, 520 };
// The tour's spotlight for every step except 2 to 4.
const juce::Rectangle<int> kViewSpotlight { 26, 104, 1048, 394 };
} // namespace

// Watches the panel's window and visibility: a preset menu, the invitation or the tour must
// not outlive the place where they were opened.
class RoomPanel::TourVisibilityWatcher final : public juce::ComponentMovementWatcher
{
public:
    // The callback gets true when the panel moves to another window and false when its visibility
    // changes.
    TourVisibilityWatcher (juce::Component& panel, std::function<void (bool)> cb)
        : juce::ComponentMovementWatcher (&panel), callback (std::move (cb))
    {
    }

    // Moves and resizes do not matter to the tour or the menus.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { notify (true); }
    void componentVisibilityChanged() override { notify (false); }

private:
    void notify (bool peerChanged)
    {
        if (callback)
            callback (peerChanged);
    }

    std::function<void (bool peerChanged)> callback;
};

RoomPanel::RoomPanel (qv::room::RoomProcessor& processor, juce::File userPresetFolder)
    : bridge (processor),
      currentPalette (makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::violet))),
      header (bridge, userPresetFolder),
      roomView (bridge),
      eqOverlay (bridge),
      viewSwitch (juce::StringArray { "Room", "EQ" }, std::vector<int> { 54, 42 }, 12.0f),
      knobStrip (bridge),
      morePanel (bridge),
      lookAndFeel (currentPalette.theme),
      tooltipWindow (this, kTooltipDelayMs)
{
    // Its paint fills every pixel with the opaque theme background, so the editor need not
    // paint under it (each of the equaliser's 60 Hz repaints would fill its area twice).
    setOpaque (true);
    // Header interactions are blocked while the tour is showing.
    header.canInteract = [this] { return ! tour.isVisible(); };
    setWantsKeyboardFocus (true);
    // Keyboard focus traversal is scoped to this panel and its children.
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    addAndMakeVisible (header);
    addAndMakeVisible (roomView);
    // Hidden until setMode switches to the equaliser.
    addChildComponent (eqOverlay);
    addAndMakeVisible (viewSwitch);
    addAndMakeVisible (knobStrip);
    // Shown only on demand by the panel's own methods.
    for (auto* hidden : std::initializer_list<juce::Component*> { &morePanel, &settings, &help, &tourOffer, &tour })
        addChildComponent (hidden);

    viewSwitch.setTitle ("View");
    viewSwitch.setTooltip ("Room shows the space; EQ shapes what the room returns (one wet EQ; the dry is never touched).");

    viewSwitch.onChange = [this] (int i) { setMode (i == 0 ? Mode::room : Mode::eq); };
    header.onSettings = [this] { toggleSettings(); };
    header.onTooltipsToggled = [this] (bool on) { setTooltipsOn (on); };
    settings.onHelp = [this] { showHelp(); };
    settings.onTour = [this] { showQuickTour(); };
    tourOffer.onShow = [this] { showQuickTour(); };
    tourOffer.onDismiss = [this] { tourOffer.setVisible (false); };
    tour.onClose = [this] { closeQuickTour (true); };
    tour.onStepChanged = [this] (int step) { tourStepChanged (step); };
    help.onClose = [this] { help.setVisible (false); };
    settings.onChanged = [this] { applyPrefs(); };
    knobStrip.onMoreToggle = [this] (bool open) { setMoreOpen (open); };
    // Any bridge change refreshes the header at once, besides the timer's refresh.
    bridge.onChange = [this] { header.refresh(); };

    tooltipWindow.setLookAndFeel (&lookAndFeel);
    // Tooltips come from the preferences before applyPrefs; that first applyPrefs sends no host
    // update, since unitsApplied is still false.
    setTooltipsOn (RoomPrefs::instance().tooltipsEnabled());
    applyPrefs();
    // Triggers resized, which places every child at its design rectangle.
    setSize (kWidth, kHeight);

    visibilityWatcher = std::make_unique<TourVisibilityWatcher> (*this, [this] (bool peerChanged)
    {
        // A move to another window, or no longer showing, closes the preset menu, the offer and
        // the tour without restoring focus.
        if (peerChanged || ! isShowing())
        {
            header.cancelPresetInteraction();
            tourOffer.setVisible (false);
            closeQuickTour (false);
        }
    });

    // One tick at once, so the first paint already has current values and bypass state rather than
    // waiting 33 ms.
    timerCallback();
    startTimerHz (kRefreshHz);
}

RoomPanel::~RoomPanel()
{
    // The timer stops first so no tick touches children during teardown; the callbacks are cleared
    // so nothing calls back into the half-destroyed panel.
    stopTimer();
    header.cancelPresetInteraction();
    header.canInteract = nullptr;
    visibilityWatcher.reset();
    closeQuickTour (false);
    bridge.onChange = nullptr;
    tooltipWindow.setLookAndFeel (nullptr);
}

void RoomPanel::resized()
{
    // Fixed design coordinates; the editor shell scales the panel as a whole.
    header.setBounds (0, 0, 1100, kHeaderHeight);
    roomView.setBounds (12, 60, 1076, 452);
    eqOverlay.setBounds (12, 60, 1076, 452);
    viewSwitch.setBounds (26, 72, 96, 26);
    knobStrip.setBounds (kKnobStripOrigin.x, kKnobStripOrigin.y, 1076, 100);
    // Placed below the 632-point main area, so it lies inside the panel only when the panel is 782
    // high.
    morePanel.setBounds (0, kHeight, kWidth, kMoreHeight);
    settings.setBounds (784, 44, 260, 438);
    help.setBounds (242, 104, 600, 240);
    tourOffer.setBounds (634, 72, 442, 46);
    // The tour covers the whole panel, so it can dim around its spotlight.
    tour.setBounds (getLocalBounds());
}

void RoomPanel::paint (juce::Graphics& g)
{
    {
        // The dimmed room view's picture covers its area at once: each of the equaliser's 60 Hz
        // repaints would otherwise fill it twice.
        juce::Graphics::ScopedSaveState saved (g);
        // The room view's covered rectangles are given for the physical pixel scale and moved into
        // panel coordinates by its position.
        if (roomView.isVisible())
            for (auto r : roomView.coveredArea (g.getInternalContext().getPhysicalPixelScaleFactor()))
                g.excludeClipRegion (r + roomView.getPosition());
        g.fillAll (currentPalette.background);
    }
    // The frame of the view area, on half points so that its one-point line is crisp.
    g.setColour (currentPalette.hairline);
    // One half point outside the view rectangle at 12, 60, 1076 x 452.
    g.drawRoundedRectangle ({ 11.5f, 59.5f, 1077.0f, 453.0f }, 6.0f, 1.0f);
}

void RoomPanel::paintOverChildren (juce::Graphics& g)
{
    if (! bypassed)
        return;
    // The veil dims everything below the header, the More panel included, but not an open card.
    for (auto* card : std::initializer_list<juce::Component*> { &settings, &help, &tourOffer })
        if (card->isVisible())
            g.excludeClipRegion (card->getBounds());
    // The tour's card bounds are relative to the tour, hence its position is added.
    if (tour.isVisible())
        g.excludeClipRegion (tour.cardBounds() + tour.getPosition());
    g.setColour (currentPalette.background.withAlpha (kVeilAlpha));
    g.fillRect (0, kHeaderHeight, getWidth(), getHeight() - kHeaderHeight);
}

void RoomPanel::timerCallback()
{
    // Each tick retries the offer until it has been checked once.
    updateTourOffer();
    roomView.refresh();
    if (eqOverlay.isVisible())
        eqOverlay.refresh();
    // The room view's natural decay time is passed on to the knob strip.
    knobStrip.refresh (roomView.frame().naturalDecaySeconds);

    // One exchange each, so a peak is never lost between two ticks nor counted twice.
    const float input = bridge.processor.inputPeak.exchange (0.0f);
    const float output = bridge.processor.outputPeak.exchange (0.0f);
    // Reduced motion is passed to the meters as well.
    knobStrip.setMeters (input, output, reducedMotion);

    if (morePanel.isVisible())
        morePanel.refresh();
    header.refresh();

    // Bypass counts as on above half its range; children update and the veil repaints only when
    // this changes.
    const bool b = bridge.value ("bypass") > 0.5f;
    if (b != bypassed)
    {
        bypassed = b;
        roomView.setBypassed (b);
        eqOverlay.setBypassed (b);
        repaint();
    }
}

void RoomPanel::setMode (Mode m)
{
    mode = m;
    viewSwitch.setSelected (m == Mode::eq ? 1 : 0);
    roomView.setDimmed (m == Mode::eq);
    eqOverlay.setVisible (m == Mode::eq);
    viewSwitch.toFront (false); // stays above the overlay
    // Refreshed at once so the overlay does not show stale data until the next tick.
    if (m == Mode::eq)
        eqOverlay.refresh();
    repaint();
}

void RoomPanel::setMoreOpen (bool open)
{
    // Repeated calls with the same state do nothing, so the editor is resized only on a real
    // change.
    if (open == moreOpen)
        return;
    moreOpen = open;
    knobStrip.setMoreOpen (open);
    morePanel.setVisible (open);
    if (open)
        morePanel.refresh();
    // With the editor shell the editor resizes both; alone, the panel becomes 782 high when open
    // and 632 when closed.
    if (onMoreChanged)
        onMoreChanged (open);
    else
        setSize (kWidth, open ? kHeight + kMoreHeight : kHeight);
}

void RoomPanel::applyPrefs()
{
    auto& prefs = RoomPrefs::instance();
    setTheme (prefs.themeId(), prefs.muted());

    reducedMotion = prefs.reducedMotion();
    // The room view and the equaliser overlay both follow reduced motion.
    roomView.setReducedMotion (reducedMotion);
    eqOverlay.setReducedMotion (reducedMotion);
    roomView.setShowReflections (prefs.showReflections());

    const auto u = prefs.units();
    roomView.setUnits (u);
    morePanel.setUnits (u);
    // The units are also written to the shared flag, as an integer.
    qv::room::locale::detail::unitsFlag().store (static_cast<int> (u));
    // The host re-reads the parameters' value texts, which follow the units; not for the
    // first application, which changes nothing the host has seen.
    if (unitsApplied && u != lastUnits)
        bridge.processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
    // Recorded after the comparison, so only a later change of units notifies the host.
    lastUnits = u;
    unitsApplied = true;

    // Makes the children re-read the look-and-feel after a theme change.
    sendLookAndFeelChange();
}

void RoomPanel::setTheme (qv::ui::ThemeId id, bool muted)
{
    currentPalette = makePalette (qv::ui::Theme::forId (id, muted));
    lookAndFeel.applyTheme();
    // Every child repaints with the new palette.
    for (auto* child : getChildren())
        child->repaint();
    repaint();
}

void RoomPanel::setTooltipsOn (bool on)
{
    header.setTooltipsOn (on);
    tooltipWindow.tipsOn = on;
    // Off sets the delay to the largest int, so tips never appear; hideTip removes one already
    // showing.
    tooltipWindow.setMillisecondsBeforeTipAppears (on ? kTooltipDelayMs : std::numeric_limits<int>::max());
    if (! on)
        tooltipWindow.hideTip();
}

void RoomPanel::toggleSettings()
{
    header.cancelPresetInteraction();
    closeQuickTour (true);
    tourOffer.setVisible (false);
    // Read before any overlay is hidden, so the panel toggles.
    const bool wasVisible = settings.isVisible();
    help.setVisible (false);
    // Refreshed before it shows, so it reflects the current preferences.
    settings.refresh();
    settings.setVisible (! wasVisible);
    header.setSettingsOpen (! wasVisible);
    if (! wasVisible)
        settings.toFront (false);
}

void RoomPanel::showHelp()
{
    header.cancelPresetInteraction();
    closeQuickTour (true);
    tourOffer.setVisible (false);
    settings.setVisible (false);
    header.setSettingsOpen (false);
    help.setVisible (true);
    help.toFront (false);
}

void RoomPanel::updateTourOffer()
{
    // Only a panel showing in a window and enabled can offer; otherwise the offer is hidden and
    // any tour closed.
    if (isShowing() && getPeer() != nullptr && isEnabled())
    {
        // While another overlay is open, a modal blocks or the panel is zero-sized, offerChecked
        // stays false and the next tick asks again.
        if (offerChecked || tour.isVisible() || settings.isVisible() || help.isVisible()
            || isCurrentlyBlockedByAnotherModalComponent() || getLocalBounds().isEmpty())
            return;
        // Asked once per panel: the claim holds across every host and instance of this user.
        offerChecked = true;
        // The offer appears only when the claim returns true.
        if (RoomPrefs::instance().claimQuickTourOffer())
        {
            tourOffer.setVisible (true);
            tourOffer.toFront (false);
        }
        return;
    }
    tourOffer.setVisible (false);
    if (tour.isVisible())
        closeQuickTour (false);
}

void RoomPanel::showQuickTour()
{
    if (tour.isVisible())
        return;
    header.cancelPresetInteraction();
    modeBeforeTour = mode;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus is remembered only when it lies in this panel, so closing never moves focus into
    // another window.
    focusBeforeTour = (focused != nullptr && (focused == this || isParentOf (focused))) ? focused : nullptr;
    if (! offerChecked)
    {
        // A user who found the tour on their own is not invited to it later.
        offerChecked = true;
        // The result is ignored: the claim is made only so the offer is not shown later.
        RoomPrefs::instance().claimQuickTourOffer();
    }
    tourOffer.setVisible (false);
    settings.setVisible (false);
    header.setSettingsOpen (false);
    help.setVisible (false);
    tour.start();
}

void RoomPanel::closeQuickTour (bool restoreFocus)
{
    if (! tour.isVisible())
        return;
    tour.setVisible (false);
    // Restores the mode, since the tour's steps switch between the room and the equaliser.
    setMode (modeBeforeTour);
    if (restoreFocus && isShowing() && getPeer() != nullptr)
    {
        auto* previous = focusBeforeTour.getComponent();
        // Focus falls back to the header's settings control when the earlier control can no longer
        // take it.
        if (previous != nullptr && previous->isShowing() && previous->isEnabled() && previous->getWantsKeyboardFocus())
            previous->grabKeyboardFocus();
        else
            header.focusSettings();
    }
    focusBeforeTour = nullptr;
}

void RoomPanel::tourStepChanged (int step)
{
    // Step 5 shows the equaliser; every other step shows the room.
    setMode (step == 5 ? Mode::eq : Mode::room);
    const auto strip = kKnobStripOrigin;
    switch (step)
    {
        // Offsets from the strip origin: step 2 lights x 12 + 394 = 406, y 520 + 4 = 524, 132 x
        // 92.
        case 2: tour.spotlight = { strip.x + 394, strip.y + 4, 132, 92 }; break; // Early / Late
        case 3: tour.spotlight = { strip.x + 200, strip.y + 4, 172, 92 }; break; // Predelay
        case 4: tour.spotlight = { strip.x + 734, strip.y + 4, 142, 92 }; break; // Mix
        default: tour.spotlight = kViewSpotlight; break;                          // room view or EQ
    }
    tour.repaint();
    if (tour.isVisible())
        tour.toFront (false);
}

bool RoomPanel::keyPressed (const juce::KeyPress& key)
{
    // While the tour shows, it receives every key and none of the shortcuts below apply.
    if (tour.isVisible())
        return tour.keyPressed (key);

    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    // Command+Z undoes and Shift+Command+Z redoes; both letter codes are accepted.
    if (mods.isCommandDown() && (code == 'z' || code == 'Z'))
    {
        if (mods.isShiftDown())
            bridge.redo();
        else
            bridge.undo();
        return true;
    }
    // Escape is consumed only while settings or help is open; otherwise false passes it on.
    if (key == juce::KeyPress::escapeKey && (settings.isVisible() || help.isVisible()))
    {
        settings.setVisible (false);
        help.setVisible (false);
        header.setSettingsOpen (false);
        return true;
    }
    return false;
}

void RoomPanel::visibilityChanged()
{
    // Hiding the panel closes the preset menu, the offer and the tour without restoring focus.
    if (! isVisible())
    {
        header.cancelPresetInteraction();
        tourOffer.setVisible (false);
        closeQuickTour (false);
    }
}
} // namespace qv::room::ui
