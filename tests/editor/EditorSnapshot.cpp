// editor_snapshot: renders the real editor on a real processor into a PNG, headless, for
// review. The processor is prepared and runs a second of audio first, so that meters and the
// analyser have something to show.
//
//   editor_snapshot --width 1100 --theme violet [--muted] [--more] [--mode eq] [--eq-bands]
//                   [--material treated] [--feet] [--rays] [--hover wallL] [--bypassed] [--scale 2]
//                   [--show settings|help|offer|tour] [--step 1..6] [--units metric|imperial]
//                   [--entry width|height|depth]
//                   [--focus listener|listenerZ|source|sourceZ|wallR|ceil|depth|chip1..chip4] --out editor.png
//
// --eq-bands switches on a sample of equaliser bands (every type, one bypassed). In the EQ mode
// the overlay shows the spectrum of the noise and the room view is dimmed. --material picks the
// surfaces (timber, plaster, masonry, treated), --feet (or --units imperial) shows lengths in
// feet and inches, --rays the reflection rays, --hover lights one part of the room (listener,
// source, sourceZ, wallL, wallR, ceil, depth, floor) with its fade complete, --bypassed switches
// the effect off. --show opens a card, or the tour at --step. --entry opens the room view's typed
// size entry as a double-click on that wall opens it. --focus gives a room view keyboard target
// or surface chip the keyboard focus as Tab would, with its focus ring; it opens the editor in a
// window, so it needs a display (run it under xvfb-run).
//
// The editor runs on preferences of its own in a temporary home, so the user's are neither
// read nor written.

#include "BareXServerAtoms.h"
#include "RoomViewImpl.h"
#include "SandboxedHome.h"
#include "qv/editor_shell/RoomEditor.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor/QuickTour.h"
#include "qv/editor_shell/RoomPanel.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace juce::detail
{
// JUCE's own step of the message loop (the plug-in configuration permits no modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Options
{
    int width = 1100;
    qv::ui::ThemeId theme = qv::ui::ThemeId::violet;
    bool muted = false, more = false, eq = false, eqBands = false;
    bool feet = false, rays = false, bypassed = false;
    int material = -1;
    qv::room::ui::Kind hover = qv::room::ui::Kind::none;
    float scale = 1.0f;
    juce::String show; // a card to open: settings, help, offer or tour
    int step = 1;      // the tour's step, 1..6
    std::optional<qv::room::locale::Units> units;
    juce::String entry; // a typed size entry to open: width, height or depth
    juce::String focus; // a keyboard target's kind or chip1..chip4
    juce::File out;
};

std::optional<qv::ui::ThemeId> themeNamed (const juce::String& name)
{
    const int i = qv::ui::kThemeNames.indexOf (name, true);
    if (i < 0)
        return std::nullopt;
    return static_cast<qv::ui::ThemeId> (i);
}

// In the order of the surfaces choice.
const juce::StringArray kMaterials { "timber", "plaster", "masonry", "treated" };

std::optional<qv::room::ui::Kind> kindNamed (const juce::String& name)
{
    using qv::room::ui::Kind;
    const std::pair<const char*, Kind> kinds[] = { { "listener", Kind::listener }, { "listenerZ", Kind::listenerZ },
                                                   { "source", Kind::source },     { "sourceZ", Kind::sourceZ },
                                                   { "wallL", Kind::wallL },       { "wallR", Kind::wallR },
                                                   { "ceil", Kind::ceil },         { "depth", Kind::depth },
                                                   { "floor", Kind::floor } };
    for (const auto& [n, k] : kinds)
        if (name == n)
            return k;
    return std::nullopt;
}

std::optional<Options> parse (int argc, char** argv, juce::String& error)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        const juce::String next = hasValue ? juce::String (argv[i + 1]) : juce::String();
        if (arg == "--muted")
            o.muted = true;
        else if (arg == "--more")
            o.more = true;
        else if (arg == "--eq-bands")
            o.eqBands = true;
        else if (arg == "--feet")
            o.feet = true;
        else if (arg == "--rays")
            o.rays = true;
        else if (arg == "--bypassed")
            o.bypassed = true;
        else if (arg == "--material" && hasValue && kMaterials.contains (next))
            o.material = kMaterials.indexOf (next), ++i;
        else if (arg == "--hover" && hasValue && kindNamed (next))
            o.hover = *kindNamed (next), ++i;
        else if (arg == "--width" && hasValue && next.containsOnly ("0123456789"))
            o.width = next.getIntValue(), ++i;
        else if (arg == "--scale" && hasValue && next.getFloatValue() > 0.0f && next.getFloatValue() <= 4.0f)
            o.scale = next.getFloatValue(), ++i;
        else if (arg == "--theme" && hasValue && themeNamed (next))
            o.theme = *themeNamed (next), ++i;
        else if (arg == "--mode" && hasValue && (next == "eq" || next == "room"))
            o.eq = next == "eq", ++i;
        else if (arg == "--show" && hasValue && juce::StringArray { "settings", "help", "offer", "tour" }.contains (next))
            o.show = next, ++i;
        else if (arg == "--step" && hasValue && next.containsOnly ("0123456789") && next.getIntValue() >= 1
                 && next.getIntValue() <= 6)
            o.step = next.getIntValue(), ++i;
        else if (arg == "--units" && hasValue && (next == "metric" || next == "imperial"))
            o.units = next == "metric" ? qv::room::locale::Units::metric : qv::room::locale::Units::imperial, ++i;
        else if (arg == "--entry" && hasValue && juce::StringArray { "width", "height", "depth" }.contains (next))
            o.entry = next, ++i;
        else if (arg == "--focus" && hasValue
                 && (kindNamed (next) || juce::StringArray { "chip1", "chip2", "chip3", "chip4" }.contains (next)))
            o.focus = next, ++i;
        else if (arg == "--out" && hasValue)
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (next), ++i;
        else
        {
            error = "unknown or incomplete option: " + arg;
            return std::nullopt;
        }
    }
    if (o.out == juce::File())
    {
        error = "--out is required";
        return std::nullopt;
    }
    if (o.width < qv::room::RoomEditor::kMinWidth || o.width > qv::room::RoomEditor::kMaxWidth)
    {
        error = "--width must lie in 825..1650";
        return std::nullopt;
    }
    return o;
}

// A sample of equaliser bands: type, frequency, gain, Q, slope, bypass.
void setSampleBands (qv::room::RoomProcessor& processor)
{
    struct Band
    {
        float type, hz, gain, q, slope, bypass;
    };
    const Band bands[] { { 3, 40, 0, 0.71f, 24, 0 },      { 1, 150, 3.5f, 0.7071f, 12, 0 }, { 0, 420, -5, 1.4f, 12, 0 },
                         { 0, 1800, 4.5f, 1.1f, 12, 0 },  { 5, 3600, 0, 6, 12, 0 },         { 2, 8000, -3, 0.71f, 12, 0 },
                         { 0, 12000, 6, 2, 12, 1 },       { 4, 19000, 0, 0.71f, 36, 0 } };
    auto& tree = processor.getParameters();
    const char* fields[] { "type", "freq_hz", "gain_db", "q", "slope_db", "bypass", "on" };
    for (int b = 0; b < 8; ++b)
    {
        const auto& band = bands[b];
        const float values[] { band.type, band.hz, band.gain, band.q, band.slope, band.bypass, 1.0f };
        for (int f = 0; f < 7; ++f)
        {
            auto* p = tree.getParameter (qv::room::postEqBandId (b + 1, fields[f]));
            p->setValueNotifyingHost (p->convertTo0to1 (values[f]));
        }
    }
}

// A second of quiet noise at 48 kHz, so the meters and the analyser have a signal.
void runAudio (qv::room::RoomProcessor& processor, bool prepare = true)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    if (prepare)
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
    }
    processor.acquireAnalyzerCapture();
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int done = 0; done < static_cast<int> (kRate); done += kBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
    }
    processor.releaseAnalyzerCapture();
}
// Gives a room view keyboard target or chip the keyboard focus, armed as a Tab arrival arms it.
// Real focus needs the editor on the desktop.
bool focusInRoomView (juce::Component& editor, juce::Component& panel, const juce::String& name)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << "editor_snapshot: --focus needs a display (run it under xvfb-run)\n";
        return false;
    }
    qv::room::ui::RoomView* view = nullptr;
    for (auto* c : panel.getChildren())
        if (auto* v = dynamic_cast<qv::room::ui::RoomView*> (c))
            view = v;
    if (view == nullptr)
        return false;
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.createComponentSnapshot ({ 0, 0, 1, 1 }); // the first paint puts the targets on their handles

    auto& s = view->internals();
    juce::Component* target = nullptr;
    if (name.startsWith ("chip"))
        target = s.chips[(size_t) (name.getTrailingIntValue() - 1)].get();
    else
        target = s.handleFor (*kindNamed (name));
    if (target == nullptr)
        return false;
    target->grabKeyboardFocus();
    for (int i = 0; i < 200 && ! target->hasKeyboardFocus (false); ++i)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
    if (! target->hasKeyboardFocus (false))
    {
        std::cerr << "editor_snapshot: the window took no keyboard focus\n";
        return false;
    }
    // As if the focus had come by Tab: arms the target's ring (and the listener's floor ring) or
    // marks the chip's focus as the keyboard's.
    target->focusGained (juce::Component::focusChangedByTabKey);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const SandboxedHome home;
    juce::String error;
    const auto options = parse (argc, argv, error);
    if (! options)
    {
        std::cerr << "editor_snapshot: " << error << "\n"
                  << "usage: editor_snapshot --width 1100 --theme violet [--muted] [--more] [--mode eq] [--eq-bands]"
                     " [--material treated] [--feet] [--rays] [--hover wallL] [--bypassed] [--scale 2]"
                     " [--show settings|help|offer|tour] [--step 1..6] [--units metric|imperial]"
                     " [--entry width|height|depth]"
                     " [--focus listener|listenerZ|source|sourceZ|wallR|ceil|depth|chip1..chip4] --out editor.png\n";
        return 2;
    }

    // A window for --focus on a bare X server needs the window-manager atoms first.
    std::optional<BareXServerAtoms> atoms;
    if (options->focus.isNotEmpty())
        atoms.emplace();
    juce::ScopedJuceInitialiser_GUI juce;
    auto& prefs = qv::room::ui::RoomPrefs::instance();
    prefs.setThemeId (options->theme);
    prefs.setMuted (options->muted);
    prefs.setEditorWidth (options->width);
    prefs.setUnits (options->units ? *options->units
                                   : (options->feet ? qv::room::locale::Units::imperial : qv::room::locale::Units::metric));
    prefs.setShowReflections (options->rays);

    qv::room::RoomProcessor processor;
    if (options->eqBands)
        setSampleBands (processor);
    const auto setValue = [&processor] (const char* id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    if (options->material >= 0)
        setValue ("surfaces", (float) options->material);
    if (options->bypassed)
        setValue ("bypass", 1.0f);
    runAudio (processor);
    juce::Image image;
    {
        qv::room::RoomEditor editor (processor);
        qv::room::ui::RoomPanel* panel = nullptr;
        for (auto* c : editor.getChildren())
            if (auto* p = dynamic_cast<qv::room::ui::RoomPanel*> (c))
                panel = p;
        if (panel == nullptr)
            return 1;
        if (options->more)
            panel->setMoreOpen (true);
        if (options->eq)
            panel->setMode (qv::room::ui::RoomPanel::Mode::eq);
        if (options->eq)
            for (auto* c : panel->getChildren())
                if (auto* overlay = dynamic_cast<qv::room::ui::EqOverlay*> (c))
                {
                    // The overlay holds the capture now: feed it, then let the trace settle.
                    runAudio (processor, false);
                    overlay->setReducedMotion (true);
                    for (int i = 0; i < 40; ++i) // the analyser runs at most eight hops per frame
                        overlay->tickSpectrum();
                }
        // Let what the editor posted to itself (updates, the first timer ticks) land.
        for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        if (options->hover != qv::room::ui::Kind::none)
            for (auto* c : panel->getChildren())
                if (auto* view = dynamic_cast<qv::room::ui::RoomView*> (c))
                {
                    // Reduced motion completes the hover fade in the one paint the snapshot makes.
                    view->internals().hovered = options->hover;
                    view->setReducedMotion (true);
                }
        if (options->entry.isNotEmpty())
            for (auto* c : panel->getChildren())
                if (auto* view = dynamic_cast<qv::room::ui::RoomView*> (c))
                {
                    using qv::room::ui::Kind;
                    namespace model = qv::room::ui::model;
                    // A first paint places the walls; the entry opens on the wall's middle, which
                    // the pointer hovers, as after a double-click there.
                    (void) editor.createComponentSnapshot (editor.getLocalBounds(), true, options->scale);
                    const auto kind = options->entry == "width" ? Kind::wallR : options->entry == "height" ? Kind::ceil : Kind::depth;
                    const int face = kind == Kind::wallR ? model::kRightWall : kind == Kind::ceil ? model::kCeiling : model::kFarWall;
                    auto& s = view->internals();
                    juce::Point<float> at;
                    for (const auto& corner : s.faces[(size_t) face])
                        at += { (float) corner.x / 4.0f, (float) corner.y / 4.0f };
                    s.hovered = kind;
                    s.lastMouse = at;
                    view->setReducedMotion (true);
                    s.openEntry (kind, at);
                }
        // Cards after the messages: off screen the panel's tick would close the tour.
        if (options->show == "settings")
            panel->toggleSettings();
        else if (options->show == "help")
            panel->showHelp();
        else if (options->show == "tour")
        {
            panel->showQuickTour();
            for (auto* c : panel->getChildren())
                if (auto* tour = dynamic_cast<qv::room::ui::QuickTour*> (c))
                    tour->selectStep (options->step - 1);
        }
        else if (options->show == "offer")
            for (auto* c : panel->getChildren())
                if (auto* offer = dynamic_cast<qv::room::ui::QuickTourOffer*> (c))
                {
                    offer->setVisible (true);
                    offer->toFront (false);
                }
        if (options->focus.isNotEmpty() && ! focusInRoomView (editor, *panel, options->focus))
            return 1;
        image = editor.createComponentSnapshot (editor.getLocalBounds(), true, options->scale);
    }

    options->out.deleteFile();
    juce::FileOutputStream stream (options->out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "editor_snapshot: cannot write " << options->out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << options->out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
