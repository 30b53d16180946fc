/*
 * Tests the room preferences store against a file in a temporary folder: defaults when nothing is
 * stored, exact-match reading of stored names, immediate writes in the PROPERTIES/VALUE XML
 * layout, no write for an unchanged value, and tolerance of malformed files. The Region guard pins
 * the region override, so the region-dependent default units can be checked for both regions. The
 * quick tour offer is claimed through a marker file beside the preferences and an inter-process
 * lock. The multi-process tests start this same executable with a claim flag and read the result
 * from its exit code.
 */
#include "qv/editor/RoomPrefs.h"

#include "../plugin_core/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using qv::room::locale::Units;
using qv::room::ui::RoomPrefs;
using qv::ui::ThemeId;

// Forces the user's region for one scope.
struct Region
{
    // exchange installs the forced region and returns the previous value in one step, so the
    // destructor can put back exactly what was there; 1 forces the US region and 0 any other.
    explicit Region (bool us) : saved (qv::room::locale::detail::regionOverride().exchange (us ? 1 : 0)) {}
    // Restoring in the destructor keeps a forced region from leaking into later tests, even when a
    // failed assertion leaves the scope early.
    ~Region() { qv::room::locale::detail::regionOverride().store (saved); }
    int saved;
};

class PrefsFixture : public testing::Test
{
protected:
    // The lock name comes from a fresh RoomPrefs on the same file. Deleting any file of that name
    // under /var/tmp after each test keeps one test's lock leftovers out of the next.
    ~PrefsFixture() override { juce::File ("/var/tmp").getChildFile (RoomPrefs (file).quickTourLockName()).deleteFile(); }

    // A preferences file written by hand, as another version or a user might leave it.
    void writeValues (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        // The tag and attribute names match what storedValue reads back, so a hand-written file
        // has the same shape as one the store writes.
        juce::XmlElement root ("PROPERTIES");
        for (const auto& [name, val] : values)
        {
            auto* v = root.createNewChildElement ("VALUE");
            v->setAttribute ("name", name);
            v->setAttribute ("val", val);
        }
        // The Quorvane folder does not exist in a fresh temp folder. ASSERT inside a void helper
        // only returns from the helper, not from the calling test.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (file));
    }

    juce::String storedValue (const juce::String& name) const
    {
        // A parse failure or a wrong root gives "<no file>" and a missing key gives "<absent>", so
        // tests can tell the two apart; with duplicate names the first VALUE wins.
        const auto xml = juce::XmlDocument::parse (file);
        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
            return "<no file>";
        for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            if (v->getStringAttribute ("name") == name)
                return v->getStringAttribute ("val");
        return "<absent>";
    }

    TempFolder folder;
    // The preferences sit one directory below the temp folder, so the first write must create that
    // directory; the quick tour marker is a sibling in it.
    juce::File file = (folder / "Quorvane").getChildFile ("room.xml");
};

TEST_F (PrefsFixture, ANewUserGetsTheDefaultsAndNoFile)
{
    // Both regions are tried because only the default units depend on the region; every other
    // default must be the same in each.
    for (bool us : { false, true })
    {
        const Region region (us);
        const RoomPrefs prefs (file);
        EXPECT_EQ (prefs.themeId(), ThemeId::violet);
        EXPECT_FALSE (prefs.muted());
        EXPECT_FALSE (prefs.reducedMotion());
        EXPECT_FALSE (prefs.showReflections());
        EXPECT_FALSE (prefs.hintSeen());
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_EQ (prefs.units(), us ? Units::imperial : Units::metric);
        EXPECT_FALSE (prefs.unitsChosen());
        EXPECT_EQ (prefs.editorWidth(), 0);
    }
    // The file is still missing after both loops, so constructing and destroying the store never
    // creates it.
    EXPECT_FALSE (file.exists()); // reading and closing write nothing
}

TEST_F (PrefsFixture, StoredNamesCountOnlyWhenTheyMatchExactly)
{
    struct Case
    {
        const char* theme;
        ThemeId expected;
    };
    // Theme names must match exactly: a capitalised name, all capitals, a trailing space or an
    // empty string all fall back to violet.
    const Case themes[] = { { "amber", ThemeId::amber }, { "Amber", ThemeId::violet }, { "AQUA", ThemeId::violet },
                            { "neutral ", ThemeId::violet }, { "verdant", ThemeId::verdant }, { "", ThemeId::violet } };
    for (const auto& c : themes)
    {
        SCOPED_TRACE (c.theme);
        writeValues ({ { "theme", c.theme } });
        EXPECT_EQ (RoomPrefs (file).themeId(), c.expected);
    }

    // With the region pinned outside the US, a rejected units spelling must read as metric and
    // count as not chosen.
    const Region outsideUs (false);
    for (const char* units : { "Imperial", "IMPERIAL", "feet", "Metric" })
    {
        SCOPED_TRACE (units);
        writeValues ({ { "units", units } });
        const RoomPrefs prefs (file);
        EXPECT_EQ (prefs.units(), Units::metric);
        EXPECT_FALSE (prefs.unitsChosen());
    }
    // A non-numeric editor_width reads as 0, the same as no stored width, while the valid units in
    // the same file are still taken and marked as chosen.
    writeValues ({ { "units", "imperial" }, { "editor_width", "wide" } });
    const RoomPrefs chosen (file);
    EXPECT_EQ (chosen.units(), Units::imperial);
    EXPECT_TRUE (chosen.unitsChosen());
    EXPECT_EQ (chosen.editorWidth(), 0);
}

TEST_F (PrefsFixture, EverySetterWritesAtOnceInThePropertiesFormat)
{
    {
        RoomPrefs prefs (file);
        prefs.setThemeId (ThemeId::amber);
        EXPECT_EQ (storedValue ("theme"), "amber"); // written before anything closes
        prefs.setThemeId (static_cast<ThemeId> (9)); // no theme: the user's choice stays
        EXPECT_EQ (storedValue ("theme"), "amber");
        prefs.setMuted (true);
        prefs.setReducedMotion (true);
        prefs.setShowReflections (true);
        prefs.setHintSeen (true);
        prefs.setTooltipsEnabled (false);
        prefs.setEditorWidth (1234);
        prefs.setUnits (Units::imperial);
        EXPECT_EQ (storedValue ("units"), "imperial");
        // setUnits also updates the process-wide units flag, 1 for imperial and 0 for metric,
        // which the value texts read.
        EXPECT_EQ (qv::room::locale::detail::unitsFlag().load(), 1);
        prefs.setUnits (Units::metric);
        EXPECT_EQ (storedValue ("units"), "metric");
        EXPECT_EQ (qv::room::locale::detail::unitsFlag().load(), 0);
    }
    // A second instance on the same file reads back every value with no explicit save, so each
    // setter has already written.
    const RoomPrefs again (file);
    EXPECT_EQ (again.themeId(), ThemeId::amber);
    EXPECT_TRUE (again.muted());
    EXPECT_TRUE (again.reducedMotion());
    EXPECT_TRUE (again.showReflections());
    EXPECT_TRUE (again.hintSeen());
    EXPECT_FALSE (again.tooltipsEnabled());
    EXPECT_EQ (again.editorWidth(), 1234);
    EXPECT_EQ (again.units(), Units::metric);
    EXPECT_TRUE (again.unitsChosen());
    // The units the value texts read follow the choice, as the region does not matter now.
    EXPECT_EQ (qv::room::locale::savedUnits (file), Units::metric);
}

TEST_F (PrefsFixture, SettingTheValueAlreadyHeldDoesNotWrite)
{
    RoomPrefs prefs (file);
    prefs.setMuted (true);
    prefs.setEditorWidth (900);
    prefs.setThemeId (ThemeId::aqua);
    // Once the file is deleted, any write would recreate it. Its absence after repeating the same
    // three values and calling save() shows that none of them wrote.
    ASSERT_TRUE (file.deleteFile());

    prefs.setMuted (true);
    prefs.setEditorWidth (900);
    prefs.setThemeId (ThemeId::aqua);
    prefs.save();
    EXPECT_FALSE (file.exists());

    // A different width does write and recreates the file.
    prefs.setEditorWidth (901);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (PrefsFixture, AnUnreadableFileGivesDefaultsAndIsReplacedOnlyByAChange)
{
    ASSERT_TRUE (file.create());
    // Without the closing "/>" and the end tag the XML cannot be parsed.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"theme\" val=\"amber\""));
    {
        const RoomPrefs prefs (file);
        EXPECT_EQ (prefs.themeId(), ThemeId::violet);
    }
    // Reading the broken file leaves it byte for byte. Only a setter replaces it, and the result
    // is a well-formed file that storedValue can parse.
    EXPECT_TRUE (file.loadFileAsString().endsWith ("\"amber\"")); // left as it was
    RoomPrefs prefs (file);
    prefs.setHintSeen (true);
    EXPECT_EQ (storedValue ("hint_seen"), "1");
}

TEST_F (PrefsFixture, TheQuickTourIsClaimedOnceBesideThePreferences)
{
    RoomPrefs prefs (file);
    const auto marker = prefs.quickTourMarker();
    EXPECT_EQ (marker, file.getSiblingFile ("room-quick-tour.xml"));
    EXPECT_TRUE (prefs.quickTourLockName().startsWith ("QuorvaneRoomQuickTour-"));

    // The first claim succeeds and records the offer in the marker. Later claims, from the same
    // instance or a new one, are refused.
    EXPECT_TRUE (prefs.claimQuickTourOffer());
    EXPECT_FALSE (prefs.claimQuickTourOffer());
    EXPECT_FALSE (RoomPrefs (file).claimQuickTourOffer());
    const auto xml = juce::XmlDocument::parse (marker);
    ASSERT_NE (xml, nullptr);
    // The marker uses the same PROPERTIES layout as the preferences and records offered version 1.
    EXPECT_EQ (xml->getChildByAttribute ("name", "quick_tour_offered_version")->getStringAttribute ("val"), "1");
    EXPECT_FALSE (file.exists()); // the claim never touches the preferences themselves
}

TEST_F (PrefsFixture, AnUnusableMarkerRefusesEveryClaim)
{
    const auto marker = RoomPrefs (file).quickTourMarker();
    ASSERT_TRUE (marker.getParentDirectory().createDirectory());

    struct Case
    {
        const char* name;
        std::function<void()> make;
        bool claims;
    };
    // Of these marker states only a recorded version of 0 lets the claim through. A directory,
    // non-XML text or version 3 each refuse it.
    const Case cases[] = {
        { "a directory", [&] { marker.createDirectory(); }, false },
        { "not a properties file", [&] { marker.replaceWithText ("tour offered"); }, false },
        { "offered before", [&] { marker.replaceWithText (R"(<PROPERTIES><VALUE name="quick_tour_offered_version" val="3"/></PROPERTIES>)"); }, false },
        { "not offered yet", [&] { marker.replaceWithText (R"(<PROPERTIES><VALUE name="quick_tour_offered_version" val="0"/></PROPERTIES>)"); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        marker.deleteRecursively();
        c.make();
        // The contents are taken before the claim so a refused claim can be shown to leave the
        // marker untouched; a directory has no text to compare.
        const auto before = marker.isDirectory() ? juce::String() : marker.loadFileAsString();
        EXPECT_EQ (RoomPrefs (file).claimQuickTourOffer(), c.claims);
        if (! c.claims && ! marker.isDirectory())
            EXPECT_EQ (marker.loadFileAsString(), before);
    }

    // Write protection binds only users without the power to override it.
    if (geteuid() != 0)
    {
        // This runs only for a non-root user, since root can write a read-only file. A marker that
        // cannot be written refuses the claim even though it records no offer.
        marker.deleteRecursively();
        ASSERT_TRUE (marker.replaceWithText ("<PROPERTIES/>"));
        ASSERT_TRUE (marker.setReadOnly (true));
        EXPECT_FALSE (RoomPrefs (file).claimQuickTourOffer());
    }
}

// Two editors in two hosts: separate processes, since the lock is an fcntl lock, which
// never excludes inside one process.
class QuickTourProcesses : public PrefsFixture
{
protected:
    std::unique_ptr<juce::ChildProcess> startClaim()
    {
        auto child = std::make_unique<juce::ChildProcess>();
        // The child is this test executable: the claim flag and the preferences path make it run
        // one claim and report it by exit code. Stream flags of 0 capture none of its output.
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        EXPECT_TRUE (child->start (juce::StringArray { self.getFullPathName(), "--claim-quick-tour", file.getFullPathName() }, 0));
        return child;
    }

    // 0: claimed, 1: refused.
    static int exitCodeOf (juce::ChildProcess& child)
    {
        // The 20-second wait stops a hung child from stalling the suite; a timeout fails this
        // check.
        EXPECT_TRUE (child.waitForProcessToFinish (20000));
        return static_cast<int> (child.getExitCode());
    }
};

TEST_F (QuickTourProcesses, AClaimInProgressElsewhereMakesTheOtherFailWithoutWaiting)
{
    RoomPrefs prefs (file);
    {
        // enter(0) takes the lock without waiting. While it is held, the child must refuse at once
        // and write no marker.
        juce::InterProcessLock held (prefs.quickTourLockName());
        ASSERT_TRUE (held.enter (0));
        auto child = startClaim();
        EXPECT_EQ (exitCodeOf (*child), 1);
        EXPECT_FALSE (prefs.quickTourMarker().exists());
    }
    // After the lock is released the first child claims. The later child and this process are then
    // refused because the marker records the offer.
    auto first = startClaim();
    EXPECT_EQ (exitCodeOf (*first), 0);
    auto later = startClaim();
    EXPECT_EQ (exitCodeOf (*later), 1);
    EXPECT_FALSE (prefs.claimQuickTourOffer());
}

TEST_F (QuickTourProcesses, OfSeveralProcessesClaimingAtOnceExactlyOneWins)
{
    for (int round = 0; round < 3; ++round)
    {
        // Deleting the marker makes each round start unclaimed, so four children race for a fresh
        // claim. Any exit code other than 0 or 1 counts as a failure.
        RoomPrefs (file).quickTourMarker().deleteFile();
        std::vector<std::unique_ptr<juce::ChildProcess>> children;
        for (int i = 0; i < 4; ++i)
            children.push_back (startClaim());
        int winners = 0;
        for (auto& child : children)
        {
            const int code = exitCodeOf (*child);
            EXPECT_TRUE (code == 0 || code == 1) << code;
            winners += code == 0 ? 1 : 0;
        }
        EXPECT_EQ (winners, 1) << "round " << round;
    }
}
} // namespace
