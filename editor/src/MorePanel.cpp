/*
 * Builds the More panel: five horizontal sliders with chip readouts from kSliders, a two-way mic
 * switch, a three-way distance-law switch and a Lock source toggle, all held in Impl. Sliders are
 * drawn by RoomSliderLook as a thin track with an accent fill up to a bar thumb. resized places
 * the switch row by measuring caption text and stores the caption positions that paint draws at.
 * refresh re-reads the readouts and the source lock from the bridge. setUnits swaps the Source
 * width readout's formatter and parser between metric and imperial.
 */
#include "qv/editor/MorePanel.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Caption.h"
#include "qv/editor/Palette.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/ToggleRow.h"
#include "qv/editor/ValueReadout.h"
#include "qv/ui_kit/Typefaces.h"

#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace qv::room::ui
{
namespace
{
// x and width place a slider and its caption. readoutX places the readout chip at the right end of
// the same column.
struct SliderRow
{
    const char* id;
    const char* title;
    const char* description;
    int x, width, readoutX;
};

const std::array<SliderRow, MorePanel::kNumSliders> kSliders { {
    { "diffusion_pct", "Diffusion", "Diffusion, how quickly the echoes thicken into a smooth tail", 16, 191, 131 },
    { "low_decay_x", "Low decay", "Low decay, how much longer or shorter the lows ring than Decay", 235, 191, 350 },
    { "source_width_m", "Source width", "Source width, the spacing of the source's two points (Point is one)", 454, 192, 570 },
    { "direct_db", "Direct (modeled)", "Direct (modeled), the room's own direct sound from the source (Off at the bottom)", 674, 191, 789 },
    { "output_db", "Output", "Output, the final level", 893, 191, 1008 },
} };
constexpr int kSourceWidth = 2, kDirect = 3;
// Readouts and captions sit at y 32, sliders at y 64, and the switch row at y 98.
constexpr int kSliderY = 64, kSliderHeight = 24, kReadoutY = 32, kReadoutWidth = 76, kRowY = 98;
// Widths under 1 cm are shown and typed as Point.
constexpr float kPointBelowMetres = 0.01f;

juce::String resetModifierName()
{
    return juce::ModifierKeys::commandModifier == juce::ModifierKeys::ctrlModifier ? "Ctrl" : "Cmd";
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Width is the rounded-up bounding box of the laid-out glyphs, including whitespace.
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}

// Caption widths follow drawCaption's face, so a control starts just after its caption.
int captionWidth (const juce::String& text)
{
    // Two pixels of slack on top of the measured caption.
    return textWidth (qv::ui::type::semiBoldAt (10.5f).withExtraKerningFactor (0.06f), text.toUpperCase()) + 2;
}

std::vector<int> segWidths (const juce::StringArray& names)
{
    std::vector<int> widths;
    for (const auto& n : names)
        widths.push_back (textWidth (archivo (11.5f, false), n) + 18);
    return widths;
}

int sum (const std::vector<int>& v) { return std::accumulate (v.begin(), v.end(), 0); }
} // namespace

RoomLineSlider::RoomLineSlider() : RoomSlider (juce::Slider::LinearHorizontal)
{
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void RoomSliderLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& pal = paletteFor (slider);
    // Hovering or dragging an enabled slider lightens the track and widens the thumb from 4 to 5.
    const bool hot = slider.isEnabled() && (slider.isMouseOverOrDragging());
    const auto trackColour = hot ? mix (pal.track, pal.text, 0.12f) : pal.track;
    const float thumbWidth = hot ? 5.0f : 4.0f;
    const float midY = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (trackColour);
    g.fillRect (juce::Rectangle<float> (static_cast<float> (x), midY - 1.0f, static_cast<float> (width), 2.0f));
    g.setColour (pal.accentMid);
    // The accent fill runs from the track start to the thumb; max keeps it at zero when the thumb
    // is left of x.
    g.fillRect (juce::Rectangle<float> (static_cast<float> (x), midY - 1.0f, std::max (sliderPos - static_cast<float> (x), 0.0f), 2.0f));
    g.setColour (pal.text);
    g.fillRoundedRectangle (sliderPos - thumbWidth / 2.0f, midY - 7.0f, thumbWidth, 14.0f, 1.0f);

    // The focus ring shows only when focus arrived from the keyboard.
    if (auto* room = dynamic_cast<RoomSlider*> (&slider); room != nullptr && room->focusFromKeyboard && room->hasKeyboardFocus (false))
    {
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, std::max (0.0f, static_cast<float> (slider.getWidth()) - 2.0f),
                                                        std::max (0.0f, static_cast<float> (slider.getHeight()) - 2.0f)),
                                4.0f, 2.0f);
    }
}

struct MorePanel::Impl
{
    explicit Impl (RoomBridge& b) : bridge (b) {}

    RoomBridge& bridge;
    RoomSliderLook sliderLook;
    std::array<RoomLineSlider, kNumSliders> sliders;
    std::array<std::unique_ptr<ValueReadout>, kNumSliders> readouts {
        std::make_unique<ValueReadout> (ValueReadout::Style::chip), std::make_unique<ValueReadout> (ValueReadout::Style::chip),
        std::make_unique<ValueReadout> (ValueReadout::Style::chip), std::make_unique<ValueReadout> (ValueReadout::Style::chip),
        std::make_unique<ValueReadout> (ValueReadout::Style::chip)
    };
    juce::StringArray micNames { "Near-spaced", "Coincident" };
    juce::StringArray lawNames { "Physical", "Gentle", "Constant" };
    // Computed from the name arrays, so they must be declared after them; mic and law take these
    // widths, so they come after.
    std::vector<int> micWidths = segWidths (micNames), lawWidths = segWidths (lawNames);
    Segmented mic { micNames, micWidths, 11.5f };
    Segmented law { lawNames, lawWidths, 11.5f };
    ToggleRow lockSource { "Lock source", true };
    int micCaptionX = 0, lawCaptionX = 0;
};

MorePanel::MorePanel (RoomBridge& bridge) : impl (std::make_unique<Impl> (bridge))
{
    auto& m = *impl;
    for (int i = 0; i < kNumSliders; ++i)
    {
        const auto& row = kSliders[static_cast<size_t> (i)];
        auto& slider = m.sliders[static_cast<size_t> (i)];
        auto& readout = *m.readouts[static_cast<size_t> (i)];
        auto& parameter = *bridge.param (row.id);
        slider.setLookAndFeel (&m.sliderLook);
        slider.bind (parameter);
        slider.setTitle (row.title);
        // For example: "Output, the final level: drag, or Cmd + click to reset to default."
        juce::String tip = juce::String (row.description) + ": drag, or " + resetModifierName() + " + click"
                           + " to reset to default" + ".";
        if (i == kDirect)
            tip << " Use it with Mix at 100" << juce::String::charToString (0x00a0) << "% to place the sound in the room.";
        slider.setTooltip (tip);
        // Sliders take focus orders 1 to 5, ahead of mic 6, law 7 and lock 8.
        slider.setExplicitFocusOrder (i + 1);
        slider.onNudge = [&bridge] { bridge.nudgeBurst(); };
        slider.afterNudge = [] {};
        slider.onOpen = [&readout] { readout.open(); };
        readout.bind (parameter);
        addAndMakeVisible (slider);
        addAndMakeVisible (readout);
    }

    m.mic.bind (*bridge.param ("listener_mic"));
    m.mic.setTitle ("Listener mic");
    m.mic.setTooltip ("Listener mic: a near-spaced pair or a coincident pair.");
    m.mic.setExplicitFocusOrder (6);
    m.law.bind (*bridge.param ("distance_law"));
    m.law.setTitle ("Distance law");
    m.law.setTooltip ("Distance law: how the level falls with distance, Physical, Gentle or Constant.");
    m.law.setExplicitFocusOrder (7);
    m.lockSource.setTooltip ("Stops accidental source drags. Presets and automation can still move it.");
    m.lockSource.setExplicitFocusOrder (8);
    // The toggle writes straight to the bridge; refresh reads the lock back from there.
    m.lockSource.onChange = [&bridge] (bool on) { bridge.setSourceLock (on); };
    addAndMakeVisible (m.mic);
    addAndMakeVisible (m.law);
    addAndMakeVisible (m.lockSource);

    setSize (1100, 150);
    for (auto& r : m.readouts)
        r->refresh();
    m.lockSource.on = bridge.sourceLock();
}

MorePanel::~MorePanel()
{
    for (auto& s : impl->sliders)
        s.setLookAndFeel (nullptr);
}

RoomLineSlider& MorePanel::slider (int i) { return impl->sliders.at (static_cast<size_t> (i)); }
ValueReadout& MorePanel::readout (int i) { return *impl->readouts.at (static_cast<size_t> (i)); }
Segmented& MorePanel::micSwitch() { return impl->mic; }
Segmented& MorePanel::lawSwitch() { return impl->law; }
ToggleRow& MorePanel::lockSwitch() { return impl->lockSource; }

void MorePanel::refresh()
{
    auto& m = *impl;
    for (auto& r : m.readouts)
        r->refresh();
    const bool locked = m.bridge.sourceLock();
    // Repaints only when the bridge's lock differs from what is shown, for example after a preset
    // load.
    if (m.lockSource.on != locked)
    {
        m.lockSource.on = locked;
        m.lockSource.repaint();
    }
}

void MorePanel::setUnits (qv::room::locale::Units units)
{
    auto& r = *impl->readouts[kSourceWidth];
    const bool imperial = units == qv::room::locale::Units::imperial;
    r.formatter = [imperial] (float metres) -> juce::String
    {
        // Written as a negated comparison so NaN also shows as Point.
        if (! (metres >= kPointBelowMetres))
            return "Point";
        if (imperial)
            return qv::room::locale::formatFeetInches (metres);
        return juce::String (metres, 2) + " m";
    };
    r.parser = [units] (const juce::String& text) -> std::optional<float>
    {
        // "point" in any case parses to 0, which the formatter shows as Point.
        if (text.trim().equalsIgnoreCase ("point"))
            return 0.0f;
        if (const auto metres = qv::room::locale::parseLength (text, units))
            return static_cast<float> (*metres);
        return std::nullopt;
    };
    // Clearing shownText makes refresh redraw in the new units even when the value is unchanged.
    r.shownText = {};
    r.refresh();
}

void MorePanel::resized()
{
    auto& m = *impl;
    for (int i = 0; i < kNumSliders; ++i)
    {
        const auto& row = kSliders[static_cast<size_t> (i)];
        m.sliders[static_cast<size_t> (i)].setBounds (row.x, kSliderY, row.width, kSliderHeight);
        m.readouts[static_cast<size_t> (i)]->setBounds (row.readoutX, kReadoutY, kReadoutWidth, kSliderHeight);
    }
    m.micCaptionX = 16;
    // The mic caption starts at 16, so the switch begins 10 px after it. For example, an 80-px
    // caption puts the switch at 106.
    m.mic.setBounds (captionWidth ("Listener mic") + 26, kRowY, sum (m.micWidths), kSliderHeight);
    // The law caption starts 22 px after the mic switch ends, and its switch follows 10 px after
    // that caption.
    m.lawCaptionX = m.mic.getRight() + 22;
    m.law.setBounds (m.lawCaptionX + captionWidth ("Distance law") + 10, kRowY, sum (m.lawWidths), kSliderHeight);
    // The lock row is the caption width plus 40 px, which leaves room for the switch drawn beside
    // it.
    m.lockSource.setBounds (m.law.getRight() + 22, kRowY, captionWidth ("Lock source") + 40, kSliderHeight);
}

void MorePanel::paint (juce::Graphics& g)
{
    const auto& m = *impl;
    const auto& pal = paletteFor (*this);
    g.fillAll (pal.panel);
    g.setColour (pal.hairline);
    g.fillRect (0, 0, getWidth(), 1);

    const auto left = juce::Justification::centredLeft;
    drawCaption (g, pal, "More", { 16.0f, 12.0f, 200.0f, 13.0f }, left);
    for (const auto& row : kSliders)
        drawCaption (g, pal, row.title,
                     { static_cast<float> (row.x), static_cast<float> (kReadoutY), static_cast<float> (row.width - kReadoutWidth),
                       static_cast<float> (kSliderHeight) },
                     left);
    drawCaption (g, pal, "Listener mic", { static_cast<float> (m.micCaptionX), static_cast<float> (kRowY), 200.0f, 24.0f }, left);
    drawCaption (g, pal, "Distance law", { static_cast<float> (m.lawCaptionX), static_cast<float> (kRowY), 200.0f, 24.0f }, left);
}
} // namespace qv::room::ui
