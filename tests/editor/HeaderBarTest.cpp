/*
 * Tests the plug-in's header bar through a shared fixture that builds it at 1100 by 48 and looks
 * its children up by name. Each test drives the controls the way a user would, with a space key
 * press or a direct onClick, then checks what the buttons show, what the bridge and processor
 * hold, and the pixels of a snapshot. Display state changes only when the test calls
 * header->refresh(), and several tests depend on that order. Tests that change the locale region
 * or the saved preferences rebuild the header with makeHeader() so it reads the new state.
 */
#include "HeaderFixture.h"

#include "qv/plugin/Locale.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/ui_kit/Typefaces.h"

#include "../ui_kit/Pixels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace header_test;
using qv::room::ui::PillButton;
using qv::room::ui::RoomPrefs;

// Space activates a focused pill through keyPressed, the same path a keyboard user takes, so no
// mouse events are needed.
const juce::KeyPress space (juce::KeyPress::spaceKey);

// Measures a label at the semibold 12.5 face and rounds up. Expected pill widths are this plus 28,
// so the layout checks follow the font's real metrics instead of fixed numbers.
int textWidth (const juce::String& s)
{
    return static_cast<int> (std::ceil (
        juce::GlyphArrangement::getStringBounds (qv::ui::type::semiBoldAt (12.5f), s).getWidth()));
}

using HeaderBarTest = HeaderFixture;

TEST_F (HeaderBarTest, LaysOutTheLeftGroupFromTheLockupAndTheRightGroupFromTheRightEdge)
{
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, 1100, 48));
    // The lockup starts at x 14 and takes its ideal width at height 24. Every left-group position
    // below is an offset from its right edge.
    const int lockupRight = 14 + lockup().idealWidth (24);
    // The right group is laid out from the right edge inward. Tooltips is 30 wide at 1056, which
    // ends at 1086 and leaves a 14 pixel margin.
    const int tooltipsX = 1100 - 44;
    // The 36 is Settings' padding of 28 plus the 8 pixel gap before Tooltips.
    const int settingsX = tooltipsX - textWidth ("Settings") - 36;
    // The 53 is Bypass' padding of 28 plus the 25 pixel gap before Settings.
    const int bypassX = settingsX - textWidth ("Bypass") - 53;
    struct Case
    {
        const char* name;
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    // The cases are listed in child order. Left offsets: Undo at +22, Redo at +60 (30 wide plus
    // 8), Previous at +115 (a 25 gap), preset at +153, and Next at +361 (200 wide plus 8). The
    // strip is 146 wide and ends 8 before Bypass.
    const Case cases[] = {
        { "lockup", &lockup(), { 14, 12, lockup().idealWidth (24), 24 } },
        { "undo", &pill ("Undo"), { lockupRight + 22, 14, 30, 20 } },
        { "redo", &pill ("Redo"), { lockupRight + 60, 14, 30, 20 } },
        { "previous", &pill ("Previous preset"), { lockupRight + 115, 14, 30, 20 } },
        { "preset", &pill ("preset"), { lockupRight + 153, 14, 200, 20 } },
        { "next", &pill ("Next preset"), { lockupRight + 361, 14, 30, 20 } },
        { "a/b", &strip(), { bypassX - 154, 14, 146, 20 } },
        { "bypass", &pill ("Bypass"), { bypassX, 14, textWidth ("Bypass") + 28, 20 } },
        { "settings", &pill ("Settings"), { settingsX, 14, textWidth ("Settings") + 28, 20 } },
        { "tooltips", &pill ("Tooltips"), { tooltipsX, 14, 30, 20 } },
    };
    // In the order they were added, left to right, none overlapping, all inside the bar.
    ASSERT_EQ (header->getNumChildComponents(), static_cast<int> (std::size (cases)));
    // Checks each child's index, bounds and containment in one pass. Because getRight() is
    // exclusive, the strict less-than means neighbours are at least one pixel apart.
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (header->getChildComponent (static_cast<int> (i)), c.c);
        EXPECT_EQ (c.c->getBounds(), c.bounds);
        EXPECT_TRUE (header->getLocalBounds().contains (c.c->getBounds()));
        if (i > 0)
            EXPECT_LT (cases[i - 1].c->getRight(), c.c->getX());
    }
    // The right group's gaps: 8 after the strip, 25 after Bypass, 8 after Settings.
    EXPECT_EQ (pill ("Bypass").getX() - strip().getRight(), 8);
    // The 25 pixel gap is where the right-hand separator is drawn.
    EXPECT_EQ (pill ("Settings").getX() - pill ("Bypass").getRight(), 25);
    EXPECT_EQ (pill ("Tooltips").getX() - pill ("Settings").getRight(), 8);
}

TEST_F (HeaderBarTest, PaintsThePanelABottomHairlineAndTwoSeparatorsInTheGaps)
{
    const auto& p = root.current;
    const auto image = header->createComponentSnapshot (header->getLocalBounds());
    // The separators sit 12 past Redo, inside the 25 gap before Previous, and 13 before Settings,
    // inside the gap after Bypass.
    const int separators[] = { pill ("Redo").getRight() + 12, pill ("Settings").getX() - 13 };
    // Expected colours are built by stacking the palette layers: panel over background, then glass
    // over that for the separator line.
    const auto panel = p.background.overlaidWith (p.panel);
    const auto line = panel.overlaidWith (p.theme.glass);
    for (const int x : separators)
    {
        SCOPED_TRACE (x);
        // The line runs from y 8 through 39, so rows 7 and 40 must be plain panel.
        EXPECT_TRUE (qv::test::near (image.getPixelAt (x, 8), line, 2));
        EXPECT_TRUE (qv::test::near (image.getPixelAt (x, 39), line, 2));
        EXPECT_TRUE (qv::test::near (image.getPixelAt (x, 7), panel, 2));
        EXPECT_TRUE (qv::test::near (image.getPixelAt (x, 40), panel, 2));
        // Two pixels to the right is panel again, so the line is narrower than two pixels.
        EXPECT_TRUE (qv::test::near (image.getPixelAt (x + 2, 24), panel, 2));
    }
    // The hairline fills only the last row, 47; row 46 above it is panel.
    EXPECT_TRUE (qv::test::near (image.getPixelAt (550, 47), panel.overlaidWith (p.hairline), 2));
    EXPECT_TRUE (qv::test::near (image.getPixelAt (550, 46), panel, 2));
}

TEST_F (HeaderBarTest, UndoAndRedoFollowTheHistoryAndAreInertWhileUnavailable)
{
    auto& undo = pill ("Undo");
    auto& redo = pill ("Redo");
    // Availability shows in three ways at once: the unavailable flag, a description naming what is
    // missing, and a normal cursor instead of a pointing hand.
    const auto shows = [] (PillButton& b, bool available, const char* nothing)
    {
        EXPECT_EQ (b.unavailable, ! available);
        EXPECT_EQ (b.getDescription(), available ? juce::String() : juce::String (nothing));
        EXPECT_EQ (b.getMouseCursor(), juce::MouseCursor (available ? juce::MouseCursor::PointingHandCursor
                                                                      : juce::MouseCursor::NormalCursor));
    };
    shows (undo, false, "Nothing to undo");
    shows (redo, false, "Nothing to redo");
    const float before = bridge.value ("decay_s");
    // An unavailable pill still returns true for the key, so the key is consumed, but the value
    // does not change.
    EXPECT_TRUE (undo.keyPressed (space)); // consumed, nothing happens
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), before);

    edit ("decay_s", before + 1.0f);
    // Button state is only recomputed by refresh(), so an edit alone leaves Undo looking
    // unavailable.
    shows (undo, false, "Nothing to undo"); // until the next refresh
    header->refresh();
    shows (undo, true, "");

    undo.keyPressed (space);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), before);
    shows (undo, false, "Nothing to undo");
    shows (redo, true, "");
    redo.keyPressed (space);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), before + 1.0f);
    shows (undo, true, "");
    shows (redo, false, "Nothing to redo");
}

TEST_F (HeaderBarTest, ThePresetButtonShowsTheNameTheEditedMarkAndMatchingTexts)
{
    auto& preset = pill ("preset");
    // Calls refresh() first, then checks the label, the edited dot, and a title and tooltip that
    // both gain wording when edited.
    const auto shows = [&] (const juce::String& name, bool edited)
    {
        header->refresh();
        EXPECT_EQ (preset.label, name);
        EXPECT_EQ (preset.dot, edited);
        EXPECT_EQ (preset.getTitle(), "Preset: " + name + (edited ? " (edited)" : ""));
        EXPECT_EQ (preset.getTooltip(), edited ? "Choose or save a preset. The current settings differ from this one."
                                               : "Choose or save a preset.");
    };
    EXPECT_EQ (preset.trailingIcon, qv::room::ui::Icon::chevronDown);
    // A fresh fixture holds factory preset 0.
    shows (qv::room::kFactoryPresets[0].name, false);
    bridge.loadPreset (3);
    shows (qv::room::kFactoryPresets[3].name, false);
    edit ("decay_s", bridge.value ("decay_s") + 0.5f);
    shows (qv::room::kFactoryPresets[3].name, true);

    // Two user presets with the same values: same index, same edited flag, another name.
    ASSERT_TRUE (bridge.saveUserPreset (presets.get(), "First", false, nullptr).wasOk());
    // Both presets are saved from the same values, so only the loaded file's name can tell them
    // apart in the label.
    ASSERT_TRUE (bridge.saveUserPreset (presets.get(), "Second", false, nullptr).wasOk());
    ASSERT_TRUE (bridge.loadUserPreset (presets / "First.qvroompreset").wasOk());
    shows ("First", false);
    ASSERT_TRUE (bridge.loadUserPreset (presets / "Second.qvroompreset").wasOk());
    shows ("Second", false);

    // No preset held.
    auto ui = processor.uiState();
    // Clearing both the index and the preset leaves nothing held. The label falls back to "Custom"
    // and the dot follows bridge.presetEdited().
    ui.presetIndex = -1;
    ui.preset = nullptr;
    processor.setUiState (ui);
    shows ("Custom", bridge.presetEdited());
}

TEST_F (HeaderBarTest, AVeryLongPresetNameStaysInsideItsButton)
{
    // Eight words, trimmed of the trailing space, which makes a name far wider than the 200 pixel
    // pill.
    const juce::String name = juce::String::repeatedString ("Cathedral ", 8).trim();
    ASSERT_TRUE (bridge.saveUserPreset (presets.get(), name, false, nullptr).wasOk());
    header->refresh();
    ASSERT_EQ (pill ("preset").label, name);
    const auto image = header->createComponentSnapshot (header->getLocalBounds());
    const auto& p = root.current;
    const auto panel = p.background.overlaidWith (p.panel);
    // This is the 8 pixel strip between the preset pill and Next. Every pixel in it must be plain
    // panel, so no text spills out of the button.
    const juce::Rectangle<int> gap (pill ("preset").getRight(), 14, pill ("Next preset").getX() - pill ("preset").getRight(), 20);
    EXPECT_EQ (qv::test::countNear (image, gap, panel, 2), gap.getWidth() * gap.getHeight());

    // Edited, the cut name ends before the dot instead of running under it.
    edit ("decay_s", bridge.value ("decay_s") + 1.0f);
    header->refresh();
    ASSERT_TRUE (pill ("preset").dot);
    // Snapshots at scale 2, so every coordinate doubles. With a width of 200, dotLeft is 2 × 170 =
    // 340, and aroundDot spans 336 to 354.
    const auto edited = pill ("preset").createComponentSnapshot (pill ("preset").getLocalBounds(), true, 2.0f);
    const int dotLeft = 2 * (pill ("preset").getWidth() - 30);
    const juce::Rectangle<int> aroundDot (dotLeft - 4, 0, 18, edited.getHeight());
    // The region around the dot holds no text-coloured pixel but more than 10 accent pixels, so
    // the cut name stops before the dot.
    EXPECT_EQ (qv::test::count (edited, aroundDot, [&] (juce::Colour c) { return qv::test::near (c, p.text, 60); }), 0);
    EXPECT_GT (qv::test::countNear (edited, aroundDot, p.accentMid, 40), 10) << "the dot itself";
}

TEST_F (HeaderBarTest, SettingsTooltipSpellsColourByRegion)
{
    // This is process-wide state. It is saved here and restored at the end so other tests see the
    // region they expect.
    auto& region = qv::room::locale::detail::regionOverride();
    const int saved = region.load();
    struct Case
    {
        int region;
        const char* tooltip;
    };
    const Case cases[] = {
        { 1, "Theme, Muted colors, Reduced motion and Show reflections, saved for you." },
        { 0, "Theme, Muted colours, Reduced motion and Show reflections, saved for you." },
    };
    for (const auto& c : cases)
    {
        region.store (c.region);
        // Rebuilds the header after each store so the tooltip is produced under that region.
        makeHeader();
        EXPECT_EQ (pill ("Settings").getTooltip(), c.tooltip);
    }
    region.store (saved);
}

TEST_F (HeaderBarTest, TheTooltipsSwitchStoresThePreferenceBeforeTellingTheOwner)
{
    auto& prefs = RoomPrefs::instance();
    prefs.setTooltipsEnabled (true);
    makeHeader();
    auto& tips = pill ("Tooltips");
    EXPECT_TRUE (tips.on);
    EXPECT_EQ (tips.getDescription(), "On");

    // Reading a fresh RoomPrefs from the default file inside the callback proves the file was
    // written before the owner was told. The expected results are off/off and then on/on.
    std::vector<std::pair<bool, bool>> told; // the new state, and what the file held then
    header->onTooltipsToggled = [&] (bool on)
    {
        told.emplace_back (on, RoomPrefs (RoomPrefs::defaultFile()).tooltipsEnabled());
    };
    tips.keyPressed (space);
    tips.keyPressed (space);
    ASSERT_EQ (told, (std::vector<std::pair<bool, bool>> { { false, false }, { true, true } }));

    // Showing a state is not choosing it.
    header->setTooltipsOn (false);
    EXPECT_FALSE (tips.on);
    EXPECT_EQ (tips.getDescription(), "Off");
    EXPECT_TRUE (prefs.tooltipsEnabled());
    EXPECT_TRUE (RoomPrefs (RoomPrefs::defaultFile()).tooltipsEnabled());
    EXPECT_EQ (told.size(), 2u);
}

TEST_F (HeaderBarTest, SettingsAndBypassButtons)
{
    int settingsClicks = 0;
    header->onSettings = [&] { ++settingsClicks; };
    auto& settings = pill ("Settings");
    settings.keyPressed (space);
    EXPECT_EQ (settingsClicks, 1);
    // The owner reports the panel's state back. The pill shows "Open" only while it is open and
    // has an empty description otherwise.
    header->setSettingsOpen (true);
    EXPECT_TRUE (settings.on);
    EXPECT_EQ (settings.getDescription(), "Open");
    header->setSettingsOpen (false);
    EXPECT_FALSE (settings.on);
    EXPECT_EQ (settings.getDescription(), "");

    // Bypass toggles its parameter as one undoable edit and follows it when set elsewhere.
    auto& bypass = pill ("Bypass");
    EXPECT_TRUE (bypass.warningStyle);
    EXPECT_FALSE (bypass.on);
    bypass.keyPressed (space);
    EXPECT_EQ (bridge.value ("bypass"), 1.0f);
    EXPECT_TRUE (bypass.on);
    // One undo restores 0, so the toggle was recorded as a single step.
    ASSERT_TRUE (bridge.undo());
    EXPECT_EQ (bridge.value ("bypass"), 0.0f);
    EXPECT_FALSE (bypass.on);
    // No refresh() comes before the check, so the pill follows the parameter directly.
    bridge.setValue ("bypass", 1.0f);
    EXPECT_TRUE (bypass.on);
}

TEST_F (HeaderBarTest, TheABStripFlipsAndCopiesTheProcessorsSides)
{
    auto& ab = strip();
    uint32_t now = 10000;
    // The strip's clock is injected so the test controls the time between the two copy clicks.
    ab.clock = [&] { return now; };
    EXPECT_EQ (ab.flip.getTooltip(), "Flip between A and B. Each side keeps its own settings.");

    edit ("decay_s", 1.0f);
    ab.flip.onClick(); // to B, which starts as a copy of A
    EXPECT_FALSE (processor.getAbState().aIsActive());
    EXPECT_FALSE (ab.flip.showsA);
    edit ("decay_s", 3.0f);
    ab.flip.onClick(); // back to A
    EXPECT_TRUE (ab.flip.showsA);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 1.0f);

    // An undo elsewhere flips the side back; the header's refresh shows it at once.
    ASSERT_TRUE (bridge.undo());
    // The strip shows the new side only after the header's refresh.
    header->refresh();
    EXPECT_FALSE (ab.flip.showsA);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 3.0f);

    // Copy B onto A (two clicks, a second apart), then A holds B's decay.
    ab.copy.onClick();
    // Copying needs a second click; advancing the clock by 1000 spaces the two clicks, as the
    // comment above describes.
    now += 1000;
    ab.copy.onClick();
    ab.flip.onClick();
    EXPECT_TRUE (ab.flip.showsA);
    EXPECT_FLOAT_EQ (bridge.value ("decay_s"), 3.0f);
}

TEST_F (HeaderBarTest, FollowsThePalettesThemeAndGivesItToTheLockupAndTheStrip)
{
    const auto amber = qv::ui::Theme::forId (qv::ui::ThemeId::amber);
    EXPECT_EQ (lockup().theme->accent, root.current.theme.accent);
    root.setTheme (qv::ui::ThemeId::amber);
    // Setting the theme does nothing visible until the look-and-feel change is sent, which pushes
    // the theme down to the lockup and the strip.
    root.sendLookAndFeelChange();
    EXPECT_EQ (*lockup().theme, amber);
    EXPECT_EQ (*strip().theme, amber);
    EXPECT_EQ (lockup().version, "1.0.0");
    EXPECT_EQ (lockup().product, "ROOM");
    // The lockup and the strip draw with the header's studio-glass look on that theme.
    EXPECT_EQ (strip().findColour (juce::PopupMenu::backgroundColourId), amber.raised.withAlpha (0.99f));
    // The lockup and the strip share one LookAndFeel object, whose popup background is the theme's
    // raised colour at 0.99 alpha.
    EXPECT_EQ (&lockup().getLookAndFeel(), &strip().getLookAndFeel());

    // A header built inside a themed root takes the theme when it is added.
    root.setTheme (qv::ui::ThemeId::aqua);
    // This header is built after aqua was set, so it must pick up the theme when it is added
    // rather than waiting for a change message.
    makeHeader();
    EXPECT_EQ (*lockup().theme, qv::ui::Theme::forId (qv::ui::ThemeId::aqua));
}

TEST_F (HeaderBarTest, TheLockupLeadsToThePlugInsWebSite)
{
    // The link is checked against the project's manufacturer website macro, with no URL
    // parameters.
    EXPECT_EQ (lockup().downloads.toString (false), JucePlugin_ManufacturerWebsite);
}
} // namespace
