/*
 * EqOverlay::Impl mirrors the post-EQ host parameters into a band model and keeps the
 * frequency/level map, the selection, hover and drag state, and a fading HUD for one band. refresh
 * polls the model. pull copies each band's seven parameters, the power flag, the sample rate and
 * the stored range, and recomputes the response. stepRange animates the dB range into the map and
 * the range chip. evaluateHud chooses the pennant's band and alpha. notifyA11y announces the
 * selected band when its text changes. Mouse moves go through hitAt and setHover, and a 60 Hz
 * timer that runs only while the component is visible ticks the spectrum.
 */
#include "EqOverlayImpl.h"

#include "qv/plugin/RoomParameters.h"
#include "qv/ui_kit/Archivo.h"
#include "qv/editor/ReadOnlyValue.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
using eq::HitInfo;
using eq::HitKind;
using eq::PennantGeom;

namespace
{
    // Each name's position is its column in ids and params, and seven names match the inner loop's
    // bound of 7.
    constexpr const char* kFieldNames[] { "on", "type", "freq_hz", "gain_db", "q", "slope_db", "bypass" };
    // A node is hit only when the pointer is less than 16 points from it.
    constexpr float kNodeReach = 16.0f;
    // The HUD stays opaque for 700 ms after the last activity, then fades linearly over 150 ms.
    // For example, 775 ms after activity its alpha is 0.5.
    constexpr double kHudHoldMs = 700.0, kHudFadeMs = 150.0;

    juce::String twoDecimals (double v) { return juce::String (v, 2); }
} // namespace

EqOverlay::Impl::Impl (EqOverlay& o, RoomBridge& b, Clock c)
    : owner (o), bridge (b), clock (std::move (c)),
      spectrum (EqSpectrum::Feed { [&b] (bool capture) { b.setAnalyzerCapture (capture); },
                                   [&b] (qv::analysis::DisplayFrame& f) { return b.analyzerFrame (f); } })
{
    spectrumTimer.onTick = [this] { tickSpectrum (now() / 1000.0); };
    eqOnParam = bridge.param ("post_eq_on");
    for (int n = 0; n < eq::kBands; ++n)
        for (int f = 0; f < 7; ++f)
        {
            auto& id = ids[static_cast<size_t> (n)][static_cast<size_t> (f)];
            // Band index n maps to band number n + 1, so index 0 reads band 1's parameters.
            id = postEqBandId (n + 1, kFieldNames[f]);
            params[static_cast<size_t> (n)][static_cast<size_t> (f)] = bridge.param (id);
        }
    // Starting the activity clock now keeps the HUD visible for the first hold period.
    lastActivityMs = now();
}

// ---- model ---------------------------------------------------------------------------------

eq::Band EqOverlay::Impl::readBand (int b) const
{
    // Each normalised parameter is converted to its real range. On and bypass use 0.5 as the
    // threshold. type is rounded and clamped to 0–5, so it always indexes kEqTypeNames; for
    // example, 2.6 becomes 3.
    const auto& row = params[static_cast<size_t> (b)];
    const auto real = [&] (Field f)
    {
        auto* p = row[static_cast<size_t> (f)];
        return static_cast<double> (p->convertFrom0to1 (p->getValue()));
    };
    eq::Band out;
    out.on = real (on) > 0.5;
    out.bypass = real (bypass) > 0.5;
    out.type = std::clamp (static_cast<int> (std::nearbyint (real (type))), 0, 5);
    out.freqHz = real (freq);
    out.gainDb = real (gain);
    out.q = real (q);
    out.slopeDb = real (slope);
    return out;
}

bool EqOverlay::Impl::pull()
{
    bool changed = false;
    for (int b = 0; b < eq::kBands; ++b)
    {
        const auto fresh = readBand (b);
        if (! (fresh == bands[static_cast<size_t> (b)]))
        {
            bands[static_cast<size_t> (b)] = fresh;
            changed = true;
        }
    }
    const bool freshOn = eqOnParam->convertFrom0to1 (eqOnParam->getValue()) > 0.5f;
    if (freshOn != eqOn)
    {
        eqOn = freshOn;
        changed = true;
    }
    const double rate = bridge.sampleRate();
    if (rate != sampleRate)
    {
        // The map keeps its own copy of the sample rate, so both must change together.
        sampleRate = map.sampleRate = rate;
        changed = true;
    }
    if (response.update (bands, eqOn, sampleRate))
    {
        ++responseVersion;
        changed = true;
    }
    changed |= range.takeStored (bridge.eqRangeDb(), response.gainExtentDb());
    // A selected band that has been switched off is dropped, so the selection never points at a
    // hidden node.
    if (selected >= 0 && ! isOn (selected))
    {
        selected = -1;
        changed = true;
    }
    return changed;
}

bool EqOverlay::Impl::stepRange (bool immediate)
{
    const bool moved = range.step (immediate, now(), reducedMotion, response.gainExtentDb());
    // The plot uses the eased value, symmetric about 0 dB, while the chip below shows the rounded
    // rung. The chip's label therefore jumps at once while the plot animates.
    map.topDb = range.shown();
    map.bottomDb = -range.shown();
    const int shownNumber = juce::roundToInt (range.rung());
    // The chip is updated only on change, so easing frames cause no repaint or announcement.
    if (shownNumber != rangeChip.rangeDb)
    {
        rangeChip.rangeDb = shownNumber;
        rangeChip.repaint();
        if (auto* h = rangeChip.getAccessibilityHandler())
            h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
    return moved;
}

juce::Point<float> EqOverlay::Impl::nodeOf (int b) const
{
    const auto& bd = band (b);
    // Types without gain sit on the 0 dB line. x is clamped to the plot so out-of-range
    // frequencies stay on its edge; y is not clamped.
    const double level = bd.hasGain() ? bd.gainDb : 0.0;
    const float x = std::clamp (map.xOf (bd.freqHz), map.plot.getX(), map.plot.getRight());
    return { x, map.yOf (level) };
}

// ---- HUD, hit test, hover -------------------------------------------------------------------

PennantGeom EqOverlay::Impl::pennant()
{
    PennantGeom g;
    // A band that is off gives the default, invisible geometry.
    if (! isOn (hudBand))
        return g;
    g.visible = true;
    const auto [x, y] = nodeOf (hudBand);
    g.anchor = { x, y };
    const float r = map.plot.getRight() - x;
    // The pennant flips to the left when fewer than 160 points remain to the right, and stays
    // flipped until more than 184 remain. For example, at 170 points it keeps whichever side it
    // already had, so it does not flicker at the threshold.
    pennantFlipped = r < 160.0f || (pennantFlipped && r <= 184.0f);
    g.flipped = pennantFlipped;

    const auto& plot = map.plot;
    // The 128 × 84 box sits 32 points right of the node or, when flipped, ends 32 points left of
    // it (x − 160 + 128). It is clamped inside the plot.
    float left = g.flipped ? x - 160.0f : x + 32.0f;
    float top = y - 42.0f;
    left = std::max (std::min (left, plot.getRight() - 128.0f), plot.getX());
    top = std::max (std::min (top, plot.getBottom() - 84.0f), plot.getY());
    g.box = { left, top, 128.0f, 84.0f };

    // The notch centre a is kept 10 points inside the box's top and bottom, so the 20-point notch
    // stays on the box side.
    const float a = std::clamp (y, top + 10.0f, top + 74.0f);
    const auto& box = g.box;
    if (! g.flipped)
    {
        // One closed outline: it runs from 11 points beside the node to the notch, around the box,
        // and back to the tip.
        g.outline.startNewSubPath (x + 11.0f, y);
        g.outline.lineTo (box.getX(), a - 10.0f);
        g.outline.lineTo (box.getTopLeft());
        g.outline.lineTo (box.getTopRight());
        g.outline.lineTo (box.getBottomRight());
        g.outline.lineTo (box.getBottomLeft());
        g.outline.lineTo (box.getX(), a + 10.0f);
    }
    else
    {
        g.outline.startNewSubPath (x - 11.0f, y);
        g.outline.lineTo (box.getRight(), a - 10.0f);
        g.outline.lineTo (box.getTopRight());
        g.outline.lineTo (box.getTopLeft());
        g.outline.lineTo (box.getBottomLeft());
        g.outline.lineTo (box.getBottomRight());
        g.outline.lineTo (box.getRight(), a + 10.0f);
    }
    g.outline.closeSubPath();

    // The icon rail is on the side of the box facing the node. When flipped, the text ends 30
    // points in to leave room for that rail.
    g.railX = g.flipped ? box.getRight() - 16.0f : box.getX() + 14.0f;
    g.textRight = g.flipped ? box.getRight() - 30.0f : box.getRight() - 10.0f;
    g.bypassIconY = box.getY() + 16.0f;
    g.deleteIconY = box.getY() + 40.0f;

    const auto& bd = band (hudBand);
    using RK = PennantGeom::RowKind;
    // The rows always start with frequency and end with type; gain, Q and slope appear only for
    // bands that have them. Gains within 0.05 dB are shown as zero.
    std::vector<std::pair<RK, juce::String>> rows { { RK::frequency, eq::formatFreq (bd.freqHz) } };
    if (bd.hasGain())
        rows.push_back ({ RK::gain, qv::ui::model::formatGain (std::abs (bd.gainDb) < 0.05 ? 0.0 : bd.gainDb) });
    if (bd.hasQ())
        rows.push_back ({ RK::q, "Q " + twoDecimals (bd.q) });
    if (bd.isCut())
        rows.push_back ({ RK::slope, juce::String (juce::roundToInt (eq::snappedSlope (bd.slopeDb))) + " dB/oct" });
    rows.push_back ({ RK::type, kEqTypeNames[bd.type] });
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Rows are 19 points apart, starting 14 below the box top. Each area is the right-aligned
        // text padded by 4 points on each side and 18 points tall, and it is also the hit area for
        // the type and slope rows.
        const float centre = box.getY() + 14.0f + 19.0f * static_cast<float> (i);
        const float w = textWidth (rows[i].second, 13.0f, i == 0);
        g.rows.push_back ({ rows[i].first, rows[i].second, { g.textRight - w - 4.0f, centre - 9.0f, w + 8.0f, 18.0f } });
    }
    return g;
}

float EqOverlay::Impl::textWidth (const juce::String& text, float height, bool extraBold)
{
    // Widths are cached by text, height and weight. Once more than 512 entries build up, the whole
    // cache is cleared to bound its size.
    const auto key = std::make_tuple (text, height, extraBold);
    if (const auto it = textWidths.find (key); it != textWidths.end())
        return it->second;
    if (textWidths.size() > 512)
        textWidths.clear();
    return textWidths[key] = juce::GlyphArrangement::getStringWidth (archivo (height, extraBold), text);
}

int EqOverlay::Impl::nearestNode (juce::Point<float> p) const
{
    // Ties keep the lower band, because only a strictly closer node replaces the best one. Returns
    // −1 when no node that is on lies within reach.
    int best = -1;
    float bestDistance = kNodeReach;
    for (int b = 0; b < eq::kBands; ++b)
        if (isOn (b))
        {
            const float d = nodeOf (b).getDistanceFrom (p);
            if (d < bestDistance)
            {
                best = b;
                bestDistance = d;
            }
        }
    return best;
}

HitInfo EqOverlay::Impl::hitAt (juce::Point<float> p)
{
    // Nodes take priority even over the pennant. Pennant parts count only while the HUD has some
    // alpha; the icons use a 10-point radius and are checked before the rows and the body.
    if (const int b = nearestNode (p); b >= 0)
        return { HitKind::node, b };
    if (hudBand >= 0 && hudAlpha > 0.0f)
    {
        const auto g = pennant();
        if (g.visible)
        {
            if (p.getDistanceFrom ({ g.railX, g.bypassIconY }) <= 10.0f)
                return { HitKind::bypassIcon, hudBand };
            if (p.getDistanceFrom ({ g.railX, g.deleteIconY }) <= 10.0f)
                return { HitKind::deleteIcon, hudBand };
            if (auto* r = g.row (PennantGeom::RowKind::type); r != nullptr && r->area.contains (p))
                return { HitKind::typeRow, hudBand };
            if (auto* r = g.row (PennantGeom::RowKind::slope); r != nullptr && r->area.contains (p))
                return { HitKind::slopeRow, hudBand };
            if (g.outline.contains (p))
                return { HitKind::pennant, hudBand };
        }
    }
    if (map.plot.contains (p))
        return { HitKind::plot, -1 };
    return {};
}

void EqOverlay::Impl::setHover (HitInfo hit)
{
    // An unchanged hit does nothing, which avoids repainting and cursor changes on every mouse
    // move.
    if (hit == hover)
        return;
    hover = hit;
    // Activity is not marked here, so hovering alone does not extend the hold; refresh and paint
    // mark it.
    evaluateHud (false);
    switch (hit.kind)
    {
        case HitKind::plot: owner.setMouseCursor (juce::MouseCursor::CrosshairCursor); break;
        case HitKind::node: owner.setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case HitKind::bypassIcon:
        case HitKind::deleteIcon:
        case HitKind::typeRow:
        case HitKind::slopeRow: owner.setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
        case HitKind::none:
        case HitKind::pennant: owner.setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
    owner.repaint();
}

void EqOverlay::Impl::evaluateHud (bool markActivityNow)
{
    // Candidate priority: the band being dragged, then a hovered node, then a selection that
    // changed since the last call, then the current HUD band. Because the selection wins only on
    // the call where it changed, moving the hover away does not pull the HUD back to it.
    int candidate = hudBand;
    if (drag.kind == nodeDrag && drag.band >= 0)
        candidate = drag.band;
    else if (hover.kind == HitKind::node && hover.band >= 0)
        candidate = hover.band;
    else if (selected != lastSelectionSeen)
        candidate = selected;
    lastSelectionSeen = selected;

    const int next = isOn (candidate) ? candidate : -1;
    if (next != hudBand)
    {
        hudBand = next;
        pennantFlipped = false;
    }
    const double t = now();
    // Only dragging a node or hovering something other than the empty plot counts as activity.
    if (markActivityNow && (drag.kind == nodeDrag || (hover.kind != HitKind::none && hover.kind != HitKind::plot)))
        lastActivityMs = t;
    const double since = t - lastActivityMs;
    if (since <= kHudHoldMs)
        hudAlpha = 1.0f;
    else
        hudAlpha = reducedMotion ? 0.0f : std::max (0.0f, 1.0f - static_cast<float> ((since - kHudHoldMs) / kHudFadeMs));
}

void EqOverlay::Impl::tickSpectrum (double seconds)
{
    // Cleared first, so a tick that repaints nothing reports an empty list.
    lastSpectrumRepaint = {};
    if (! spectrum.tick (seconds, reducedMotion))
        return;
    const float top = spectrum.drawnTop (map);
    const auto& plot = map.plot;
    // The band starts 4 points above the higher of the old and new trace tops, and 3 points above
    // the plot after a reset (−1). It is clamped to within 3 points of the plot.
    float from = lastSpectrumTop < 0.0f ? plot.getY() - 3.0f : std::min (lastSpectrumTop, top) - 4.0f;
    from = std::clamp (from, plot.getY() - 3.0f, plot.getBottom() + 3.0f);
    lastSpectrumTop = top;
    // One point past the plot's right edge: the rasteriser pulls an edge lying on its clip's
    // right bound 1/256 pixel inside, which would dim the plot's last column of pixels.
    const auto band = juce::Rectangle<float>::leftTopRightBottom (plot.getX(), from, plot.getRight() + 1.0f, plot.getBottom() + 3.0f)
                          .getSmallestIntegerContainer();
    // Of that band only the columns where the trace moved change.
    spectrumNow.capture (spectrum, map);
    lastSpectrumRepaint = eq::SpectrumTrail::changed (spectrumTrail, spectrumNow, plot, band);
    // After the swap the trail holds this frame for the next comparison, and the old trail becomes
    // the scratch frame.
    std::swap (spectrumTrail, spectrumNow);
    for (const auto& r : lastSpectrumRepaint)
        owner.repaint (r);
}

juce::String EqOverlay::Impl::bandText (int b) const
{
    if (! isOn (b))
        return "No band selected";
    const auto& bd = band (b);
    // For example: "EQ band 2, <frequency>, <gain>, Q 0.71, <type>". The number is index + 1, and
    // fields follow the same presence rules as the pennant rows.
    juce::String t = "EQ band " + juce::String (b + 1) + ", " + eq::formatFreq (bd.freqHz);
    if (bd.hasGain())
        t << ", " << qv::ui::model::formatGain (std::abs (bd.gainDb) < 0.05 ? 0.0 : bd.gainDb);
    if (bd.hasQ())
        t << ", Q " << twoDecimals (bd.q);
    if (bd.isCut())
        t << ", " << juce::roundToInt (eq::snappedSlope (bd.slopeDb)) << " dB/oct";
    t << ", " << kEqTypeNames[bd.type];
    if (bd.bypass)
        t << ", bypassed";
    return t;
}

void EqOverlay::Impl::notifyA11y()
{
    const auto text = bandText (selected);
    // Announces only when the text differs from what was last spoken, so repeated refreshes stay
    // quiet.
    if (text == spoken)
        return;
    spoken = text;
    if (auto* h = owner.getAccessibilityHandler())
        h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void EqOverlay::Impl::select (int b)
{
    // Activity is marked even when the selection does not change, which keeps the HUD visible.
    markActivity();
    const int next = isOn (b) ? b : -1;
    if (next == selected)
        return;
    selected = next;
    pennantFlipped = false;
    owner.repaint();
    notifyA11y();
}

void EqOverlay::Impl::endDrag()
{
    drag.gesture.reset();
    drag.kind = noDrag;
    drag.band = -1;
}

// ---- the component ---------------------------------------------------------------------------

EqOverlay::EqOverlay (RoomBridge& bridge, Clock clock) : impl (std::make_unique<Impl> (*this, bridge, std::move (clock)))
{
    // Setup order: the chips are wired, then pull and an immediate stepRange give the first paint
    // a fitted range with no animation. The first band that is on becomes the default selection.
    // spoken is seeded so the first notifyA11y stays silent.
    setWantsKeyboardFocus (true);
    setTitle ("Selected EQ band");
    setDescription ("EQ curve. Click a node to select it; arrows change frequency and gain, Page Up and Page Down change Q, "
                    "Delete removes the band, Escape deselects.");
    addAndMakeVisible (impl->powerChip);
    addAndMakeVisible (impl->rangeChip);
    impl->powerChip.onClick = [this] { impl->togglePower(); };
    impl->rangeChip.onClick = [this] { impl->cycleRange(); };

    impl->pull();
    impl->stepRange (true);
    impl->powerChip.on = impl->eqOn;
    if (impl->selected < 0)
        for (int b = 0; b < eq::kBands; ++b)
            if (impl->isOn (b))
            {
                impl->selected = b;
                break;
            }
    impl->spoken = impl->bandText (impl->selected);
    // This starts or stops the spectrum timer to match the initial visibility.
    visibilityChanged();
}

EqOverlay::~EqOverlay()
{
    // The timer stops first so its callback cannot reach Impl while the component is being torn
    // down.
    impl->spectrumTimer.stopTimer();
    impl->drag.gesture.reset();
}

void EqOverlay::refresh()
{
    auto& m = *impl;
    // Repaints only when the model, the range, the hint, or the HUD band or alpha changed. The
    // power chip is kept in step with eqOn and announces its new state.
    bool changed = m.pull();
    changed |= m.stepRange (false);
    if (m.eqOn != m.powerChip.on)
    {
        m.powerChip.on = m.eqOn;
        m.powerChip.repaint();
        if (auto* h = m.powerChip.getAccessibilityHandler())
            h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
    // The hint expires here, once the clock passes hintEndMs.
    if (m.hint.isNotEmpty() && m.now() >= m.hintEndMs)
    {
        m.hint.clear();
        changed = true;
    }
    const int hudBefore = m.hudBand;
    const float alphaBefore = m.hudAlpha;
    m.evaluateHud (true);
    if (m.hudAlpha != alphaBefore || changed || m.hudBand != hudBefore)
        repaint();
    m.notifyA11y();
}

void EqOverlay::setBypassed (bool b)
{
    if (b == impl->bypassed)
        return;
    impl->bypassed = b;
    repaint();
}

void EqOverlay::setReducedMotion (bool reduced)
{
    impl->reducedMotion = reduced;
    // Turning reduced motion on jumps the range to its rung, so no easing is left in flight.
    if (reduced)
        impl->stepRange (true);
    repaint();
}

int EqOverlay::selectedBand() const { return impl->selected; }
juce::String EqOverlay::selectedBandText() const { return impl->bandText (impl->selected); }
void EqOverlay::selectBand (int band) { impl->select (band); }

juce::RectangleList<int> EqOverlay::tickSpectrum()
{
    // Returns the rectangles this tick repainted.
    impl->tickSpectrum (impl->now() / 1000.0);
    return impl->lastSpectrumRepaint;
}

juce::Rectangle<float> EqOverlay::plotArea() const { return impl->map.plot; }
juce::Point<float> EqOverlay::nodePosition (int band) const { return impl->nodeOf (band); }
int EqOverlay::hudBand() const { return impl->hudBand; }
float EqOverlay::hudAlpha() const { return impl->hudAlpha; }
float EqOverlay::shownRangeDb() const { return impl->range.shown(); }
juce::String EqOverlay::hintText() const { return impl->hint; }

void EqOverlay::mouseMove (const juce::MouseEvent& e) { impl->setHover (impl->hitAt (e.position)); }
void EqOverlay::mouseExit (const juce::MouseEvent&) { impl->setHover ({}); }

void EqOverlay::visibilityChanged()
{
    auto& m = *impl;
    const bool shown = isVisible();
    m.spectrum.setShowing (shown);
    // Forgetting the trace top and trail makes the next tick repaint from the plot top, not just
    // the changed columns.
    m.lastSpectrumTop = -1.0f;
    m.spectrumTrail.forget();
    if (shown)
        m.spectrumTimer.startTimerHz (60);
    else
    {
        // On hide the timer stops, any drag ends, menuGeneration is bumped, and the hint and hover
        // are cleared.
        m.spectrumTimer.stopTimer();
        m.endDrag();
        ++m.menuGeneration;
        m.hint.clear();
        m.hover = {};
    }
}

void EqOverlay::focusGained (FocusChangeType cause)
{
    // Any focus not caused by a mouse click sets keyboardUsed, which paintFocus requires before
    // drawing its ring.
    if (cause != focusChangedByMouseClick)
        impl->keyboardUsed = true;
    repaint();
}

void EqOverlay::focusLost (FocusChangeType) { repaint(); }

void EqOverlay::resized()
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // The plot leaves 46 points on the right for dB labels (placed 10 past the plot, 34 wide), 50
    // points at the top for the chips, and 30 at the bottom for frequency labels. The range chip
    // ends 14 points from the right edge, with the power chip 8 points to its left.
    impl->map.plot = { 16.0f, 50.0f, w - 62.0f, h - 80.0f };
    impl->rangeChip.setBounds (getWidth() - 96, 12, 82, 28);
    impl->powerChip.setBounds (getWidth() - 164, 12, 60, 28);
    impl->lastSpectrumTop = -1.0f;
    impl->spectrumTrail.forget();
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> EqOverlay::createAccessibilityHandler()
{
    // Exposed as a slider with no actions; its value is the selected band's text, read on each
    // query.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyValue> ([this] { return selectedBandText(); }) });
}

juce::String EqOverlay::getTooltip()
{
    // Only the pennant's controls have tooltips; the plot and nodes return an empty string.
    switch (impl->hover.kind)
    {
        case HitKind::bypassIcon: return "Bypasses this band: it stays on the curve, hollow, but stops shaping the sound.";
        case HitKind::deleteIcon: return "Removes this band.";
        case HitKind::typeRow: return "Chooses the band's filter type.";
        case HitKind::slopeRow: return "Steps the cut's slope through 12, 18, 24, 30, 36 and 48 dB per octave.";
        default: return {};
    }
}
} // namespace qv::room::ui
