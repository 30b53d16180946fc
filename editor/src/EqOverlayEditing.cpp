// The equaliser overlay's editing: mouse, wheel and keys, the HUD's actions and the chips.
// Every edit is a complete gesture through the bridge; key and wheel steps join its burst.

#include "EqOverlayImpl.h"

#include "qv/plugin/RoomParameters.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
using eq::HitKind;

namespace
{
    // A press on the plot that moves this many pixels or more before release becomes
    // createCancelled in mouseDrag, so dragging across empty plot creates no band.
    constexpr float kCreateSlop = 4.0f;
    // A created band's node need not sit under the pointer (cuts sit on 0 dB), so the press
    // that follows a creation as part of a double click must not start another one.
    constexpr double kCreateGuardMs = 600.0;
    // How long the "Up to 8 bands" hint stays up: createAt sets hintEndMs to now() plus 2500 ms.
    constexpr double kHintMs = 2500.0;

    bool isPopupClick (const juce::MouseEvent& e) { return e.mods.isPopupMenu(); }
} // namespace

// Looks up the ids for every field before any value is set, so one Gesture naming all of them
// spans every setValue call and lives until the function returns.
void EqOverlay::Impl::write (int b, std::initializer_list<std::pair<Field, double>> values)
{
    std::vector<juce::String> list;
    for (const auto& [field, v] : values)
        list.push_back (ids[static_cast<size_t> (b)][static_cast<size_t> (field)]);
    RoomBridge::Gesture gesture (bridge, list);
    for (const auto& [field, v] : values)
        bridge.setValue (ids[static_cast<size_t> (b)][static_cast<size_t> (field)], static_cast<float> (v));
}

// Unlike write, this touches one field and calls nudgeBurst before opening its single-id gesture.
void EqOverlay::Impl::nudge (int b, Field field, double value)
{
    bridge.nudgeBurst();
    const auto& id = ids[static_cast<size_t> (b)][static_cast<size_t> (field)];
    RoomBridge::Gesture gesture (bridge, std::vector<juce::String> { id });
    bridge.setValue (id, static_cast<float> (value));
}

// Call after write or nudge. pull re-reads the band copies from the bridge, so stepRange, the
// repaint and the accessibility notice all see the written values.
void EqOverlay::Impl::afterWrite()
{
    acted = true;
    markActivity();
    pull();
    stepRange (false);
    owner.repaint();
    notifyA11y();
}

// Takes the lowest band slot that is off. If all eq::kBands slots are on, it only shows the hint
// at the pointer and writes nothing.
void EqOverlay::Impl::createAt (juce::Point<float> p)
{
    int b = 0;
    while (b < eq::kBands && isOn (b))
        ++b;
    if (b == eq::kBands)
    {
        hint = "Up to 8 bands in Room";
        hintAt = p;
        hintEndMs = now() + kHintMs;
        owner.repaint();
        return;
    }
    // The type follows the frequency. For example, 40 Hz gives a lowCut at 0 dB, 1 kHz gives a
    // bell whose gain comes from the pointer's height clamped to ±30 dB, and above 17 kHz gives a
    // highCut.
    const double f = std::clamp (map.hzAt (p.x), 10.0, topHz());
    const int t = f < 60.0 ? eq::lowCut : f > 17000.0 ? eq::highCut : eq::bell;
    const double g = t == eq::bell ? std::clamp (map.dBAt (p.y), -30.0, 30.0) : 0.0;
    const auto& row = ids[static_cast<size_t> (b)];
    // q and slope go back to the bridge defaults. deleteBand clears only on and bypass, so a
    // reused slot would otherwise keep its old shape.
    write (b, { { type, t }, { freq, f }, { gain, g }, { q, bridge.defaultValue (row[q]) },
                { slope, bridge.defaultValue (row[slope]) }, { bypass, 0.0 }, { on, 1.0 } });
    // Refreshes the copies so the new band reads as on before it is selected.
    pull();
    select (b);
    // These feed the double-click guards in mouseDown and mouseDoubleClick.
    createdBand = b;
    createdMs = now();
    owner.grabKeyboardFocus();
    afterWrite();
}

void EqOverlay::Impl::resetGain (int b)
{
    // Cuts and other types without gain are skipped, as are off bands.
    if (! isOn (b) || ! band (b).hasGain())
        return;
    write (b, { { gain, 0.0 } });
    afterWrite();
}

void EqOverlay::Impl::toggleBypass (int b)
{
    if (! isOn (b))
        return;
    write (b, { { bypass, band (b).bypass ? 0.0 : 1.0 } });
    afterWrite();
}

void EqOverlay::Impl::deleteBand (int b)
{
    if (! isOn (b))
        return;
    // Bypass is cleared together with on. The band's other fields stay, and createAt overwrites
    // them when the slot is reused.
    write (b, { { on, 0.0 }, { bypass, 0.0 } });
    if (selected == b)
        selected = -1;
    afterWrite();
}

void EqOverlay::Impl::cycleSlope (int b)
{
    if (! isOn (b))
        return;
    write (b, { { slope, eq::nextSlope (band (b).slopeDb) } });
    afterWrite();
}

void EqOverlay::Impl::chooseType (int b)
{
    if (! isOn (b))
        return;
    juce::PopupMenu menu;
    // Item ids are type + 1 because a PopupMenu result of 0 means dismissed; the callback
    // subtracts 1 again. The band's current type is ticked.
    for (int t = 0; t < 6; ++t)
        menu.addItem (t + 1, kEqTypeNames[static_cast<size_t> (t)], true, band (b).type == t);

    // The menu is anchored at the HUD's type row when this band's HUD is showing, and otherwise at
    // the whole overlay.
    juce::Rectangle<int> target = owner.getLocalBounds();
    if (hudBand == b)
        if (const auto* row = pennant().row (eq::PennantGeom::RowKind::type))
            target = row->area.getSmallestIntegerContainer();
    const auto screen = owner.localAreaToGlobal (target);

    // Each new menu advances menuGeneration, so a stale answer from an older menu is dropped. The
    // SafePointer covers the overlay being deleted, and isOn covers the band being deleted while
    // the menu was open.
    const int generation = ++menuGeneration;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (screen),
                        [safe = juce::Component::SafePointer<EqOverlay> (&owner), generation, b] (int result)
                        {
                            if (safe == nullptr || result <= 0)
                                return;
                            auto& m = *safe->impl;
                            if (generation != m.menuGeneration || ! m.isOn (b))
                                return;
                            m.write (b, { { type, result - 1 } });
                            m.afterWrite();
                        });
}

void EqOverlay::Impl::cycleRange()
{
    // Unlike edits, which pass false, this passes true to stepRange.
    const float next = range.cycle (response.gainExtentDb());
    bridge.setEqRangeDb (next);
    stepRange (true);
    owner.repaint();
}

void EqOverlay::Impl::togglePower()
{
    {
        // The gesture has its own block so it closes before afterWrite pulls the new eqOn, which
        // the chip then mirrors.
        RoomBridge::Gesture gesture (bridge, { "post_eq_on" });
        bridge.setValue ("post_eq_on", eqOn ? 0.0f : 1.0f);
    }
    afterWrite();
    powerChip.on = eqOn;
    powerChip.repaint();
    if (auto* h = powerChip.getAccessibilityHandler())
        h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

// ---- mouse ------------------------------------------------------------------------------------

void EqOverlay::mouseDown (const juce::MouseEvent& e)
{
    auto& m = *impl;
    // Each press starts clean: no drag, no hint, and the keyboard is no longer marked as used.
    m.keyboardUsed = false;
    m.hint.clear();
    m.drag.kind = Impl::noDrag;
    if (isPopupClick (e))
    {
        // The band's menu: on Linux the right button, on macOS also Control-click.
        if (const int b = m.nearestNode (e.position); b >= 0)
        {
            m.select (b);
            m.chooseType (b);
        }
        return;
    }
    const auto hit = m.hitAt (e.position);
    m.setHover (hit);
    switch (hit.kind)
    {
        case HitKind::plot:
            m.acted = true;
            if (e.getNumberOfClicks() >= 2 && m.now() - m.createdMs < kCreateGuardMs)
                return;
            // Creation waits for mouseUp, so moving past kCreateSlop can still cancel it.
            m.drag.kind = Impl::createPending;
            m.drag.press = e.position;
            repaint();
            break;
        case HitKind::node:
        {
            m.acted = true;
            // Command-click resets the node's gain instead of starting a drag.
            if (e.mods.isCommandDown())
            {
                m.resetGain (hit.band);
                return;
            }
            m.select (hit.band);
            grabKeyboardFocus();
            // Any earlier gesture is released before the new one is made, so the two never
            // overlap.
            m.drag.gesture.reset();
            m.drag.kind = Impl::nodeDrag;
            m.drag.band = hit.band;
            // The offset between the press and the node is kept and subtracted during the drag, so
            // the node does not jump to the pointer.
            m.drag.grab = e.position - m.nodeOf (hit.band);
            m.drag.startFreq = m.band (hit.band).freqHz;
            m.drag.startGain = m.band (hit.band).gainDb;
            const auto& row = m.ids[static_cast<size_t> (hit.band)];
            // One gesture over freq and gain stays open for the whole drag and is closed in
            // mouseUp.
            m.drag.gesture = std::make_unique<RoomBridge::Gesture> (m.bridge, std::vector<juce::String> { row[Impl::freq], row[Impl::gain] });
            repaint();
            break;
        }
        case HitKind::bypassIcon: m.toggleBypass (hit.band); break;
        case HitKind::deleteIcon: m.deleteBand (hit.band); break;
        case HitKind::typeRow:
            m.acted = true;
            m.chooseType (hit.band);
            break;
        case HitKind::slopeRow: m.cycleSlope (hit.band); break;
        case HitKind::none:
        case HitKind::pennant: break;
    }
}

void EqOverlay::mouseDrag (const juce::MouseEvent& e)
{
    auto& m = *impl;
    if (m.drag.kind == Impl::nodeDrag && m.drag.gesture != nullptr)
    {
        m.markActivity();
        const auto p = e.position - m.drag.grab;
        double f = m.map.hzAt (p.x), g = m.map.dBAt (p.y);
        if (e.mods.isShiftDown())
        {
            // With Shift the move is a tenth as large: frequency by a tenth in log terms, gain by
            // a tenth in dB. For example, a start of 1000 Hz with the pointer at 2000 Hz gives
            // about 1072 Hz, and a start of 0 dB with the pointer at 6 dB gives 0.6 dB.
            f = m.drag.startFreq * std::pow (std::max (f, 1.0) / m.drag.startFreq, 0.1);
            g = m.drag.startGain + (g - m.drag.startGain) / 10.0;
        }
        const auto& row = m.ids[static_cast<size_t> (m.drag.band)];
        m.bridge.setValue (row[Impl::freq], static_cast<float> (std::clamp (f, 10.0, m.topHz())));
        // Gain is written only for types that have one.
        if (m.band (m.drag.band).hasGain())
            m.bridge.setValue (row[Impl::gain], static_cast<float> (std::clamp (g, -30.0, 30.0)));
        m.pull();
        m.stepRange (false);
        repaint();
    }
    else if (m.drag.kind == Impl::createPending && e.position.getDistanceFrom (m.drag.press) >= kCreateSlop)
        m.drag.kind = Impl::createCancelled;
}

void EqOverlay::mouseUp (const juce::MouseEvent& e)
{
    auto& m = *impl;
    // The kind is read and then cleared first, so a drag ends exactly once.
    const auto kind = m.drag.kind;
    m.drag.kind = Impl::noDrag;
    if (kind == Impl::nodeDrag)
    {
        m.drag.gesture.reset();
        m.drag.band = -1;
        m.acted = true;
        m.markActivity();
        m.pull();
        m.stepRange (false);
        repaint();
        m.notifyA11y();
    }
    else if (kind == Impl::createPending)
    {
        // Creates at the press point, not the release point. createAt repaints itself, so hover is
        // not recomputed here.
        m.createAt (m.drag.press);
        return;
    }
    m.setHover (m.hitAt (e.position));
}

void EqOverlay::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto& m = *impl;
    // Modified and popup double clicks are left alone.
    if (e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isRightButtonDown() || isPopupClick (e))
        return;
    const int b = m.nearestNode (e.position);
    if (b < 0)
        return;
    // Stops the double click that created a band from bypassing it at once.
    if (b == m.createdBand && m.now() - m.createdMs < kCreateGuardMs)
        return;
    m.toggleBypass (b);
    m.select (b);
}

void EqOverlay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    auto& m = *impl;
    const int b = m.nearestNode (e.position);
    if (b < 0)
    {
        // With no node near, the wheel gets Component's default handling.
        Component::mouseWheelMove (e, w);
        return;
    }
    if (w.deltaY == 0.0f)
        return;
    const double d = w.isReversed ? -w.deltaY : w.deltaY;
    m.select (b);
    // Q changes on a log scale. For example, a deltaY of 0.5 multiplies Q by e^0.1, about 1.105,
    // or by e^0.01 with Shift, and the result is clamped to 0.025..40.
    const double q = std::clamp (m.band (b).q * std::exp (d * (e.mods.isShiftDown() ? 0.02 : 0.2)), 0.025, 40.0);
    m.nudge (b, Impl::q, q);
    m.afterWrite();
}

// ---- keys -------------------------------------------------------------------------------------

bool EqOverlay::keyPressed (const juce::KeyPress& key)
{
    auto& m = *impl;
    // A drag's gesture is open: a key step would nest another inside it.
    if (m.drag.kind == Impl::nodeDrag)
        return false;
    if (key == juce::KeyPress::escapeKey)
    {
        // Escape is reported as unhandled when nothing is selected, so it can reach other
        // components.
        if (m.selected < 0)
            return false;
        m.markActivity();
        m.selected = -1;
        m.pennantFlipped = false;
        repaint();
        m.notifyA11y();
        return true;
    }
    const auto mods = key.getModifiers();
    // Shortcut chords, and any key with no selection, pass through unhandled.
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown() || m.selected < 0)
        return false;
    m.keyboardUsed = true;
    const int b = m.selected;
    const auto& bd = m.band (b);
    const bool fine = mods.isShiftDown();
    const int code = key.getKeyCode();

    const auto step = [&] (Impl::Field field, double value)
    {
        m.nudge (b, field, value);
        m.afterWrite();
        return true;
    };
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
    {
        // Steps are a semitone, or a tenth of one with Shift. For example, 1000 Hz becomes about
        // 1059.5 Hz with the right arrow.
        const double ratio = std::pow (2.0, fine ? 1.0 / 120.0 : 1.0 / 12.0);
        const double f = code == juce::KeyPress::rightKey ? bd.freqHz * ratio : bd.freqHz / ratio;
        return step (Impl::freq, std::clamp (f, 10.0, m.topHz()));
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        // Up and Down are unhandled for types without gain.
        if (! bd.hasGain())
            return false;
        const double d = (fine ? 0.05 : 0.5) * (code == juce::KeyPress::upKey ? 1.0 : -1.0);
        return step (Impl::gain, std::clamp (bd.gainDb + d, -30.0, 30.0));
    }
    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        // Page keys scale Q by e^±0.2, about 1.221, or by e^±0.02 with Shift.
        const double d = (fine ? 0.02 : 0.2) * (code == juce::KeyPress::pageUpKey ? 1.0 : -1.0);
        return step (Impl::q, std::clamp (bd.q * std::exp (d), 0.025, 40.0));
    }
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        m.deleteBand (b);
        return true;
    }
    // Any other key repaints and is reported as unhandled.
    repaint();
    return false;
}
} // namespace qv::room::ui
