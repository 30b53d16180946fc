#include "ShellFixture.h"

#include "qv/plugin/PresetFiles.h"
#include "qv/editor/HelpOverlay.h"
#include "qv/editor/MorePanel.h"
#include "qv/editor/PillButton.h"
#include "qv/editor/QuickTour.h"
#include "qv/editor_shell/RoomPanel.h"
#include "qv/editor/Segmented.h"
#include "qv/editor/SettingsPopover.h"
#include "qv/editor/ValueReadout.h"

#include <memory>
#include <tuple>

using namespace shell_test;
using qv::room::ui::RoomPanel;
using qv::room::ui::RoomPrefs;
namespace ui = qv::room::ui;
using Units = qv::room::locale::Units;

namespace
{
class RoomPanelTest : public ShellFixture
{
protected:
    RoomPanelTest()
    {
        RoomPrefs::instance().setUnits (Units::metric);
        panel = std::make_unique<RoomPanel> (processor, juce::File());
    }

    template <typename T>
    T& the() { return *child<T> (*panel); }

    juce::Image render() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }

    bool press (const juce::KeyPress& key) { return panel->keyPressed (key); }

    std::unique_ptr<RoomPanel> panel;
};

TEST_F (RoomPanelTest, PlacesEveryChildAtItsDesignRectangle)
{
    struct Case
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "header", child<ui::HeaderBar> (*panel), { 0, 0, 1100, 48 } },
        { "room view", child<ui::RoomView> (*panel), { 12, 60, 1076, 452 } },
        { "equaliser", child<ui::EqOverlay> (*panel), { 12, 60, 1076, 452 } },
        { "view switch", child<ui::Segmented> (*panel), { 26, 72, 96, 26 } },
        { "knob strip", child<ui::KnobStrip> (*panel), { 12, 520, 1076, 100 } },
        { "more", child<ui::MorePanel> (*panel), { 0, 632, 1100, 150 } },
        { "settings", child<ui::SettingsPopover> (*panel), { 784, 44, 260, 438 } },
        { "help", child<ui::HelpOverlay> (*panel), { 242, 104, 600, 240 } },
        { "offer", child<ui::QuickTourOffer> (*panel), { 634, 72, 442, 46 } },
        { "tour", child<ui::QuickTour> (*panel), { 0, 0, 1100, 632 } },
    };
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1100, 632));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.child, nullptr);
        EXPECT_EQ (c.child->getBounds(), c.bounds);
    }
    // Shown at first: header, room view, view switch and knob strip only.
    const juce::StringArray shownFirst { "header", "room view", "view switch", "knob strip" };
    for (const auto& c : cases)
        EXPECT_EQ (c.child->isVisible(), shownFirst.contains (c.name)) << c.name;

    // The More panel grows a panel that is not inside an editor by itself; the tour follows.
    panel->setMoreOpen (true);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1100, 782));
    EXPECT_TRUE (the<ui::MorePanel>().isVisible());
    EXPECT_EQ (the<ui::QuickTour>().getBounds(), panel->getLocalBounds());
    panel->setMoreOpen (false);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1100, 632));
    EXPECT_FALSE (the<ui::MorePanel>().isVisible());
}

TEST_F (RoomPanelTest, CtrlZUndoesAndCtrlShiftZRedoesInEitherLetterCase)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto ctrlShift = ctrl | juce::ModifierKeys::shiftModifier;
    for (const int letter : { 'z', 'Z' })
    {
        SCOPED_TRACE (letter);
        const float before = value ("decay_s");
        edit ("decay_s", before + 1.0f);
        const float after = value ("decay_s");
        ASSERT_NE (after, before);
        EXPECT_TRUE (press (juce::KeyPress (letter, ctrl, 0)));
        EXPECT_FLOAT_EQ (value ("decay_s"), before);
        EXPECT_TRUE (press (juce::KeyPress (letter, ctrlShift, 0)));
        EXPECT_FLOAT_EQ (value ("decay_s"), after);
    }
    // Without the modifier Z is not the editor's.
    EXPECT_FALSE (press (juce::KeyPress ('z', {}, 0)));
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (RoomPanelTest, AUnitsChangeTellsTheHostOnceThatTheParameterTextsChanged)
{
    struct Counter final : juce::AudioProcessorListener
    {
        int infoChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            infoChanges += d.parameterInfoChanged ? 1 : 0;
        }
    } counter;
    processor.addListener (&counter);

    // Applied at construction (metric, the process-wide setting follows) without telling.
    EXPECT_EQ (qv::room::locale::detail::unitsFlag().load(), 0);
    struct Step
    {
        Units units;
        int told;
    };
    const Step steps[] = { { Units::metric, 0 }, { Units::imperial, 1 }, { Units::imperial, 1 }, { Units::metric, 2 } };
    for (const auto& s : steps)
    {
        RoomPrefs::instance().setUnits (s.units);
        panel->applyPrefs();
        EXPECT_EQ (counter.infoChanges, s.told);
        EXPECT_EQ (qv::room::locale::detail::unitsFlag().load(), static_cast<int> (s.units));
    }
    processor.removeListener (&counter);
}

TEST_F (RoomPanelTest, TheViewSwitchAndSetModeShowTheEqualiserAboveTheDimmedRoomAndBack)
{
    auto& overlay = the<ui::EqOverlay>();
    auto& viewSwitch = the<ui::Segmented>();
    const auto indexOf = [&] (juce::Component& c) { return panel->getIndexOfChildComponent (&c); };

    // A click on the switch's second segment.
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at { 54.0f + 20.0f, 13.0f };
    viewSwitch.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &viewSwitch, &viewSwitch, now, at, now, 1, false));
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::eq);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (viewSwitch.selected, 1);
    EXPECT_GT (indexOf (viewSwitch), indexOf (overlay));

    panel->setMode (RoomPanel::Mode::room);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (viewSwitch.selected, 0);
}

// Over the dimmed room the panel leaves its fill out where the view's held picture is opaque:
// a repaint that relies on that must look exactly like the first, fully filled one.
TEST_F (RoomPanelTest, RepaintsOverTheDimmedRoomMatchTheFirstPaint)
{
    panel->setMode (RoomPanel::Mode::eq);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto first = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
        const auto again = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
        ASSERT_EQ (first.getBounds(), again.getBounds());
        for (int y = 0; y < first.getHeight(); ++y)
            for (int x = 0; x < first.getWidth(); ++x)
                ASSERT_EQ (first.getPixelAt (x, y), again.getPixelAt (x, y)) << scale << ": " << x << ", " << y;
    }
}

TEST_F (RoomPanelTest, AtMostOneCardShowsAndEscapeClosesIt)
{
    auto& settings = the<ui::SettingsPopover>();
    auto& help = the<ui::HelpOverlay>();
    const auto shown = [&] { return std::pair { settings.isVisible(), help.isVisible() }; };

    panel->toggleSettings();
    EXPECT_EQ (shown(), std::pair (true, false));
    panel->showHelp();
    EXPECT_EQ (shown(), std::pair (false, true));
    panel->toggleSettings();
    EXPECT_EQ (shown(), std::pair (true, false));
    panel->toggleSettings();
    EXPECT_EQ (shown(), std::pair (false, false));

    for (const bool viaHelp : { false, true })
    {
        viaHelp ? panel->showHelp() : panel->toggleSettings();
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (shown(), std::pair (false, false));
    }
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (RoomPanelTest, TheTourTakesTheKeysAndTheHeaderAndGivesBackTheModeItFound)
{
    auto& tour = the<ui::QuickTour>();
    auto& header = the<ui::HeaderBar>();
    panel->toggleSettings();
    panel->showQuickTour();
    EXPECT_TRUE (tour.isVisible());
    EXPECT_FALSE (the<ui::SettingsPopover>().isVisible());
    EXPECT_FALSE (header.canInteract());
    EXPECT_EQ (tour.spotlight, juce::Rectangle<int> (26, 104, 1048, 394));
    // Steps 0..5: the spotlight follows the step, and only the last shows the equaliser.
    struct Step
    {
        int step;
        juce::Rectangle<int> spotlight;
        RoomPanel::Mode mode;
    };
    const Step steps[] = {
        { 1, { 26, 104, 1048, 394 }, RoomPanel::Mode::room }, { 2, { 406, 524, 132, 92 }, RoomPanel::Mode::room },
        { 3, { 212, 524, 172, 92 }, RoomPanel::Mode::room },  { 4, { 746, 524, 142, 92 }, RoomPanel::Mode::room },
        { 5, { 26, 104, 1048, 394 }, RoomPanel::Mode::eq },
    };
    for (const auto& s : steps)
    {
        panel->tourStepChanged (s.step);
        EXPECT_EQ (tour.spotlight, s.spotlight) << s.step;
        EXPECT_EQ (panel->currentMode(), s.mode) << s.step;
    }
    // On top of everything but the tooltip window, which always stays on top.
    EXPECT_EQ (panel->getIndexOfChildComponent (&tour), panel->getNumChildComponents() - 2);

    // Ctrl+Z is the tour's while it shows: nothing is undone.
    edit ("mix_pct", 40.0f);
    EXPECT_TRUE (press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FLOAT_EQ (value ("mix_pct"), 40.0f);

    // Opening the settings closes the tour and returns to the room view it started from.
    panel->toggleSettings();
    EXPECT_FALSE (tour.isVisible());
    EXPECT_TRUE (header.canInteract());
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::room);
    EXPECT_TRUE (the<ui::SettingsPopover>().isVisible());
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (the<ui::SettingsPopover>().isVisible());

    // Escape inside the tour closes it too; a tour started in the EQ view returns there.
    panel->setMode (RoomPanel::Mode::eq);
    panel->showQuickTour();
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::room);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (tour.isVisible());
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::eq);
}

// The settings card's controls reach the whole editor: units change every length text at once
// and tell the host once per change; a theme chip repaints with the new palette; its two
// buttons open the help card and the tour, whose Next walks the steps and Done closes it.
TEST_F (RoomPanelTest, TheSettingsCardDrivesTheWholeEditor)
{
    struct Counter final : juce::AudioProcessorListener
    {
        int infoChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { infoChanges += d.parameterInfoChanged ? 1 : 0; }
    } counter;
    processor.addListener (&counter);

    auto& settings = the<ui::SettingsPopover>();
    auto& chip = the<ui::MorePanel>().readout (2);
    auto* width = processor.getParameters().getParameter ("room_width_m");
    set ("source_width_m", 1.0f);
    the<ui::MorePanel>().refresh();
    EXPECT_EQ (chip.shownText, "1.00 m");
    const auto metricText = width->getCurrentValueAsText();

    panel->toggleSettings();
    auto& units = settings.unitsSwitch();
    const auto pick = [&] (float x)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at { x, 10.0f };
        units.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 0.0f,
                                           0.0f, 0.0f, 0.0f, 0.0f, &units, &units, now, at, now, 1, false));
    };
    pick (10.0f); // Feet & inches
    EXPECT_EQ (counter.infoChanges, 1);
    EXPECT_EQ (chip.shownText, qv::room::locale::formatFeetInches (1.0));
    EXPECT_NE (width->getCurrentValueAsText(), metricText);
    pick (10.0f); // the same again: nothing new for the host
    EXPECT_EQ (counter.infoChanges, 1);
    pick (120.0f);
    EXPECT_EQ (counter.infoChanges, 2);
    EXPECT_EQ (chip.shownText, "1.00 m");
    EXPECT_EQ (width->getCurrentValueAsText(), metricText);
    processor.removeListener (&counter);

    settings.themeChip (3).mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                                      juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                      &settings.themeChip (3), &settings.themeChip (3), juce::Time::getCurrentTime(),
                                                      { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (panel->palette().accent, ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::amber)).accent);
    RoomPrefs::instance().setThemeId (qv::ui::ThemeId::violet);

    settings.helpButton().onClick();
    EXPECT_TRUE (the<ui::HelpOverlay>().isVisible());
    EXPECT_FALSE (settings.isVisible());
    the<ui::HelpOverlay>().onClose();
    EXPECT_FALSE (the<ui::HelpOverlay>().isVisible());

    panel->toggleSettings();
    settings.tourButton().onClick();
    auto& tour = the<ui::QuickTour>();
    ASSERT_TRUE (tour.isVisible());
    for (int i = 0; i < 5; ++i)
        tour.next.onClick();
    EXPECT_EQ (tour.step(), 5);
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::eq);
    tour.next.onClick(); // Done
    EXPECT_FALSE (tour.isVisible());
    EXPECT_EQ (panel->currentMode(), RoomPanel::Mode::room);
}

TEST_F (RoomPanelTest, BypassVeilsEverythingBelowTheHeaderButAnOpenCardAtTheNextTick)
{
    panel->setMoreOpen (true);
    panel->toggleSettings();
    const auto plain = render();
    set ("bypass", 1.0f);
    // The panel's own 30 Hz tick shows it.
    ASSERT_TRUE (pumpUntil ([&] { return render().getPixelAt (300, 59) != plain.getPixelAt (300, 59); }));
    const auto veiled = render();
    const auto card = the<ui::SettingsPopover>().getBounds();
    const auto view = the<ui::RoomView>().getBounds();
    // The header is never veiled; only its Bypass switch shows the change.
    juce::Rectangle<int> bypassSwitch;
    for (auto* c : the<ui::HeaderBar>().getChildren())
        if (c->getTitle() == "Bypass")
            bypassSwitch = c->getBounds();
    ASSERT_FALSE (bypassSwitch.isEmpty());
    const auto bg = panel->palette().background;
    int dimmed = 0, switchChanged = 0;
    for (int y = 0; y < plain.getHeight(); ++y)
        for (int x = 0; x < plain.getWidth(); ++x)
        {
            const auto a = plain.getPixelAt (x, y), b = veiled.getPixelAt (x, y);
            // Where the card leaves the room view showing through it, the view fades itself
            // while bypassed; the veil stays off the rest of the card.
            if (card.contains (x, y) && view.contains (x, y))
                continue;
            if (bypassSwitch.contains (x, y))
            {
                switchChanged += a != b ? 1 : 0;
                continue;
            }
            if (y < 48 || card.contains (x, y))
            {
                ASSERT_EQ (a, b) << x << ", " << y;
                continue;
            }
            // Never further from the background (1 of rounding per channel), clearly closer where
            // something other than the background was drawn. Taken over the three channels: the
            // view fades over the panel's surface, so one channel that happened to match the
            // background may step past it while the pixel as a whole comes closer.
            bool closer = false;
            int fromDistance = 0, toDistance = 0;
            for (const auto& [from, to, target] : { std::tuple { a.getRed(), b.getRed(), bg.getRed() },
                                                    std::tuple { a.getGreen(), b.getGreen(), bg.getGreen() },
                                                    std::tuple { a.getBlue(), b.getBlue(), bg.getBlue() } })
            {
                fromDistance += std::abs (from - target);
                toDistance += std::abs (to - target);
                closer = closer || std::abs (to - target) + 2 <= std::abs (from - target);
            }
            ASSERT_LE (toDistance, fromDistance + 3) << x << ", " << y;
            dimmed += closer ? 1 : 0;
        }
    EXPECT_GT (dimmed, 100);
    EXPECT_GT (switchChanged, bypassSwitch.getWidth() * bypassSwitch.getHeight() / 2);
    // The view frame's top line, under the card and beside it.
    EXPECT_EQ (veiled.getPixelAt (900, 59), plain.getPixelAt (900, 59));
    EXPECT_NE (veiled.getPixelAt (300, 59), plain.getPixelAt (300, 59));

    set ("bypass", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return render().getPixelAt (300, 59) == plain.getPixelAt (300, 59); }));
}
} // namespace
