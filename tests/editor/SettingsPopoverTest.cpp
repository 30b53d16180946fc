/*
 * Tests SettingsPopover, a card of theme chips, toggle rows, a units switch and help and tour
 * buttons, each writing straight into the process-wide RoomPrefs and reporting back through
 * onChanged. Because RoomPrefs is shared, the fixture resets every preference and deletes the
 * defaults file before each test. Region temporarily forces the locale's region override so
 * spelling can be checked both ways. The tests check layout, writes to memory and disk, refresh
 * from preferences, localised text, and keyboard and accessibility handling on chips.
 */
#include "WidgetTestSupport.h"

#include "qv/editor/PillButton.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/SettingsPopover.h"
#include "qv/editor/ToggleRow.h"

#include <gtest/gtest.h>

#include <memory>

using qv::room::locale::Units;
using qv::room::ui::RoomPrefs;
using qv::room::ui::SettingsPopover;
using qv::ui::ThemeId;

namespace
{
struct Region
{
    // Stores 1 for the US and 0 otherwise, keeping the previous value so the destructor restores
    // it and no other test inherits the region.
    explicit Region (bool us) : saved (qv::room::locale::detail::regionOverride().exchange (us ? 1 : 0)) {}
    ~Region() { qv::room::locale::detail::regionOverride().store (saved); }
    int saved;
};

// The process-wide preferences live in the sandboxed home of the test run; each test starts
// from the defaults with no file.
class SettingsTest : public testing::Test
{
protected:
    SettingsTest()
    {
        auto& prefs = RoomPrefs::instance();
        prefs.setThemeId (ThemeId::violet);
        prefs.setMuted (false);
        prefs.setReducedMotion (false);
        prefs.setShowReflections (false);
        prefs.setUnits (Units::metric);
        // The file is deleted after the setters have run, so each test starts with no file on
        // disk, whatever the setters may have written.
        RoomPrefs::defaultFile().deleteFile();
        host.addAndMakeVisible (*card);
        card->onChanged = [this] { ++changes; };
    }

    // Only the release is sent, which is enough because these controls act on mouse up.
    static void click (juce::Component& c) { c.mouseUp (qv::test::mouseAt (c, { 5.0f, 5.0f })); }

    qv::test::ProviderPanel host;
    std::unique_ptr<SettingsPopover> card = std::make_unique<SettingsPopover>();
    int changes = 0;
};

TEST_F (SettingsTest, ChipsFlowIntoTwoRowsAndTheCardEndsAboveAPassThroughFoot)
{
    // Verdant, Aqua and Violet fit the first row; Amber starts the second at x 12.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto b = card->themeChip (i).getBounds();
        // The chips sit in rows at y 33 and y 67, start at x 12 with 6 px gaps, and stay within x
        // 248, which is 12 plus 236.
        EXPECT_EQ (b.getY(), i < 3 ? 33 : 67);
        EXPECT_EQ (b.getHeight(), 28);
        EXPECT_LE (b.getRight(), 248);
        if (i == 0 || i == 3)
            EXPECT_EQ (b.getX(), 12);
        else
            EXPECT_EQ (b.getX(), card->themeChip (i - 1).getRight() + 6);
        EXPECT_EQ (card->themeChip (i).getExplicitFocusOrder(), i + 1);
    }
    // y0 is the top of the second chip row; every row below is placed relative to it.
    const int y0 = 67;
    EXPECT_EQ (card->mutedRow().getBounds(), juce::Rectangle<int> (12, y0 + 45, 236, 32));
    EXPECT_EQ (card->reflectionsRow().getBounds(), juce::Rectangle<int> (12, y0 + 109, 236, 32));
    EXPECT_EQ (card->unitsSwitch().getBounds(), juce::Rectangle<int> (98, y0 + 144, 150, 26));
    EXPECT_EQ (card->helpButton().getBounds(), juce::Rectangle<int> (12, y0 + 216, 236, 28));
    EXPECT_EQ (card->tourButton().getBounds(), juce::Rectangle<int> (12, y0 + 252, 236, 28));
    EXPECT_EQ (card->contentBottom(), y0 + 292);
    // The chips take focus orders 1 to 5, and the tour button ends the order at 11.
    EXPECT_EQ (card->tourButton().getExplicitFocusOrder(), 11);

    EXPECT_TRUE (card->hitTest (130, card->contentBottom() - 1));
    EXPECT_FALSE (card->hitTest (130, card->contentBottom()));
    // The card catches clicks only above contentBottom, which is 67 plus 292, or 359; below that,
    // clicks pass through.
    EXPECT_FALSE (card->hitTest (130, 430));
}

TEST_F (SettingsTest, EveryControlWritesThePreferenceAndTellsTheOwner)
{
    auto& prefs = RoomPrefs::instance();
    click (card->themeChip (1));
    EXPECT_EQ (prefs.themeId(), ThemeId::aqua);
    EXPECT_EQ (card->themeChip (1).getDescription(), "Selected");
    EXPECT_EQ (card->themeChip (2).getDescription(), "");
    EXPECT_EQ (changes, 1);
    // A fresh RoomPrefs read from the default file already holds aqua, so the choice was saved at
    // once.
    EXPECT_EQ (RoomPrefs (RoomPrefs::defaultFile()).themeId(), ThemeId::aqua); // on disk at once

    // The chosen chip again: told again, the file is not rewritten.
    ASSERT_TRUE (RoomPrefs::defaultFile().deleteFile());
    click (card->themeChip (1));
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (RoomPrefs::defaultFile().exists());

    click (card->mutedRow());
    click (card->reducedMotionRow());
    click (card->reflectionsRow());
    EXPECT_TRUE (prefs.muted());
    EXPECT_TRUE (prefs.reducedMotion());
    EXPECT_TRUE (prefs.showReflections());
    // Two theme clicks plus three toggle clicks make five changes.
    EXPECT_EQ (changes, 5);

    auto& units = card->unitsSwitch();
    // x 10 falls in the first segment, "Feet & inches", giving imperial; x 100 falls in the
    // second, giving metric.
    units.mouseDown (qv::test::mouseAt (units, { 10.0f, 10.0f }));
    EXPECT_EQ (prefs.units(), Units::imperial);
    units.mouseDown (qv::test::mouseAt (units, { 100.0f, 10.0f }));
    EXPECT_EQ (prefs.units(), Units::metric);
    EXPECT_EQ (changes, 7);

    int helps = 0, tours = 0;
    card->onHelp = [&] { ++helps; };
    card->onTour = [&] { ++tours; };
    click (card->helpButton());
    click (card->tourButton());
    EXPECT_EQ (helps, 1);
    EXPECT_EQ (tours, 1);
    // The help and tour buttons call their own callbacks and do not count as changes.
    EXPECT_EQ (changes, 7);
}

TEST_F (SettingsTest, RefreshShowsWhatWasChosenElsewhere)
{
    auto& prefs = RoomPrefs::instance();
    prefs.setThemeId (ThemeId::neutral);
    prefs.setShowReflections (true);
    prefs.setUnits (Units::imperial);
    // refresh shows the stored choices without firing onChanged; chip 4 is the neutral theme.
    card->refresh();
    EXPECT_EQ (card->themeChip (4).getDescription(), "Selected");
    EXPECT_EQ (card->themeChip (2).getDescription(), "");
    EXPECT_TRUE (card->reflectionsRow().on);
    EXPECT_FALSE (card->mutedRow().on);
    // Index 0 is the imperial item, which comes first in the switch's items.
    EXPECT_EQ (card->unitsSwitch().selected, 0);
    EXPECT_EQ (changes, 0);
}

TEST_F (SettingsTest, ColourIsSpeltTheUsersWayAndTheUnitsTheSameEverywhere)
{
    for (const bool us : { true, false })
    {
        SCOPED_TRACE (us);
        // The override lasts for one iteration and is restored before the next.
        const Region region (us);
        SettingsPopover c;
        const juce::String word = us ? "color" : "colour";
        EXPECT_EQ (c.mutedRow().label, "Muted " + word + "s");
        EXPECT_EQ (c.mutedRow().getTooltip(), "Soften the accent " + word + "s of every theme.");
        auto* chip = dynamic_cast<juce::SettableTooltipClient*> (&c.themeChip (3));
        ASSERT_NE (chip, nullptr);
        EXPECT_EQ (chip->getTooltip(), "Use the Amber " + word + " theme.");
        EXPECT_EQ (c.themeChip (3).getTitle(), "Amber theme");
        // The units labels read the same in both regions.
        EXPECT_EQ (c.unitsSwitch().items, (juce::StringArray { "Feet & inches", "Meters" }));
    }
}

TEST_F (SettingsTest, AChipTakesSpaceAndReturnAndShowsItsRingOnlyAfterKeyboardUse)
{
    auto& chip = card->themeChip (0);
    EXPECT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (RoomPrefs::instance().themeId(), ThemeId::verdant);
    EXPECT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (chip.keyPressed (juce::KeyPress ('a')));
    // Space and Return each picked; Shift plus Return and a letter key are passed on.
    EXPECT_EQ (changes, 2);

    auto handler = chip.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::radioButton);
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    // The accessibility press picks the chip again and counts as a third change.
    EXPECT_EQ (changes, 3);

    // The ring's mark: set by Tab, not by a click, removed when focus leaves.
    chip.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (static_cast<bool> (chip.getProperties()[qv::room::ui::kKeyFocusProperty]));
    chip.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (static_cast<bool> (chip.getProperties()[qv::room::ui::kKeyFocusProperty]), true);
    chip.focusLost (juce::Component::focusChangedDirectly);
    // When focus is lost, the property is removed altogether rather than set to false.
    EXPECT_FALSE (chip.getProperties().contains (qv::room::ui::kKeyFocusProperty));
}
} // namespace
