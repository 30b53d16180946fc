// ui_gallery --out gallery.png [--scale 1|2]
//
// Paints one panel per theme and variant (plain and muted) with the typefaces, the editor's
// pills, chips, toggle rows and segments, the studio-glass look of the framework's widgets,
// the knobs, the meter drawing, the strip's meters and the power icon, and writes them side by side as a PNG: at scale 1 to
// the given path and at scale 2 beside it ("gallery@2x.png"), or only at the scale asked for.
// Hover states cannot be reached without a pointer, so the look-and-feel's are painted by
// calling it directly.

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Caption.h"
#include "qv/editor/MeterPair.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/RoomKnob.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/ToggleRow.h"
#include "qv/ui_kit/AbCompareStrip.h"
#include "qv/ui_kit/BrandLockup.h"
#include "qv/ui_kit/KnobLookAndFeel.h"
#include "qv/ui_kit/MeterDrawing.h"
#include "qv/ui_kit/PowerIcon.h"
#include "qv/ui_kit/StudioGlassLookAndFeel.h"
#include "qv/ui_kit/Theme.h"
#include "qv/ui_kit/Typefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using namespace qv::room::ui;
using qv::ui::Theme;
using qv::ui::ThemeId;

// The size of one panel in logical pixels. renderGallery places panels edge to edge in 5 columns
// and 2 rows, so the image is 2350 x 2560 at scale 1 and 4700 x 5120 at scale 2.
constexpr int kPanelWidth = 470;
constexpr int kPanelHeight = 1280;
// Inset on both sides of every row, so content spans x 16 to 454 (438 px); several rows end
// exactly at 454.
constexpr int kMargin = 16;

// Paints whatever its function draws: for looks that need states no pointer can reach here.
struct Swatch : juce::Component
{
    // Set by swatch() right after the component is created, before it is first painted; it
    // receives the swatch so it can read its size.
    std::function<void (juce::Graphics&, Swatch&)> draw;
    void paint (juce::Graphics& g) override { draw (g, *this); }
};

// Builds every widget for one theme and variant in its constructor and owns them in `children`.
// palette() returns the palette made from this panel's theme. Parts with no live component
// (captions, typefaces, meter drawings) are painted in paint() at the positions build() recorded.
class ThemePanel : public juce::Component, public PaletteProvider
{
public:
    // Initialisers run in declaration order (theme, current, lnf, knobLook, then title), so lnf
    // and knobLook are built after the theme they are given. The title is the theme's name,
    // indexed by the id's integer value, with " muted" appended for the muted variant.
    ThemePanel (ThemeId id, bool muted)
        : theme (Theme::forId (id, muted)), current (makePalette (theme)), lnf (theme), knobLook (theme),
          title (qv::ui::kThemeNames[static_cast<int> (id)] + (muted ? " muted" : ""))
    {
        setSize (kPanelWidth, kPanelHeight);
        build();
    }

    // Detaches every child from lnf or knobLook before those members are destroyed; `children` is
    // declared last, so it is destroyed first anyway.
    ~ThemePanel() override
    {
        for (auto& c : children)
            c->setLookAndFeel (nullptr);
    }

    const Palette& palette() const override { return current; }

    void paint (juce::Graphics& g) override
    {
        // The background colour shows only in the corners outside the rounded card.
        g.fillAll (theme.background);
        g.setColour (current.panel);
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (6.0f), 10.0f);
        g.setColour (current.hairline);
        // The outline sits 0.5 px further in than the fill, so at scale 1 its 1 px stroke falls on
        // whole pixels.
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (6.5f), 10.0f, 1.0f);

        g.setColour (current.text);
        g.setFont (archivo (20.0f, true));
        g.drawText (title, kMargin, 14, kPanelWidth - 2 * kMargin, 26, juce::Justification::centredLeft);

        // The headings that section() recorded during build(). The parent paints before its
        // children, so they lie beneath any widget that overlaps them.
        for (const auto& [text, y] : captions)
            drawCaption (g, current, text, { float (kMargin), float (y), float (kPanelWidth - 2 * kMargin), 14.0f },
                         juce::Justification::centredLeft);

        // typeTop and meterTop were saved in build() so these drawings fill the space that build()
        // left empty for them.
        paintTypefaces (g, typeTop);
        paintMeters (g, meterTop);
        paintKnobCaptions (g);
    }

private:
    // Takes ownership, places the component and shows it. The returned reference stays valid
    // because the vector moves only the unique_ptr, never the object.
    template <typename C>
    C& add (std::unique_ptr<C> c, juce::Rectangle<int> bounds)
    {
        c->setBounds (bounds);
        addAndMakeVisible (*c);
        C& ref = *c;
        children.push_back (std::move (c));
        return ref;
    }

    PillButton& pill (juce::String text, Icon icon, juce::Rectangle<int> bounds, std::function<void (PillButton&)> setUp = {})
    {
        auto& p = add (std::make_unique<PillButton> (std::move (text), icon), bounds);
        // setUp runs after bounds and visibility are set, so it only changes the pill's flags.
        if (setUp)
            setUp (p);
        return p;
    }

    void section (const juce::String& text, int& y)
    {
        // The heading is drawn at the current y and is 14 high; y then moves down 20 so the row
        // starts below it.
        captions.push_back ({ text, y });
        y += 20;
    }

    void build()
    {
        // Starts below the title, which is drawn in the band from 14 to 40.
        int y = 48;
        section ("Typefaces", y);
        typeTop = y;
        // Leaves room for the five type lines that paintTypefaces draws at typeTop.
        y += 112;

        section ("Pills", y);
        pill ("Presets", Icon::none, { kMargin, y, 84, 28 });
        pill ("A/B", Icon::none, { kMargin + 92, y, 56, 28 }, [] (PillButton& p) { p.on = true; });
        pill ("Bypass", Icon::none, { kMargin + 156, y, 74, 28 }, [] (PillButton& p) { p.on = p.warningStyle = true; });
        pill ("Locked", Icon::none, { kMargin + 238, y, 70, 28 }, [] (PillButton& p) { p.unavailable = true; });
        pill ("VE Dezi", Icon::none, { kMargin + 316, y, 82, 28 }, [] (PillButton& p) { p.extraBold = true; });
        y += 36;
        // One icon-only pill for each integer from 1 to 13 cast to Icon, spaced 33 px apart; the
        // last starts at 16 + 12 × 33 = 412 and ends at 440.
        for (int i = 1; i <= 13; ++i)
            pill ({}, static_cast<Icon> (i), { kMargin + (i - 1) * 33, y, 28, 28 });
        y += 36;
        pill ({}, Icon::lockClosed, { kMargin, y, 28, 28 }, [] (PillButton& p) { p.on = true; });
        pill ({}, Icon::power, { kMargin + 33, y, 28, 28 }, [] (PillButton& p) { p.on = p.warningStyle = true; });
        pill ({}, Icon::undo, { kMargin + 66, y, 28, 28 }, [] (PillButton& p) { p.unavailable = true; });
        pill ("Large Hall", Icon::none, { kMargin + 99, y, 140, 28 }, [] (PillButton& p) { p.trailingIcon = Icon::chevronDown; });
        pill ("Tooltips", Icon::none, { kMargin + 245, y, 120, 28 }, [] (PillButton& p) { p.dot = true; });
        // 67 px wide, ending at 454, so the label cannot fit and the pill's handling of overflow
        // shows.
        pill ("A preset name far too long to fit", Icon::none, { kMargin + 371, y, 67, 28 });
        y += 44;

        section ("Chips", y);
        // Returns a setUp that sets `chip` first and then applies any extra flags, so every call
        // produces a chip with its own variation.
        auto chip = [] (std::function<void (PillButton&)> more = {})
        {
            return [more] (PillButton& p)
            {
                p.chip = true;
                if (more)
                    more (p);
            };
        };
        pill ("Plaster", Icon::none, { kMargin, y, 74, 26 }, chip());
        pill ("Timber", Icon::none, { kMargin + 80, y, 74, 26 }, chip ([] (PillButton& p) { p.on = true; }));
        pill ("Clip", Icon::none, { kMargin + 160, y, 56, 26 }, chip ([] (PillButton& p) { p.on = p.warningStyle = true; }));
        pill ("Carpet", Icon::none, { kMargin + 222, y, 74, 26 }, chip ([] (PillButton& p) { p.unavailable = true; }));
        pill ("Bell", Icon::none, { kMargin + 302, y, 96, 26 }, chip ([] (PillButton& p) { p.dot = true; }));
        y += 34;
        pill ({}, Icon::undo, { kMargin, y, 30, 26 }, chip());
        pill ({}, Icon::redo, { kMargin + 36, y, 30, 26 }, chip ([] (PillButton& p) { p.unavailable = true; }));
        pill ({}, Icon::help, { kMargin + 72, y, 30, 26 }, chip());
        pill ({}, Icon::sliders, { kMargin + 108, y, 30, 26 }, chip ([] (PillButton& p) { p.on = true; }));
        pill ("User 3", Icon::none, { kMargin + 144, y, 100, 26 }, chip ([] (PillButton& p) { p.trailingIcon = Icon::chevronDown; }));
        // The last two chips end at 354 and 454, so their long labels show the narrow and the
        // too-narrow case.
        pill ("Squeezed before cut", Icon::none, { kMargin + 250, y, 104, 26 }, chip());
        pill ("Much too long to squeeze in", Icon::none, { kMargin + 360, y, 78, 26 }, chip());
        y += 42;

        section ("Toggle rows", y);
        add (std::make_unique<ToggleRow> ("Reduced motion", false), { kMargin, y, 200, 26 });
        // The reference returned by add() lets `on` be set right after construction.
        add (std::make_unique<ToggleRow> ("Muted colours", false), { kMargin + 230, y, 200, 26 }).on = true;
        y += 30;
        add (std::make_unique<ToggleRow> ("Reflections", true), { kMargin, y, 200, 26 });
        add (std::make_unique<ToggleRow> ("Tooltips", true), { kMargin + 230, y, 200, 26 }).on = true;
        y += 40;

        section ("Segments", y);
        // The per-segment widths add up to the bounds width: 54 + 42 = 96, and 70 + 62 + 72 = 204
        // for the third control.
        add (std::make_unique<Segmented> (juce::StringArray { "Room", "EQ" }, std::vector<int> { 54, 42 }, 12.0f),
             { kMargin, y, 96, 26 });
        add (std::make_unique<Segmented> (juce::StringArray { "Room", "EQ" }, std::vector<int> { 54, 42 }, 12.0f),
             { kMargin + 110, y, 96, 26 }).selected = 1;
        add (std::make_unique<Segmented> (juce::StringArray { "Physical", "Gentle", "Constant" },
                                          std::vector<int> { 70, 62, 72 }, 11.5f),
             { kMargin + 220, y, 204, 26 }).selected = 1;
        y += 42;

        section ("Header kit", y);
        // Each build helper takes y by reference and moves it past the rows it adds.
        buildHeaderKit (y);

        section ("Studio glass", y);
        buildGlass (y);

        section ("Knobs", y);
        buildKnobs (y);

        section ("Meters", y);
        // meterTop is saved before buildMeters, which takes y by value because nothing follows;
        // paintMeters uses the same top.
        meterTop = y;
        buildMeters (y);
    }

    // The strip's knob at its size (value, natural-decay dot, disabled), the full form at its
    // smallest and the simplified form just below it.
    void buildKnobs (int& y)
    {
        struct Row
        {
            int size;
            double value;
            float dot;
            bool enabled;
            const char* caption;
        };
        // Only the first row gives naturalDot a value that is not negative; every other row passes
        // -1.
        const Row rows[] = { { 58, 0.62, 0.48f, true, "58" }, { 58, 0.0, -1.0f, true, "58 at 0" },
                             { 58, 0.4, -1.0f, false, "disabled" }, { 40, 0.75, -1.0f, true, "40" },
                             { 39, 0.75, -1.0f, true, "39" }, { 24, 0.5, -1.0f, true, "24" } };
        int x = kMargin;
        for (const auto& row : rows)
        {
            // Each knob is centred in a 58 px cell; for size 24 the offset is (58 − 24) / 2 = 17,
            // and for 39 integer division gives 9.
            auto& k = add (std::make_unique<RoomKnob>(), { x + (58 - row.size) / 2, y + (58 - row.size) / 2, row.size, row.size });
            k.setLookAndFeel (&knobLook);
            k.setRange (0.0, 1.0);
            k.setValue (row.value, juce::dontSendNotification);
            k.naturalDot = row.dot;
            k.setEnabled (row.enabled);
            // The caption runs from 6 px left of the cell to x + 64, so its centre, x + 29, is the
            // cell's centre; the six cells are 72 px apart.
            knobCaptions.push_back ({ row.caption, { x - 6, y + 60, 70, 14 } });
            x += 72;
        }
        // Moves y past the 58 px cell, the 2 px gap, the 14 px caption and 10 px of space.
        y += 84;
    }

    // The strip's meter pair after a few ticks: silent (dimmed), moderate with the held peak
    // above the falling level, at full scale, and with reduced motion (no peak line).
    void buildMeters (int y)
    {
        struct State
        {
            float in, out, inLater, outLater;
            bool reduced;
        };
        const State states[] = { { 0.0f, 0.0f, 0.0f, 0.0f, false }, { 0.2f, 0.05f, 0.06f, 0.02f, false },
                                 { 1.0f, 0.7f, 1.0f, 0.5f, false }, { 0.3f, 0.1f, 0.3f, 0.1f, true } };
        // Pairs start 6 px into meterSpot and are 50 px apart. paintMeters places each caption at
        // spot x + 50 × i with width 56, whose centre matches the centre of the 44 px pair above
        // it.
        float x = meterSpot (y).getX() + 6.0f;
        for (const auto& s : states)
        {
            auto& m = add (std::make_unique<qv::room::ui::detail::MeterPair>(), { juce::roundToInt (x), y + 4, 44, 78 });
            // Two ticks per pair: the first with in/out, the second with the later levels and a
            // larger fourth argument, so each pair shows its state after a drop.
            m.tick (s.in, s.out, s.reduced, 1000.0);
            m.tick (s.inLater, s.outLater, s.reduced, 1400.0);
            x += 50.0f;
        }
    }

    juce::Rectangle<float> meterSpot (int top) const
    {
        // x = 16 + 6 × 26 = 172 is where the six bars of paintMeters end; the extra 76 leaves room
        // for the two power icons. For example, the spot starts at 248 and is 470 − 16 − 248 = 206
        // wide.
        const float x = kMargin + 6 * 26.0f;
        return { x + 76.0f, float (top), kPanelWidth - kMargin - (x + 76.0f), 114.0f };
    }

    juce::TextButton& textButton (const juce::String& text, juce::Rectangle<int> bounds,
                                  std::function<void (juce::TextButton&)> setUp = {})
    {
        auto& b = add (std::make_unique<juce::TextButton> (text), bounds);
        // The look-and-feel is set before setUp, so properties that setUp adds are read the next
        // time the button paints.
        b.setLookAndFeel (&lnf);
        if (setUp)
            setUp (b);
        return b;
    }

    Swatch& swatch (juce::Rectangle<int> bounds, std::function<void (juce::Graphics&, Swatch&)> draw)
    {
        auto& s = add (std::make_unique<Swatch>(), bounds);
        s.draw = std::move (draw);
        return s;
    }

    // The brand lockup at the header's height and larger, and the A/B strip resting (A
    // active) and armed for a copy (B active).
    void buildHeaderKit (int& y)
    {
        auto& small = add (std::make_unique<qv::ui::BrandLockup> (theme, "ROOM"), { kMargin, y + 4, 10, 24 });
        // Created with a placeholder width of 10, then resized to its idealWidth for that height;
        // setSize keeps the position given to add().
        small.setSize (small.idealWidth (24), 24);
        auto& large = add (std::make_unique<qv::ui::BrandLockup> (theme, "ROOM"), { kMargin + 200, y, 10, 32 });
        large.setSize (large.idealWidth (32), 32);
        y += 40;
        auto& resting = add (std::make_unique<qv::ui::AbCompareStrip> (theme), { kMargin, y, 146, 20 });
        resting.setLookAndFeel (&lnf);
        auto& armed = add (std::make_unique<qv::ui::AbCompareStrip> (theme), { kMargin + 200, y, 146, 20 });
        armed.setLookAndFeel (&lnf);
        // Makes isA report B, so after refresh the armed strip shows B, and arming it asks to copy
        // onto A.
        armed.isA = [] { return false; };
        armed.refresh();
        armed.copy.onClick(); // the first click of a copy: asks to confirm
        y += 36;
    }

    void buildGlass (int& y)
    {
        using namespace qv::ui::style;
        textButton ("Plain", { kMargin, y, 70, 26 });
        textButton ("On", { kMargin + 76, y, 54, 26 }, [] (auto& b) { b.setToggleState (true, juce::dontSendNotification); });
        textButton ("Disabled", { kMargin + 136, y, 80, 26 }, [] (auto& b) { b.setEnabled (false); });
        // Style flags reach the look-and-feel through the button's properties under these keys; a
        // plain button has none of them.
        textButton ("Quiet", { kMargin + 222, y, 64, 26 }, [] (auto& b) { b.getProperties().set (kQuiet, true); });
        textButton ("Round", { kMargin + 292, y, 70, 26 }, [] (auto& b) { b.getProperties().set (kRound, true); });
        textButton ("Segment", { kMargin + 368, y, 70, 26 }, [] (auto& b) { b.getProperties().set (kSegment, true); });
        y += 32;
        textButton ("Sync", { kMargin, y, 84, 26 }, [] (auto& b) { b.getProperties().set (kToggle, true); });
        textButton ("Sync", { kMargin + 90, y, 84, 26 }, [] (auto& b)
                    {
                        b.getProperties().set (kToggle, true);
                        b.setToggleState (true, juce::dontSendNotification);
                    });
        // The same toggle as the one before it, but 40 px wide, so its text has to fit a narrow
        // button.
        textButton ("Sync", { kMargin + 180, y, 40, 26 }, [] (auto& b)
                    {
                        b.getProperties().set (kToggle, true);
                        b.setToggleState (true, juce::dontSendNotification);
                    });
        // Hovered and pressed, painted through the look-and-feel directly.
        swatch ({ kMargin + 230, y, 208, 26 }, [this] (juce::Graphics& g, Swatch&)
                {
                    // Never added to a parent; the look-and-feel calls below read only its bounds,
                    // text and properties. It is rebuilt on every paint.
                    juce::TextButton probe ("Hover");
                    probe.setBounds (0, 0, 64, 26);
                    for (int i = 0; i < 3; ++i)
                    {
                        juce::Graphics::ScopedSaveState save (g);
                        // Three 64 px drawings 72 px apart; the third starts at 144 and ends at
                        // 208, exactly the swatch's width.
                        g.setOrigin (i * 72, 0);
                        probe.setButtonText (i == 0 ? "Hover" : i == 1 ? "Press" : "Seg hov");
                        probe.getProperties().set (kSegment, i == 2);
                        // All three are drawn highlighted, and only the middle one is also drawn
                        // pressed.
                        lnf.drawButtonBackground (g, probe, {}, true, i == 1);
                        lnf.drawButtonText (g, probe, true, i == 1);
                    }
                });
        y += 34;

        auto& box = add (std::make_unique<juce::ComboBox>(), { kMargin, y, 150, 28 });
        box.setLookAndFeel (&lnf);
        // Item ids start at 1, so selecting id 1 shows the first item.
        box.addItemList ({ "Near-spaced", "Coincident" }, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        auto& quiet = add (std::make_unique<juce::ComboBox>(), { kMargin + 160, y, 110, 28 });
        quiet.setLookAndFeel (&lnf);
        quiet.getProperties().set (kQuiet, true);
        quiet.addItemList ({ "Quiet box" }, 1);
        quiet.setSelectedId (1, juce::dontSendNotification);
        auto& slider = add (std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
                            { kMargin + 280, y, 158, 28 });
        slider.setLookAndFeel (&lnf);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.62, juce::dontSendNotification);
        y += 38;

        // A popup menu and a tooltip, drawn as their windows would draw them.
        swatch ({ kMargin, y, 206, 190 }, [this] (juce::Graphics& g, Swatch& s)
                {
                    lnf.drawPopupMenuBackground (g, s.getWidth(), s.getHeight());
                    // Rows stack from y 5 with a 5 px inset on each side. Their heights add up to
                    // 22 + 5 × 26 + 9 = 161, so the rows end at 166, inside the 190 px swatch.
                    int top = 5;
                    auto item = [&] (int h, std::function<void (juce::Rectangle<int>)> draw)
                    {
                        draw ({ 5, top, s.getWidth() - 10, h });
                        top += h;
                    };
                    item (22, [&] (auto r) { lnf.drawPopupMenuSectionHeader (g, r, "Factory"); });
                    // In order the flags are separator, active, highlighted, ticked and
                    // has-submenu, so this row is an active item with a tick.
                    item (26, [&] (auto r) { lnf.drawPopupMenuItem (g, r, false, true, false, true, false, "Large Hall", {}, nullptr, nullptr); });
                    item (26, [&] (auto r) { lnf.drawPopupMenuItem (g, r, false, true, true, false, false, "Studio", "Ctrl+S", nullptr, nullptr); });
                    item (26, [&] (auto r) { lnf.drawPopupMenuItem (g, r, false, false, true, false, false, "Inactive item", {}, nullptr, nullptr); });
                    // The 9 px row is drawn as a separator, with no text.
                    item (9, [&] (auto r) { lnf.drawPopupMenuItem (g, r, true, true, false, false, false, {}, {}, nullptr, nullptr); });
                    item (26, [&] (auto r) { lnf.drawPopupMenuItem (g, r, false, true, false, false, true, "User presets", {}, nullptr, nullptr); });
                    item (26, [&] (auto r) { lnf.drawPopupMenuItem (g, r, false, true, false, false, false, "A very long preset name that runs on", {}, nullptr, nullptr); });
                });
        swatch ({ kMargin + 216, y, 222, 190 }, [this] (juce::Graphics& g, Swatch& s)
                {
                    // Asked for at the swatch's top-left corner, so it opens below and to the right.
                    const juce::String tip ("Ctrl + click resets the value.");
                    // The bounds are computed for an anchor at (0, 0) inside the swatch's own
                    // area.
                    const auto bounds = lnf.getTooltipBounds (tip, { 0, 0 }, s.getLocalBounds());
                    {
                        juce::Graphics::ScopedSaveState save (g);
                        g.setOrigin (bounds.getPosition());
                        g.reduceClipRegion (bounds.withZeroOrigin()); // a tooltip window is its own size
                        lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
                    }
                    // Exists only to be passed to drawScrollbar; that call receives position, size
                    // and thumb values directly.
                    juce::ScrollBar bar (true);
                    bar.setLookAndFeel (&lnf);
                    const int top = bounds.getBottom() + 12;
                    // Two vertical bars, the second drawn as hovered, and then one horizontal bar;
                    // the thumb positions are given in the same coordinates as the bars.
                    lnf.drawScrollbar (g, bar, 24, top, 8, 60, true, top + 10, 30, false, false);
                    lnf.drawScrollbar (g, bar, 40, top, 8, 60, true, top + 20, 30, true, false);
                    lnf.drawScrollbar (g, bar, 60, top + 26, 120, 8, false, 90, 50, false, false);
                    // Detached before the local bar is destroyed at the end of the lambda.
                    bar.setLookAndFeel (nullptr);
                });
        // Moves y past the 190 px swatches and 12 px of space.
        y += 202;
    }

    void paintTypefaces (juce::Graphics& g, int top) const
    {
        const float x = kMargin;
        const float w = kPanelWidth - 2 * kMargin;
        float y = static_cast<float> (top);
        auto line = [&] (const juce::Font& font, const juce::String& text, juce::Colour colour)
        {
            g.setFont (font);
            g.setColour (colour);
            // Each line is 1.25 times the font height, rounded up, and the next line starts below
            // it, so lines never overlap.
            const float h = std::ceil (font.getHeight() * 1.25f);
            g.drawText (text, juce::Rectangle<float> (x, y, w, h), juce::Justification::centredLeft, true);
            y += h;
        };
        line (qv::ui::type::semiBoldAt (9.5f), "SemiBold 9.5  The quick brown fox jumps over the lazy dog", current.softText);
        line (qv::ui::type::semiBoldAt (12.5f), "SemiBold 12.5  Room 12.40 x 8.00 x 3.20 m  -18.5 dB  2.40 s", current.text);
        line (qv::ui::type::semiBoldAt (16.0f), "SemiBold 16  Decay Predelay Early / Late", current.text);
        line (qv::ui::type::extraBoldAt (12.5f), "ExtraBold 12.5  0123456789  A/B  VE DEZI", current.text);
        line (archivo (22.0f, true), "ExtraBold 22  Quorvane", current.accentMid);
    }

    // The meter drawing of the kit, the power icon, and captions under the strip's meter pairs.
    void paintMeters (juce::Graphics& g, int top) const
    {
        // Levels and held peaks in dB, painted against a range of −60 to 0; the last pair is 3 dB
        // above the top of the range.
        const float levels[] = { -60.0f, -36.0f, -18.0f, -6.0f, 0.0f, 3.0f };
        const float peaks[] = { -60.0f, -30.0f, -12.0f, -3.0f, 0.0f, 3.0f };
        float x = kMargin;
        for (int i = 0; i < 6; ++i)
        {
            // Headers alternate "in" and "out". Each is 26 px wide starting 6 px left of its 14 px
            // bar, so it is centred over the bar.
            qv::ui::meter::paintHeader (g, i % 2 == 0 ? "in" : "out", { x - 6.0f, float (top), 26.0f, 14.0f }, theme);
            const juce::Rectangle<float> bar (x, float (top + 18), 14.0f, 96.0f);
            g.setColour (current.track);
            g.fillRoundedRectangle (bar, 1.5f);
            qv::ui::meter::paintLevelFill (g, bar, theme, levels[i], peaks[i], -60.0f, 0.0f);
            x += 26.0f;
        }

        // The power icon at 16 and 32 points.
        g.setColour (current.accentMid);
        g.fillPath (qv::ui::powerIconPath(), juce::AffineTransform::translation (x + 6.0f, float (top + 20)));
        // The same path scaled by 2 and placed 24 px further right, giving the 32-point version.
        g.fillPath (qv::ui::powerIconPath(), juce::AffineTransform::scale (2.0f).translated (x + 30.0f, float (top + 20)));

        const auto spot = meterSpot (top);
        const char* states[] = { "silent", "hold", "full", "reduced" };
        for (int i = 0; i < 4; ++i)
            drawCaption (g, current, states[i], { spot.getX() + 6.0f + 50.0f * float (i) - 6.0f, spot.getY() + 86.0f, 56.0f, 14.0f },
                         juce::Justification::centred);
    }

    void paintKnobCaptions (juce::Graphics& g) const
    {
        for (const auto& [text, area] : knobCaptions)
            drawCaption (g, current, text, area.toFloat(), juce::Justification::centred);
    }

    Theme theme;
    Palette current;
    qv::ui::StudioGlassLookAndFeel lnf; // after the theme it points at, before the children using it
    qv::ui::KnobLookAndFeel knobLook;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> knobCaptions;
    juce::String title;
    std::vector<std::pair<juce::String, int>> captions;
    int typeTop = 0, meterTop = 0;
    std::vector<std::unique_ptr<juce::Component>> children;
};

// Builds each of the ten panels on the stack, snapshots it at the given scale, draws it into its
// grid cell and destroys it before building the next. The column index is cast to ThemeId, and row
// 1 is the muted variant.
juce::Image renderGallery (float scale)
{
    constexpr int kColumns = 5;
    const int w = juce::roundToInt (float (kColumns * kPanelWidth) * scale);
    const int h = juce::roundToInt (float (2 * kPanelHeight) * scale);
    // Cleared at creation, so any pixel no panel covers stays transparent.
    juce::Image out (juce::Image::ARGB, w, h, true);
    juce::Graphics g (out);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < kColumns; ++column)
        {
            ThemePanel panel (static_cast<ThemeId> (column), row == 1);
            // Includes the panel's children in the snapshot.
            const juce::Image shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
            g.drawImageAt (shot, juce::roundToInt (float (column * kPanelWidth) * scale),
                           juce::roundToInt (float (row * kPanelHeight) * scale));
        }
    return out;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first to
    // make sure the file holds only this image.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // Returns false if the file could not be opened or the PNG could not be written.
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

juce::File twiceFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension() + "@2x" + file.getFileExtension());
}
} // namespace

int main (int argc, char** argv)
{
    // Sets up JUCE's GUI subsystems, which the components, fonts and images below need, for the
    // rest of main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String out;
    // 0 means no --scale was given, so both scales are written.
    float onlyScale = 0.0f;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--scale" && i + 1 < argc)
            onlyScale = juce::String (argv[++i]).getFloatValue();
        else
        {
            std::cerr << "usage: ui_gallery --out gallery.png [--scale 1|2]\n";
            return 2;
        }
    }
    // A missing --out, or any scale other than 1 or 2, prints usage and exits with 2, the same as
    // an unknown argument.
    if (out.isEmpty() || (onlyScale != 0.0f && onlyScale != 1.0f && onlyScale != 2.0f))
    {
        std::cerr << "usage: ui_gallery --out gallery.png [--scale 1|2]\n";
        return 2;
    }

    // A relative --out path is resolved from the working directory.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    for (float scale : { 1.0f, 2.0f })
    {
        if (onlyScale != 0.0f && scale != onlyScale)
            continue;
        // The @2x name is used only when both scales are written; with --scale 2 the image goes to
        // the given path.
        const juce::File target = onlyScale == 0.0f && scale == 2.0f ? twiceFile (file) : file;
        if (! writePng (renderGallery (scale), target))
        {
            std::cerr << "ui_gallery: cannot write " << target.getFullPathName() << "\n";
            // Stops at the first file that fails to write, so after a failure at scale 1 the 2x
            // image is not attempted.
            return 1;
        }
        // Prints the full path of each file written, one per line.
        std::cout << target.getFullPathName() << "\n";
    }
    return 0;
}
