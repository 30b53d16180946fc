/*
 * A fixed-size settings card that edits RoomPrefs: theme chips, three toggle rows, a units switch,
 * and help and tour buttons. Each control writes its preference at once and then calls onChanged.
 * refresh() reads the preferences back into the controls and repaints only those whose state
 * differs. resized() wraps the chips into rows and stacks everything else at fixed offsets below
 * the last chip row. It also stores the y positions that paint() uses for text and dividers, and
 * contentBottom, which bounds both the drawn card and hitTest.
 */
#include "qv/editor/SettingsPopover.h"

#include "qv/plugin/Locale.h"
#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Caption.h"
#include "qv/editor/Palette.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/ToggleRow.h"
#include "qv/ui_kit/Theme.h"

#include <cmath>
#include <vector>

namespace qv::room::ui
{
namespace
{
constexpr int kWidth = 260, kHeight = 438, kMargin = 12;

// The US region uses the US spelling, both in the tooltips and in the muted row's label.
juce::String colourWord (bool us) { return us ? "color" : "colour"; }

class ThemeChip final : public juce::Component, public juce::SettableTooltipClient
{
public:
    // themeId is an index into the theme list and is cast to ThemeId both when painting and when
    // it is chosen.
    ThemeChip (int themeId, juce::String displayName, bool us) : id (themeId), name (std::move (displayName))
    {
        setRepaintsOnMouseActivity (true);
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTitle (name + " theme");
        setTooltip ("Use the " + name + " " + colourWord (us) + " theme.");
    }

    std::function<void()> onClick;
    const int id;
    const juce::String name;
    bool selected = false;

    void mouseUp (const juce::MouseEvent& e) override
    {
        // The chip fires only when the mouse is released inside it, so dragging off it cancels the
        // click.
        if (getLocalBounds().contains (e.getPosition()) && onClick)
            onClick();
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const int code = key.getKeyCode();
        // Only an unmodified space or return presses the chip; any other key is passed on.
        if ((code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey) && ! key.getModifiers().isAnyModifierKeyDown())
        {
            noteKeyUsed (*this);
            if (onClick)
                onClick();
            return true;
        }
        return false;
    }

    void focusGained (FocusChangeType cause) override { noteFocusGained (*this, cause); }
    void focusLost (FocusChangeType) override { noteFocusLost (*this); }

    void paint (juce::Graphics& g) override
    {
        const auto& pal = paletteFor (*this);
        const juce::Rectangle<float> r (0.5f, 0.5f, std::max (0.0f, static_cast<float> (getWidth()) - 1.0f),
                                        std::max (0.0f, static_cast<float> (getHeight()) - 1.0f));
        // The true argument also counts the pointer as over the chip when it is over one of the
        // chip's children.
        const bool hot = isEnabled() && isMouseOver (true);
        g.setColour (hot ? mix (pal.panelTint, pal.text, 0.07f) : pal.panelTint);
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (selected ? pal.accent : pal.edge);
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
        // The swatch shows the chip's own theme accent, not the current palette's, so each chip
        // previews its theme.
        g.setColour (qv::ui::Theme::forId (static_cast<qv::ui::ThemeId> (id)).accent);
        g.fillEllipse (r.getX() + 7.5f, r.getCentreY() - 4.5f, 9.0f, 9.0f);
        g.setColour (pal.text);
        g.setFont (archivo (11.5f, false));
        // The label starts 22.5 px in, to the right of the swatch. The max stops the right edge
        // from passing the left edge when the chip is narrow.
        g.drawText (name, r.withLeft (r.getX() + 22.5f).withRight (std::max (r.getX() + 22.5f, r.getRight())),
                    juce::Justification::centredLeft, false);
        if (showsFocusRing (*this))
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.drawRoundedRectangle (r.reduced (1.0f).withWidth (std::max (0.0f, r.getWidth() - 2.0f))
                                        .withHeight (std::max (0.0f, r.getHeight() - 2.0f)),
                                    5.0f, 2.0f);
        }
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::radioButton,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { if (onClick) onClick(); }));
    }
};

// Width is the measured text width rounded up, plus 31 px for the swatch and padding; text
// measuring 40.2 px gives 41 + 31 = 72.
int chipWidth (const juce::String& name)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (archivo (11.5f, false), name, 0.0f, 0.0f);
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth())) + 31;
}
} // namespace

struct SettingsPopover::Impl
{
    // The region is read once when the popover is built, and all the spelled labels follow from
    // it.
    const bool us = qv::room::locale::regionIsUS();
    std::vector<std::unique_ptr<ThemeChip>> chips;
    ToggleRow muted { "Muted " + colourWord (us) + "s", false };
    ToggleRow reducedMotion { "Reduced motion", false };
    ToggleRow reflections { "Show reflections", false };
    PillButton help { "How the room view works", Icon::none };
    PillButton tour { "Quick tour", Icon::none };
    // Segment 0 is imperial and segment 1 is metric, which is the mapping used by both onChange
    // and refresh.
    Segmented units { juce::StringArray { "Feet & inches", "Meters" }, std::vector<int> { 92, 58 }, 11.5f };
    // resized() fills these values and paint() and hitTest read them. contentBottom starts at the
    // full height until the first layout.
    int chipsBottom = 0, unitsY = 0, savedNoteY = 0, dividerY = 0, contentBottom = kHeight;
};

SettingsPopover::SettingsPopover() : impl (std::make_unique<Impl>())
{
    auto& m = *impl;
    auto& prefs = RoomPrefs::instance();
    // Focus order runs through the chips first (1 to n), then the toggle rows, the units switch,
    // help and tour.
    int order = 1;
    for (int i = 0; i < qv::ui::kThemeNames.size(); ++i)
    {
        auto chip = std::make_unique<ThemeChip> (i, qv::ui::kThemeNames[i], m.us);
        chip->setExplicitFocusOrder (order++);
        // A chip click saves the theme, then runs refresh() so the selected outline moves to this
        // chip before onChanged is told.
        chip->onClick = [this, i]
        {
            RoomPrefs::instance().setThemeId (static_cast<qv::ui::ThemeId> (i));
            refresh();
            if (onChanged)
                onChanged();
        };
        addAndMakeVisible (*chip);
        m.chips.push_back (std::move (chip));
    }

    m.muted.setTooltip ("Soften the accent " + colourWord (m.us) + "s of every theme.");
    // prefs refers to the process-wide instance, which outlives the popover, so capturing it by
    // reference stays valid.
    m.muted.onChange = [this, &prefs] (bool on)
    {
        prefs.setMuted (on);
        if (onChanged)
            onChanged();
    };
    m.reducedMotion.setTooltip ("Stop the camera easing and the moving displays.");
    m.reducedMotion.onChange = [this, &prefs] (bool on)
    {
        prefs.setReducedMotion (on);
        if (onChanged)
            onChanged();
    };
    m.reflections.setTooltip ("Draw the first reflections in the room view.");
    m.reflections.onChange = [this, &prefs] (bool on)
    {
        prefs.setShowReflections (on);
        if (onChanged)
            onChanged();
    };
    m.units.setTitle ("Units");
    m.units.setTooltip ("Show room sizes in feet and inches or in meters. The sound is the same either way.");
    m.units.onChange = [this, &prefs] (int index)
    {
        prefs.setUnits (index == 0 ? qv::room::locale::Units::imperial : qv::room::locale::Units::metric);
        if (onChanged)
            onChanged();
    };
    m.help.trailingIcon = Icon::chevronRight;
    m.help.setTooltip ("What the room view shows, in plain words.");
    m.help.onClick = [this] { if (onHelp) onHelp(); };
    m.tour.trailingIcon = Icon::chevronRight;
    m.tour.setTooltip ("A short guide to the room, Mix and EQ.");
    m.tour.onClick = [this] { if (onTour) onTour(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &m.muted, &m.reducedMotion, &m.reflections, &m.units,
                                                                         &m.help, &m.tour })
    {
        c->setExplicitFocusOrder (order++);
        addAndMakeVisible (c);
    }

    setTitle ("Settings");
    setSize (kWidth, kHeight);
    // This first refresh shows the stored values before the user touches anything.
    refresh();
}

SettingsPopover::~SettingsPopover() = default;

// at() throws for an index outside the chips rather than reading past the end.
juce::Component& SettingsPopover::themeChip (int i) { return *impl->chips.at (static_cast<size_t> (i)); }
ToggleRow& SettingsPopover::mutedRow() { return impl->muted; }
ToggleRow& SettingsPopover::reducedMotionRow() { return impl->reducedMotion; }
ToggleRow& SettingsPopover::reflectionsRow() { return impl->reflections; }
Segmented& SettingsPopover::unitsSwitch() { return impl->units; }
PillButton& SettingsPopover::helpButton() { return impl->help; }
PillButton& SettingsPopover::tourButton() { return impl->tour; }
int SettingsPopover::contentBottom() const { return impl->contentBottom; }

void SettingsPopover::refresh()
{
    auto& m = *impl;
    const auto& prefs = RoomPrefs::instance();
    const int theme = static_cast<int> (prefs.themeId());
    for (auto& chip : m.chips)
    {
        // Only chips whose selection flips are updated. The "Selected" description marks the
        // current theme for assistive technology.
        const bool sel = chip->id == theme;
        if (sel == chip->selected)
            continue;
        chip->selected = sel;
        chip->setDescription (sel ? "Selected" : "");
        chip->repaint();
    }
    const auto setRow = [] (ToggleRow& row, bool on)
    {
        if (row.on == on)
            return;
        row.on = on;
        row.repaint();
    };
    setRow (m.muted, prefs.muted());
    setRow (m.reducedMotion, prefs.reducedMotion());
    setRow (m.reflections, prefs.showReflections());
    // The units switch is set on every refresh. setSelected repaints each time but announces only
    // a real change.
    m.units.setSelected (prefs.units() == qv::room::locale::Units::imperial ? 0 : 1);
}

void SettingsPopover::resized()
{
    auto& m = *impl;
    const int w = getWidth();
    // Chips start at y = 33, below the Theme caption drawn at 12 to 25.
    int x = kMargin, y = 33;
    for (auto& chip : m.chips)
    {
        const int cw = chipWidth (chip->name);
        // A chip wraps to a new row when it would cross the right margin, unless it is the first
        // in its row. With a width of 260, a chip 72 wide at x = 180 ends at 252, past 248, so it
        // moves to x = 12, 34 px lower.
        if (x > kMargin && x + cw > w - kMargin)
        {
            x = kMargin;
            y += 34;
        }
        chip->setBounds (x, y, cw, 28);
        x += cw + 6;
    }
    const int y0 = y;
    // y0 is the top of the last chip row, and every later position is an offset from it, so an
    // extra chip row pushes the whole card down by 34.
    m.chipsBottom = y0 + 40;
    ToggleRow* rows[] = { &m.muted, &m.reducedMotion, &m.reflections };
    for (int i = 0; i < 3; ++i)
        rows[i]->setBounds (kMargin, y0 + 45 + 32 * i, w - 2 * kMargin, 32);
    m.unitsY = y0 + 141;
    m.units.setBounds (w - 162, y0 + 144, 150, 26);
    m.savedNoteY = y0 + 179;
    m.dividerY = y0 + 205;
    m.help.setBounds (kMargin, y0 + 216, w - 2 * kMargin, 28);
    m.tour.setBounds (kMargin, m.help.getBottom() + 8, w - 2 * kMargin, 28);
    // contentBottom is capped at the component's height, so the card never claims space outside
    // its bounds.
    m.contentBottom = std::min (m.tour.getBottom() + 12, getHeight());
}

// Points below the drawn card report no hit, so clicks there pass to whatever lies beneath. The x
// coordinate is not checked.
bool SettingsPopover::hitTest (int, int y) { return y < impl->contentBottom; }

void SettingsPopover::paint (juce::Graphics& g)
{
    const auto& m = *impl;
    const auto& pal = paletteFor (*this);
    const float w = static_cast<float> (getWidth());
    // The card is drawn only down to contentBottom, which keeps it matched to hitTest.
    const juce::Rectangle<float> card (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, static_cast<float> (m.contentBottom) - 1.0f));
    g.setColour (pal.raised);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (pal.edge);
    g.drawRoundedRectangle (card, 6.0f, 1.0f);

    drawCaption (g, pal, "Theme", { 12.0f, 12.0f, 200.0f, 13.0f }, juce::Justification::centredLeft);
    g.setColour (pal.hairline);
    // This divider sits just under the chip rows, at the chipsBottom value computed by resized().
    g.fillRect (kMargin, m.chipsBottom, getWidth() - 2 * kMargin, 1);

    g.setColour (pal.text.withMultipliedAlpha (0.92f));
    g.setFont (archivo (12.0f, false));
    g.drawText ("Units", juce::Rectangle<int> (kMargin, m.unitsY, 80, 32), juce::Justification::centredLeft, true);
    g.setColour (pal.softText);
    g.setFont (archivo (11.5f, false));
    g.drawText ("Saved for you, not in the session.", juce::Rectangle<int> (kMargin, m.savedNoteY, getWidth() - 2 * kMargin, 16),
                juce::Justification::centredLeft, true);
    g.setColour (pal.hairline);
    g.fillRect (kMargin, m.dividerY, getWidth() - 2 * kMargin, 1);
}
} // namespace qv::room::ui
