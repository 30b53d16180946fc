#include "MenuAndDialogSupport.h"

#include "../editor/HeaderFixture.h"
#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/UserPreset.h"
#include "qv/ui_kit/Browser.h"

#include <vector>

namespace
{
using namespace header_test;
using gui_test::answerDialog;
using gui_test::chooseMenuItem;
using gui_test::menuLines;
using gui_test::openDialog;
using gui_test::openMenu;
using gui_test::waitForDialog;
using gui_test::waitUntil;

const juce::KeyPress space (juce::KeyPress::spaceKey);

juce::String factoryName (int i) { return qv::room::kFactoryPresets[static_cast<size_t> (i)].name; }

// The header in a real window on the display.
class HeaderWindowTest : public HeaderFixture
{
protected:
    HeaderWindowTest() : window (root, { 40, 40, 1100, 48 }) {}

    void SetUp() override { ASSERT_TRUE (window.ready()) << "no focused window on the display"; }

    void TearDown() override
    {
        if (header != nullptr)
            header->cancelPresetInteraction();
        waitUntil ([] { return openMenu() == nullptr && openDialog() == nullptr; });
    }

    bool openPresetMenu()
    {
        window.click (pill ("preset"), { 100, 10 });
        return waitUntil ([] { return openMenu() != nullptr; });
    }

    bool menuGone() { return waitUntil ([] { return openMenu() == nullptr; }); }

    // Writes a user preset file from the current settings under that name.
    void savePreset (const juce::String& name, float decay)
    {
        edit ("decay_s", decay);
        ASSERT_TRUE (bridge.saveUserPreset (presets.get(), name, false, nullptr).wasOk()) << name;
    }

    void step (const char* button) { pill (button).keyPressed (space); }

    juce::String shownName()
    {
        header->refresh();
        return pill ("preset").label;
    }

    gui_test::TestWindow window;
};

TEST_F (HeaderWindowTest, TheMenuListsFactoryAndUserPresetsTicksTheHeldOneAndLoadsTheChoice)
{
    // Without user presets.
    ASSERT_TRUE (openPresetMenu());
    std::vector<juce::String> expected { "[Factory]" };
    for (int i = 0; i < 12; ++i)
        expected.push_back (factoryName (i) + (i == 0 ? " *" : ""));
    for (const char* line : { "[User]", "(No saved user presets)", "---", "Save as..." })
        expected.push_back (line);
    EXPECT_EQ (menuLines(), expected);
    ASSERT_TRUE (chooseMenuItem (factoryName (4)));
    ASSERT_TRUE (waitUntil ([&] { return bridge.presetIndex() == 4; }));
    EXPECT_EQ (shownName(), factoryName (4));

    // With user presets, a file that is not a preset and one whose name the rule refuses.
    savePreset ("Room", 2.0f);
    const auto text = (presets / "Room.qvroompreset").loadFileAsString();
    ASSERT_TRUE ((presets / "Bad:Name.qvroompreset").replaceWithText (text.replace ("name=\"Room\"", "name=\"Bad:Name\"")));
    ASSERT_TRUE ((presets / "Broken.qvroompreset").replaceWithText ("not a preset"));
    ASSERT_TRUE ((presets / "notes.txt").replaceWithText ("not listed"));
    ASSERT_TRUE (openPresetMenu());
    expected = { "[Factory]" };
    for (int i = 0; i < 12; ++i)
        expected.push_back (factoryName (i));
    for (const char* line : { "[User]", "Bad:Name", "Broken", "Room *", "---", "Save as..." })
        expected.push_back (line);
    EXPECT_EQ (menuLines(), expected);

    // A file the core refuses is reported in its words and changes nothing.
    juce::MemoryBlock before;
    const float decay = bridge.value ("decay_s");
    for (const auto& [item, file] : { std::pair { "Bad:Name", "Bad:Name.qvroompreset" }, std::pair { "Broken", "Broken.qvroompreset" } })
    {
        SCOPED_TRACE (item);
        if (openMenu() == nullptr)
            ASSERT_TRUE (openPresetMenu());
        qv::room::RoomProcessor other;
        const auto refusal = other.loadUserPresetFrom (presets / file);
        ASSERT_TRUE (refusal.failed());
        ASSERT_TRUE (chooseMenuItem (item));
        ASSERT_TRUE (waitForDialog ("VE Dezi presets"));
        EXPECT_EQ (gui_test::dialogMessage (*openDialog()), refusal.getErrorMessage());
        EXPECT_EQ (shownName(), "Room");
        EXPECT_FLOAT_EQ (bridge.value ("decay_s"), decay);
        ASSERT_TRUE (answerDialog ("OK"));
    }
    EXPECT_EQ (qv::room::preset_text::invalidName, qv::room::RoomProcessor().loadUserPresetFrom (presets / "Bad:Name.qvroompreset").getErrorMessage());

    // A user preset loads by its file.
    edit ("decay_s", 5.0f);
    ASSERT_TRUE (openPresetMenu());
    ASSERT_TRUE (chooseMenuItem ("Room"));
    ASSERT_TRUE (waitUntil ([&] { return std::abs (bridge.value ("decay_s") - 2.0f) < 1e-4f; }));
    EXPECT_EQ (shownName(), "Room");
    EXPECT_FALSE (pill ("preset").dot);
}

TEST_F (HeaderWindowTest, AUserFileNamedCustomIsNotTakenForNoPreset)
{
    savePreset ("Custom", 2.0f);
    auto ui = processor.uiState();
    ui.presetIndex = -1;
    ui.preset = nullptr;
    processor.setUiState (ui);
    ASSERT_EQ (shownName(), "Custom");

    ASSERT_TRUE (openPresetMenu());
    const auto lines = menuLines();
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Custom"), lines.end()) << "listed, but not ticked";
    ASSERT_TRUE (chooseMenuItem ("Save as..."));
    ASSERT_TRUE (waitForDialog ("Save preset"));
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "");
    ASSERT_TRUE (answerDialog ("Cancel"));

    // Stepping starts from the first position, not from the file.
    step ("Next preset");
    EXPECT_EQ (bridge.presetIndex(), 1);
}

TEST_F (HeaderWindowTest, SteppingRunsThroughFactoryThenUserPresetsAndWrapsAtBothEnds)
{
    // Without user presets: after the last factory preset comes the first.
    bridge.loadPreset (11);
    step ("Next preset");
    EXPECT_EQ (bridge.presetIndex(), 0);
    step ("Previous preset");
    EXPECT_EQ (bridge.presetIndex(), 11);

    savePreset ("Alpha", 1.5f);
    savePreset ("beta", 2.5f); // sorted ignoring case
    struct Move
    {
        const char* button;
        const char* shown; // a user preset's name, or empty for the factory index
        int index;
    };
    bridge.loadPreset (11);
    const Move moves[] = {
        { "Next preset", "Alpha", -1 },     { "Next preset", "beta", -1 },      { "Next preset", "", 0 },
        { "Previous preset", "beta", -1 }, { "Previous preset", "Alpha", -1 }, { "Previous preset", "", 11 },
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE (juce::String (m.button) + " to " + (*m.shown != 0 ? juce::String (m.shown) : juce::String (m.index)));
        step (m.button);
        EXPECT_EQ (bridge.presetIndex(), m.index);
        EXPECT_EQ (shownName(), *m.shown != 0 ? juce::String (m.shown) : factoryName (m.index));
    }

    // The held preset's file is gone: stepping starts from the first position.
    for (const auto& [button, index, name] : { std::tuple { "Next preset", 1, "" }, std::tuple { "Previous preset", -1, "beta" } })
    {
        savePreset ("Gone", 4.0f);
        ASSERT_TRUE ((presets / "Gone.qvroompreset").deleteFile());
        ASSERT_EQ (shownName(), "Gone");
        step (button);
        EXPECT_EQ (bridge.presetIndex(), index) << button;
        EXPECT_EQ (shownName(), *name != 0 ? juce::String (name) : factoryName (index)) << button;
    }
}

TEST_F (HeaderWindowTest, SavingCreatesTheFileAndReplacingNeedsAConfirmationOfTheFileAsItStands)
{
    const auto file = presets / "Room.qvroompreset";
    const auto saveAs = [&] (const juce::String& typed)
    {
        EXPECT_TRUE (openPresetMenu());
        EXPECT_TRUE (chooseMenuItem ("Save as..."));
        EXPECT_TRUE (waitForDialog ("Save preset"));
        auto* d = openDialog();
        EXPECT_EQ (gui_test::dialogMessage (*d), "Choose a name for these settings.");
        d->getTextEditor ("name")->setText (typed);
        return answerDialog ("Save");
    };

    // After a factory preset the field is empty; the name is saved trimmed.
    ASSERT_TRUE (openPresetMenu());
    ASSERT_TRUE (chooseMenuItem ("Save as..."));
    ASSERT_TRUE (waitForDialog ("Save preset"));
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "");
    ASSERT_TRUE (answerDialog ("Cancel"));
    EXPECT_FALSE (file.exists());
    edit ("decay_s", 2.0f);
    ASSERT_TRUE (saveAs ("  Room  "));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (shownName(), "Room");
    EXPECT_EQ (bridge.presetIndex(), -1);

    // Again under the same name: the field offers it, the question comes, Cancel keeps the file.
    const auto first = file.loadFileAsString();
    edit ("decay_s", 3.0f);
    ASSERT_TRUE (openPresetMenu());
    ASSERT_TRUE (chooseMenuItem ("Save as..."));
    ASSERT_TRUE (waitForDialog ("Save preset"));
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "Room");
    ASSERT_TRUE (answerDialog ("Save"));
    ASSERT_TRUE (waitForDialog ("Replace preset?"));
    EXPECT_EQ (gui_test::dialogMessage (*openDialog()), "A preset named \"Room\" already exists.");
    ASSERT_TRUE (answerDialog ("Cancel"));
    EXPECT_EQ (file.loadFileAsString(), first);

    // Replace writes.
    ASSERT_TRUE (saveAs ("Room"));
    ASSERT_TRUE (waitForDialog ("Replace preset?"));
    ASSERT_TRUE (answerDialog ("Replace"));
    const auto second = file.loadFileAsString();
    EXPECT_NE (second, first);
    EXPECT_FALSE (pill ("preset").dot);

    // The file changes while the question is open: it is not overwritten and the user is told.
    edit ("decay_s", 4.0f);
    ASSERT_TRUE (saveAs ("Room"));
    ASSERT_TRUE (waitForDialog ("Replace preset?"));
    const auto elsewhere = first; // another instance saved in between
    ASSERT_TRUE (file.replaceWithText (elsewhere));
    ASSERT_TRUE (answerDialog ("Replace"));
    ASSERT_TRUE (waitForDialog ("VE Dezi presets"));
    EXPECT_EQ (gui_test::dialogMessage (*openDialog()),
               "This preset changed while the confirmation was open. Save again to review the latest file.");
    EXPECT_EQ (file.loadFileAsString(), elsewhere);
    ASSERT_TRUE (answerDialog ("OK"));
    EXPECT_TRUE (pill ("preset").dot) << "the settings still differ from the file";
}

TEST_F (HeaderWindowTest, AMenuOrDialogWhoseOriginIsGoneLoadsAndWritesNothing)
{
    const int before = bridge.presetIndex();

    // Hidden with the menu open: closed at once, its result ignored.
    ASSERT_TRUE (openPresetMenu());
    header->setVisible (false);
    ASSERT_TRUE (menuGone());
    pumpMessages (50);
    EXPECT_EQ (bridge.presetIndex(), before);
    header->setVisible (true);

    // A choice that arrives after the gate closed, before the watch saw it.
    bool open = true;
    header->canInteract = [&] { return open; };
    ASSERT_TRUE (openPresetMenu());
    open = false;
    ASSERT_TRUE (chooseMenuItem (factoryName (6)));
    ASSERT_TRUE (menuGone());
    pumpMessages (50);
    EXPECT_EQ (bridge.presetIndex(), before);

    // The gate closing while the menu is open cancels it within a tick; while closed, nothing opens.
    open = true;
    ASSERT_TRUE (openPresetMenu());
    open = false;
    ASSERT_TRUE (waitUntil ([] { return openMenu() == nullptr; })); // at the next tick (33 ms)
    window.click (pill ("preset"), { 100, 10 });
    step ("Next preset");
    pumpMessages (50);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_EQ (bridge.presetIndex(), before);
    header->canInteract = nullptr;

    // Disabled with the save dialog open: closed within a tick, nothing saved.
    ASSERT_TRUE (openPresetMenu());
    ASSERT_TRUE (chooseMenuItem ("Save as..."));
    ASSERT_TRUE (waitForDialog ("Save preset"));
    openDialog()->getTextEditor ("name")->setText ("Never");
    header->setEnabled (false);
    ASSERT_TRUE (waitUntil ([] { return openDialog() == nullptr; }));
    EXPECT_FALSE ((presets / "Never.qvroompreset").exists());
    header->setEnabled (true);

    // Moved to another window with the menu open.
    ASSERT_TRUE (openPresetMenu());
    root.removeFromDesktop();
    root.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    ASSERT_TRUE (menuGone());
    ASSERT_TRUE (window.ready());

    // Closed (destroyed) with the dialog open, then with the menu open.
    ASSERT_TRUE (openPresetMenu());
    ASSERT_TRUE (chooseMenuItem ("Save as..."));
    ASSERT_TRUE (waitForDialog ("Save preset"));
    header.reset();
    ASSERT_TRUE (waitUntil ([] { return openDialog() == nullptr; }));
    makeHeader();
    ASSERT_TRUE (openPresetMenu());
    auto* menu = openMenu();
    header.reset();
    ASSERT_TRUE (waitUntil ([&] { return openMenu() != menu; }));
    pumpMessages (50);
    EXPECT_EQ (bridge.presetIndex(), before);
    EXPECT_TRUE (qv::room::userPresetFiles (presets.get()).isEmpty());
}

TEST_F (HeaderWindowTest, TabVisitsTheControlsInTheirOrder)
{
    pill ("Undo").grabKeyboardFocus();
    std::vector<juce::String> visited;
    for (int i = 0; i < 10; ++i)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        visited.push_back (focused->getTitle().isNotEmpty() ? focused->getTitle() : focused->getName());
        window.key (juce::KeyPress (juce::KeyPress::tabKey));
    }
    const std::vector<juce::String> expected { "Undo", "Redo", "Previous preset", "Preset: " + factoryName (0),
                                               "Next preset", "A / B", "Copy", "Bypass", "Settings", "Tooltips" };
    EXPECT_EQ (visited, expected);
}

TEST_F (HeaderWindowTest, TheLockupMenuOpensDownloadsThroughTheBrowserSeamAndAReclickClosesIt)
{
    std::vector<juce::String> opened;
    const auto previous = qv::ui::setBrowserLauncher ([&] (const juce::URL& u)
    {
        opened.push_back (u.toString (false));
        return true;
    });
    uint32_t now = 100000;
    lockup().clock = [&] { return now; };

    window.click (lockup(), { 20, 12 });
    ASSERT_TRUE (waitUntil ([] { return openMenu() != nullptr; }));
    EXPECT_TRUE (lockup().menuOpen);
    EXPECT_EQ (menuLines(), (std::vector<juce::String> { "[QUORVANE ROOM   v1.0.0]", "---", "Downloads" }));

    // A click on the lockup while its menu is open closes it and does not reopen it.
    now += 1000;
    window.click (lockup(), { 20, 12 });
    ASSERT_TRUE (menuGone());
    pumpMessages (50);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_FALSE (lockup().menuOpen);

    // Later, a click opens it again; Downloads goes to the seam once, with the site.
    now += 300;
    window.click (lockup(), { 20, 12 });
    ASSERT_TRUE (waitUntil ([] { return openMenu() != nullptr; }));
    ASSERT_TRUE (chooseMenuItem ("Downloads"));
    ASSERT_TRUE (waitUntil ([&] { return ! opened.empty(); }));
    pumpMessages (50);
    EXPECT_EQ (opened, std::vector<juce::String> { JucePlugin_ManufacturerWebsite });

    // Chosen after the header is gone: the browser still opens; nothing freed is touched.
    now += 1000;
    window.click (lockup(), { 20, 12 });
    ASSERT_TRUE (waitUntil ([] { return openMenu() != nullptr; }));
    header.reset();
    ASSERT_TRUE (chooseMenuItem ("Downloads"));
    ASSERT_TRUE (waitUntil ([&] { return opened.size() == 2; }));
    ASSERT_TRUE (menuGone());
    qv::ui::setBrowserLauncher (previous);
}

TEST_F (HeaderWindowTest, AnArmedCopyLapsesOnTheStripsTimerAfterThreeSeconds)
{
    auto& ab = strip();
    uint32_t now = 50000;
    ab.clock = [&] { return now; };
    ab.copy.onClick();
    ASSERT_TRUE (ab.armed);
    now += 3000;
    pumpMessages (250); // two ticks or more: still armed while on screen and within the window
    EXPECT_TRUE (ab.armed);
    now += 1;
    ASSERT_TRUE (waitUntil ([&] { return ! ab.armed; })); // at the next tick (100 ms)
    EXPECT_EQ (ab.copy.getButtonText(), "Copy");

    // Not on screen any more (the window is gone): the next tick disarms.
    ab.copy.onClick();
    ASSERT_TRUE (ab.armed);
    root.removeFromDesktop();
    ASSERT_TRUE (waitUntil ([&] { return ! ab.armed; }));
    root.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
}
} // namespace
