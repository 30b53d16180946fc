/*
 * Builds the strip of five parameter knobs with value readouts, the Mix lock, Predelay sync and
 * More chips, and a pair of level meters; all of this lives in a private Impl. The constructor
 * binds each knob and readout to the parameter named in kKnobs and wires their drag and nudge
 * callbacks. refresh is given the room's natural decay and re-reads parameter state into the
 * readouts, the sync chip, the mix lock and the Decay dot and tooltip. Each sync step caches what
 * it last showed and repaints or resets tooltips only when that changes. setMeters forwards peaks
 * with the Impl clock's time.
 */
#include "qv/editor/KnobStrip.h"

#include "qv/plugin/ProcessorTables.h"
#include "qv/editor/MeterPair.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomKnob.h"
#include "qv/editor/ValueReadout.h"
#include "qv/design/a1/Eyring.h"
#include "qv/design/a1/SceneGeometry.h"
#include "qv/ui_kit/KnobLookAndFeel.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qv::room::ui
{
namespace
{
// Rows are indexed in parallel with knobs and readouts, and kDecay and kPredelay are indices into
// them. Focus order skips 3, which the sync chip takes.
struct KnobRow
{
    const char* id;
    const char* title;
    int focusOrder;
    const char* description; // the tooltip's first words; empty where refresh sets it
};

// Decay's description is empty because refreshDecay writes its tooltip. Predelay's is replaced by
// syncPredelay while sync is on.
const std::array<KnobRow, KnobStrip::kNumKnobs> kKnobs { {
    { "decay_s", "Decay", 1, "" },
    { "predelay_ms", "Predelay", 2, "Predelay, the gap before the room answers" },
    { "early_late_db", "Early / Late", 4, "Early / Late, the balance of first reflections and tail" },
    { "stereo_pct", "Stereo", 5, "Stereo, the width of the reverb" },
    { "mix_pct", "Mix", 6, "Mix of dry and room sound" },
} };
constexpr int kDecay = 0, kPredelay = 1;
constexpr const char* kSyncedPredelayDescription = "Predelay as a note at the host tempo";
constexpr const char* kDecayDescription = "Decay, how long the room rings";

constexpr double kHeldTempoDefault = 120.0;
// Measured in the knob's normalised 0 to 1 units.
constexpr float kDotMoveToRepaint = 0.0005f;
// Below this mean absorption no real surface could hold the set decay in this room.
constexpr double kLeastAbsorption = 0.02;
// Decay above 2.5 times the natural decay counts as beyond natural; for example, a natural 2.0 s
// makes anything over 5.0 s beyond.
constexpr double kBeyondNaturalFactor = 2.5;

// The modifier that resets a knob, as the user's keyboard names it.
juce::String resetModifierName()
{
    // Where JUCE maps the command modifier to Ctrl, the name is Ctrl; otherwise it is Cmd.
    return juce::ModifierKeys::commandModifier == juce::ModifierKeys::ctrlModifier ? "Ctrl" : "Cmd";
}

juce::String knobTip (const juce::String& description)
{
    // For example: "Stereo, the width of the reverb: drag vertically, or Ctrl + click to reset to
    // default."
    return description + ": drag vertically, or " + resetModifierName() + " + click" + " to reset to default" + ".";
}

// Rounds halves to even, as the heard delay and the tempo are shown.
juce::String roundedText (double v) { return juce::String (static_cast<juce::int64> (std::nearbyint (v))); }

// One decimal without a trailing ".0": 127.5, 60.
juce::String tempoText (double bpm)
{
    // 127.5 stays as it is, while 60 becomes "60.0", then "60.", then "60".
    juce::String t (bpm, 1);
    if (t.endsWith ("0"))
        t = t.dropLastCharacters (1);
    if (t.endsWith ("."))
        t = t.dropLastCharacters (1);
    return t;
}

// Whitespace is stripped and case folded so typed notes match step labels loosely.
juce::String compact (const juce::String& s) { return s.removeCharacters (" \t\r\n").toLowerCase(); }
} // namespace

struct KnobStrip::Impl
{
    // noteValue is the tree's atomic raw value for predelay_note, read without locking in
    // refreshPredelayHeard. An empty clock falls back to the high-resolution millisecond counter.
    Impl (RoomBridge& b, Clock c)
        : bridge (b), clock (std::move (c)),
          noteValue (b.processor.getParameters().getRawParameterValue ("predelay_note"))
    {
        if (! clock)
            clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    }

    // The parameter's own value, not the tree's raw copy: the chip's state change runs
    // inside the parameter's notification, before the tree has updated its copy.
    bool syncOn() const { return bridge.param ("predelay_sync")->getValue() >= 0.5f; }

    void syncMixLock (bool force);
    void syncPredelay (bool force);
    void refreshPredelayHeard();
    void refreshDecay (double natural);
    std::optional<float> matchNote (const juce::String& typed) const;

    RoomBridge& bridge;
    Clock clock;
    std::atomic<float>* noteValue;
    qv::ui::Theme theme = qv::ui::Theme::forId (qv::ui::ThemeId::violet);
    // Built from theme, so theme must stay declared before it.
    qv::ui::KnobLookAndFeel knobLook { theme };
    std::array<RoomKnob, kNumKnobs> knobs;
    // After the knobs, so destroyed before them: the strip clears the knobs' drag actions
    // first. Each on the heap, so that a slip shows as a use after free under ASan.
    std::array<std::unique_ptr<ValueReadout>, kNumKnobs> readouts {
        std::make_unique<ValueReadout> (ValueReadout::Style::knob), std::make_unique<ValueReadout> (ValueReadout::Style::knob),
        std::make_unique<ValueReadout> (ValueReadout::Style::knob), std::make_unique<ValueReadout> (ValueReadout::Style::knob),
        std::make_unique<ValueReadout> (ValueReadout::Style::knob)
    };
    PillButton mixLock { {}, Icon::lockOpen };
    PillButton more { "More", Icon::none };
    PillButton predelaySync { "ms", Icon::none };
    detail::MeterPair meters;
    // These are cached states, so repeated refresh calls change nothing until the underlying value
    // moves.
    bool moreOpen = false;
    bool mixLockShown = false;
    bool predelaySynced = false;
    juce::String heardText, heardTip;
    // −1 never equals a real value, so the first refreshDecay always writes the dot and tooltip.
    double lastNaturalDecay = -1.0, lastDecay = -1.0;
    juce::String decayTip;
};

// force is used at construction and after a click, when the chip must match even if the cache
// agrees.
void KnobStrip::Impl::syncMixLock (bool force)
{
    const bool locked = bridge.mixLock();
    if (! force && locked == mixLockShown)
        return;
    mixLockShown = locked;
    mixLock.icon = locked ? Icon::lockClosed : Icon::lockOpen;
    mixLock.on = locked;
    mixLock.setDescription (locked ? "On: presets keep the current Mix" : "Off");
    mixLock.repaint();
}

// Compares the typed text with every step label of the parameter the Predelay readout is bound to.
// It returns the matching step index, not a normalised value, or nothing if no label matches.
std::optional<float> KnobStrip::Impl::matchNote (const juce::String& typed) const
{
    const auto* p = readouts[kPredelay]->boundParameter();
    if (p == nullptr)
        return std::nullopt;
    const juce::String wanted = compact (typed);
    for (int i = 0; i < p->getNumSteps(); ++i)
        if (compact (p->getText (p->convertTo0to1 (static_cast<float> (i)), 64)) == wanted)
            return static_cast<float> (i);
    return std::nullopt;
}

// Rebinds the Predelay knob and readout to predelay_note when sync is on or predelay_ms when it is
// off. Only notes get the matchNote parser.
void KnobStrip::Impl::syncPredelay (bool force)
{
    const bool synced = syncOn();
    if (! force && synced == predelaySynced)
        return;
    predelaySynced = synced;

    auto& p = *bridge.param (synced ? "predelay_note" : "predelay_ms");
    auto& knob = knobs[kPredelay];
    auto& readout = *readouts[kPredelay];
    knob.bind (p);
    readout.bind (p);
    if (synced)
        readout.parser = [this] (const juce::String& text) { return matchNote (text); };
    else
        readout.parser = nullptr;
    // Clearing the secondary text and shownText makes refresh redraw the readout from the new
    // parameter.
    readout.setSecondary ({});
    readout.setTooltip ("Double-click to type a value.");
    readout.shownText.clear();
    readout.refresh();

    knob.setTooltip (knobTip (synced ? kSyncedPredelayDescription : kKnobs[kPredelay].description));

    // Off shows the "ms" label; on shows an empty label with the note icon.
    const juce::String label = synced ? juce::String() : juce::String ("ms");
    if (predelaySync.label != label)
    {
        predelaySync.label = label;
        predelaySync.repaint();
    }
    predelaySync.icon = synced ? Icon::note : Icon::none;
    predelaySync.setDescription (synced ? "On: Predelay follows the host tempo" : "Off: Predelay in milliseconds");

    // Cleared so the next refreshPredelayHeard writes its text and tooltip again after the switch.
    heardText.clear();
    heardTip.clear();
}

void KnobStrip::Impl::refreshPredelayHeard()
{
    if (! predelaySynced)
        return;
    auto& processor = bridge.processor;
    const double heard = processor.predelayHeardMs();
    const double tempo = processor.bpmInUse.load (std::memory_order_relaxed);
    const bool reported = processor.tempoReported.load (std::memory_order_relaxed);
    // The stored note is rounded and clamped to indices 0 to 6 before it indexes
    // kPredelayNoteQuarters.
    const auto note = static_cast<size_t> (std::clamp (std::nearbyint (noteValue->load (std::memory_order_relaxed)), 0.0f, 6.0f));
    // Note length in ms is quarters × 60000 / tempo. For example, 4 quarters at 120 BPM is 2000
    // ms, which is capped when that exceeds kPredelayMaxMs.
    const bool capped = syncOn()
                        && kPredelayNoteQuarters[note] * 60000.0 / tempo > kPredelayMaxMs;

    // Produces text like "500 ms", or "2000 ms max at 120 BPM" when capped and no host tempo is
    // reported.
    juce::String text = roundedText (heard) + " ms";
    if (capped)
        text << " max";
    if (! reported)
        text << " at " << roundedText (tempo) << " BPM";
    if (text != heardText)
    {
        heardText = text;
        readouts[kPredelay]->setSecondary (text);
    }

    juce::String tip = "Double-click to type a note.";
    if (capped)
        tip << " Predelay stops at " << juce::String (static_cast<int> (kPredelayMaxMs)) << " ms; this note is longer at "
            << tempoText (tempo) << " BPM.";
    if (! reported)
    {
        // A tempo still equal to the 120 default is read as never received; any other value is a
        // held last tempo.
        if (tempo != kHeldTempoDefault)
            tip << " No tempo from the host now: the note keeps its last tempo, " << roundedText (tempo) << " BPM.";
        else
            tip << " No tempo from the host yet: the note is timed at " << roundedText (tempo) << " BPM.";
    }
    if (tip != heardTip)
    {
        heardTip = tip;
        readouts[kPredelay]->setTooltip (tip);
    }
}

void KnobStrip::Impl::refreshDecay (double natural)
{
    const double decay = bridge.value ("decay_s");
    // Runs only when either the natural decay or the set decay changed.
    if (natural == lastNaturalDecay && decay == lastDecay)
        return;
    lastNaturalDecay = natural;
    lastDecay = decay;

    auto& knob = knobs[kDecay];
    juce::String tip;
    // A non-finite or non-positive natural decay hides the dot by setting it to −1. Its repaint
    // check measures the distance to −1.
    if (! (std::isfinite (natural) && natural > 0.0))
    {
        if (std::abs (knob.naturalDot + 1.0f) >= kDotMoveToRepaint)
        {
            knob.naturalDot = -1.0f;
            knob.repaint();
        }
        tip = knobTip (kDecayDescription);
    }
    else
    {
        const auto* p = bridge.param ("decay_s");
        const auto& range = p->getNormalisableRange();
        // Natural is clamped into the parameter range before normalising, so the dot stays on the
        // arc.
        const float dot = range.convertTo0to1 (std::clamp (static_cast<float> (natural), range.start, range.end));
        if (std::abs (dot - knob.naturalDot) >= kDotMoveToRepaint)
        {
            knob.naturalDot = dot;
            knob.repaint();
        }

        const auto dims = qv::rvb::room::design::a1::dims (bridge.sceneParams());
        // The mean absorption Sabine's formula would need for the set decay: a room this
        // size cannot ring that long when it is below any real surface's.
        const bool tooLittleAbsorption = dims.area > 0.0 && decay > 0.0
                                         && qv::rvb::room::design::a1::eyringAbsorption (dims.volume, dims.area, decay) < kLeastAbsorption;
        const bool beyond = tooLittleAbsorption || decay > kBeyondNaturalFactor * natural;
        // Two decimals below 1 s and one above, for example "0.85 s" or "2.4 s".
        tip = "Dot on the arc: natural decay for this room and surface (" + juce::String (natural, natural < 1.0 ? 2 : 1)
              + " s" + ")";
        if (beyond)
            tip << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 this setting is beyond natural"));
    }
    if (tip != decayTip)
    {
        decayTip = tip;
        knob.setTooltip (tip);
    }
}

KnobStrip::KnobStrip (RoomBridge& bridge, Clock clock) : impl (std::make_unique<Impl> (bridge, std::move (clock)))
{
    auto& m = *impl;
    // Takes the theme from the strip's look and feel before any knob paints.
    syncTheme (m.theme, *this);

    for (int i = 0; i < kNumKnobs; ++i)
    {
        const auto& row = kKnobs[static_cast<size_t> (i)];
        auto& knob = m.knobs[static_cast<size_t> (i)];
        auto& readout = *m.readouts[static_cast<size_t> (i)];
        auto& parameter = *bridge.param (row.id);
        knob.setLookAndFeel (&m.knobLook);
        knob.bind (parameter);
        knob.setTitle (row.title);
        knob.setExplicitFocusOrder (row.focusOrder);
        // A nudge asks the bridge for a burst; afterNudge is set to do nothing.
        knob.onNudge = [&bridge] { bridge.nudgeBurst(); };
        knob.afterNudge = [] {};
        knob.onOpen = [&readout] { readout.open(); };
        // These lambdas hold the readout by reference, which is why the destructor clears them.
        knob.onDragStart = [&readout]
        {
            readout.active = true;
            readout.repaint();
        };
        // Repaints only if a drag start marked the readout active.
        knob.onDragEnd = [&readout]
        {
            if (! readout.active)
                return;
            readout.active = false;
            readout.repaint();
        };
        readout.bind (parameter);
        addAndMakeVisible (knob);
        addAndMakeVisible (readout);
    }
    // Indices from 2 on get fixed tooltips; Decay and Predelay are set by refreshDecay and
    // syncPredelay.
    for (int i = 2; i < kNumKnobs; ++i)
        m.knobs[static_cast<size_t> (i)].setTooltip (knobTip (kKnobs[static_cast<size_t> (i)].description));

    m.mixLock.chip = true;
    m.mixLock.setTitle ("Mix lock");
    m.mixLock.setTooltip ("Mix lock: keep Mix when changing presets.");
    m.mixLock.setExplicitFocusOrder (7);
    m.mixLock.onClick = [&m]
    {
        // Toggles the bridge's lock, then forces the chip to show it.
        m.bridge.setMixLock (! m.bridge.mixLock());
        m.syncMixLock (true);
    };
    m.syncMixLock (true);

    m.more.textHeight = 12.5f;
    m.more.chip = true;
    m.more.trailingIcon = Icon::chevronDown;
    m.more.setTitle ("More");
    m.more.setDescription ("Collapsed");
    m.more.setTooltip ("Show or hide the More settings.");
    m.more.setExplicitFocusOrder (8);
    m.more.onClick = [this]
    {
        // With onMoreToggle set, the strip only reports the wanted state and leaves its chip
        // unchanged. Without it, the chip toggles itself.
        if (onMoreToggle)
            onMoreToggle (! impl->moreOpen);
        else
            setMoreOpen (! impl->moreOpen);
    };

    m.meters.setTooltip ("Input and output peak levels.");

    m.predelaySync.textHeight = 11.0f;
    m.predelaySync.chip = true;
    m.predelaySync.setTooltip ("Predelay sync: set Predelay as a note at the host tempo, or in ms.");
    m.predelaySync.bindToggle (*bridge.param ("predelay_sync"));
    m.predelaySync.setTitle ("Predelay sync");
    m.predelaySync.setExplicitFocusOrder (3);
    // Automation, undo and preset loads switch the knob too.
    m.predelaySync.onStateChange = [&m]
    {
        m.syncPredelay (false);
        m.refreshPredelayHeard();
    };
    // Forced so the first binding follows the current sync parameter.
    m.syncPredelay (true);

    addAndMakeVisible (m.mixLock);
    addAndMakeVisible (m.more);
    addAndMakeVisible (m.meters);
    addAndMakeVisible (m.predelaySync);

    setSize (1076, 100);
    // A natural decay of 0 starts with the dot hidden and the plain Decay tooltip.
    refresh (0.0);
}

KnobStrip::~KnobStrip()
{
    // The readouts go before the knobs, and a knob dragged while the editor closes ends its
    // drag while it is destroyed: its drag actions must not reach a destroyed readout.
    for (auto& knob : impl->knobs)
    {
        knob.onDragStart = nullptr;
        knob.onDragEnd = nullptr;
        // Detaches each knob from knobLook, which lives in Impl.
        knob.setLookAndFeel (nullptr);
    }
}

void KnobStrip::refresh (double natural)
{
    auto& m = *impl;
    // Rebinding comes first so the readouts refresh from the current Predelay parameter, and the
    // heard text follows.
    m.syncPredelay (false);
    for (auto& r : m.readouts)
        r->refresh();
    m.refreshPredelayHeard();
    m.syncMixLock (false);
    m.refreshDecay (natural);
}

void KnobStrip::setMeters (float inputPeak, float outputPeak, bool reducedMotion)
{
    // Timestamps come from the Impl clock, so a clock given at construction drives the meter fall.
    impl->meters.tick (inputPeak, outputPeak, reducedMotion, impl->clock());
}

void KnobStrip::setMoreOpen (bool open)
{
    auto& m = *impl;
    // Updates only the chip's state and look.
    m.moreOpen = open;
    m.more.trailingIcon = open ? Icon::chevronUp : Icon::chevronDown;
    m.more.on = open;
    m.more.setDescription (open ? "Expanded" : "Collapsed");
    m.more.repaint();
}

// at throws std::out_of_range for an index outside 0 to kNumKnobs − 1.
RoomKnob& KnobStrip::knob (int i) { return impl->knobs.at (static_cast<size_t> (i)); }
ValueReadout& KnobStrip::readout (int i) { return *impl->readouts.at (static_cast<size_t> (i)); }
PillButton& KnobStrip::mixLockChip() { return impl->mixLock; }
PillButton& KnobStrip::moreChip() { return impl->more; }
PillButton& KnobStrip::predelaySyncChip() { return impl->predelaySync; }
detail::MeterPair& KnobStrip::meterPair() { return impl->meters; }

// A new parent can bring a new look and feel, so the theme is checked again.
void KnobStrip::parentHierarchyChanged() { lookAndFeelChanged(); }

void KnobStrip::lookAndFeelChanged()
{
    // When syncTheme reports no change, the knobs are not repainted.
    if (! syncTheme (impl->theme, *this))
        return;
    for (auto& knob : impl->knobs)
        knob.repaint();
}

void KnobStrip::resized()
{
    auto& m = *impl;
    // Columns are 172 px apart, centred on 110 + 172 × i. For example, Decay's knob 81 + 29 and
    // readout 50 + 60 both centre at 110.
    m.knobs[0].setBounds (81, 26, 58, 58);
    m.readouts[0]->setBounds (50, 74, 120, 20);
    m.knobs[1].setBounds (253, 26, 58, 58);
    m.readouts[1]->setBounds (200, 74, 164, 20);
    for (int i = 0; i < 3; ++i)
    {
        // For i = 0, Early / Late has its knob at x 425 and its readout at x 394.
        m.knobs[static_cast<size_t> (2 + i)].setBounds (425 + 172 * i, 26, 58, 58);
        m.readouts[static_cast<size_t> (2 + i)]->setBounds (394 + 172 * i, 74, 120, 20);
    }
    m.predelaySync.setBounds (324, 6, 30, 20);
    m.mixLock.setBounds (842, 7, 22, 20);
    m.meters.setBounds (941, 12, 44, 78);
    // More is pinned 86 px from the right edge, so it follows the strip's width.
    m.more.setBounds (getWidth() - 86, 40, 72, 20);
}

void KnobStrip::paint (juce::Graphics& g)
{
    const auto& p = paletteFor (*this);
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.setColour (p.panel);
    // The fill is one pixel smaller than the bounds. The outline sits on half-pixel centres so its
    // 1-pixel line stays crisp.
    g.fillRoundedRectangle (0.0f, 0.0f, w - 1.0f, h - 1.0f, 6.0f);
    g.setColour (p.hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

    g.setColour (p.softText.withMultipliedAlpha (0.78f));
    g.setFont (qv::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f));
    for (int i = 0; i < kNumKnobs; ++i)
        g.drawText (juce::String (kKnobs[static_cast<size_t> (i)].title).toUpperCase(),
                    juce::Rectangle<int> (50 + 172 * i, 10, 120, 13), juce::Justification::centred, false);
}
} // namespace qv::room::ui
