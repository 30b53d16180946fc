/*
 * Tests writeUserPreset, which saves a UserPreset into a folder under a lock file and returns a
 * juce::Result with a preset_text sentence on failure. It publishes a new preset, or replaces an
 * existing one when replace is true and the bytes last shown to the user are passed. The
 * PresetWriter fixture gives each test a temporary folder and presets whose values are seeded from
 * the name's hash, so one name gives the same values in any process. contents snapshots the folder
 * without the lock file, so a refused save can be checked to leave it as it was. POSIX calls
 * (stat, flock, fork, setrlimit) check whole-file publication, locking, races and short writes,
 * then the listing order and the default folder.
 */
#include "SmallCatalogue.h"
#include "TempFolder.h"
#include "qv/plugin/PresetFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace qv::room;

// The file's raw bytes, used as what the user was shown when a replacement is confirmed.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

// Everything in the folder but the lock file: names with their kind and contents.
std::map<juce::String, juce::String> contents (const juce::File& folder)
{
    // Links are recorded by target and not followed, and folders by kind, so a link or folder put
    // in a preset's place shows up as a change.
    std::map<juce::String, juce::String> out;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
    {
        if (f.getFileName() == kPresetLockFileName)
            continue;
        if (f.isSymbolicLink())
            out[f.getFileName()] = "link to " + f.getLinkedTarget().getFullPathName();
        else if (f.isDirectory())
            out[f.getFileName()] = "folder";
        else
            out[f.getFileName()] = f.loadFileAsString();
    }
    return out;
}

class PresetWriter : public testing::Test
{
protected:
    UserPreset preset (const juce::String& name)
    {
        // Seeding from the name's hash makes the values depend on the name alone, so every call
        // for one name builds the same preset.
        std::mt19937 rng (static_cast<unsigned> (name.hashCode()));
        return smallCataloguePreset (name, rng);
    }
    juce::File fileFor (const juce::String& name) const { return folder / (name + kPresetExtension); }

    TempFolder folder;
};

TEST_F (PresetWriter, NewPresetIsPublishedWhole)
{
    const auto p = preset ("Vocal Take 2");
    // false and nullptr: a new name, with no replacement confirmed and no bytes shown.
    ASSERT_TRUE (writeUserPreset (folder.get(), p, false, nullptr).wasOk());

    UserPreset back;
    ASSERT_TRUE (readUserPreset (fileFor ("Vocal Take 2"), smallCatalogue(), back).wasOk());
    EXPECT_EQ (back.name, p.name);
    EXPECT_EQ (back.values, p.values);
    EXPECT_TRUE (bytesOf (fileFor ("Vocal Take 2")).toString().startsWith ("<?xml"));

    // Only the preset and the lock file remain: no temporary names, no second link.
    EXPECT_EQ (contents (folder.get()).size(), 1u);
    // A link count of 1 means no second hard link to the preset is left behind.
    struct stat st {};
    ASSERT_EQ (::stat (fileFor ("Vocal Take 2").getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_nlink, 1u);
    // lstat, not stat, so a symbolic link at the lock path would fail S_ISREG; the lock must be a
    // regular file with owner-only read and write.
    ASSERT_EQ (::lstat ((folder / kPresetLockFileName).getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISREG (st.st_mode));
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (PresetWriter, CreatesMissingFolders)
{
    const auto nested = (folder / "a").getChildFile ("b");
    ASSERT_TRUE (writeUserPreset (nested, preset ("x"), false, nullptr).wasOk());
    EXPECT_TRUE (nested.getChildFile ("x.qvroompreset").existsAsFile());
}

TEST_F (PresetWriter, ConfirmedReplacementSwapsTheFileWhole)
{
    ASSERT_TRUE (writeUserPreset (folder.get(), preset ("Room"), false, nullptr).wasOk());
    // The bytes just written stand for what the user saw; the writer compares them with the file
    // before replacing it.
    const auto shown = bytesOf (fileFor ("Room"));
    struct stat before {};
    ::stat (fileFor ("Room").getFullPathName().toRawUTF8(), &before);

    auto next = preset ("Room");
    next.values["mix_pct"] = 77.0f;
    // true together with &shown confirms the replacement; the failure table shows each of the two
    // alone being refused.
    ASSERT_TRUE (writeUserPreset (folder.get(), next, true, &shown).wasOk());

    UserPreset back;
    ASSERT_TRUE (readUserPreset (fileFor ("Room"), smallCatalogue(), back).wasOk());
    EXPECT_EQ (back.values.at ("mix_pct"), 77.0f);
    struct stat after {};
    ::stat (fileFor ("Room").getFullPathName().toRawUTF8(), &after);
    EXPECT_NE (before.st_ino, after.st_ino); // renamed over, never rewritten in place
    // Still one entry: no copy of the old file is kept beside the new one.
    EXPECT_EQ (contents (folder.get()).size(), 1u);
}

// Every refusal names its reason and leaves the folder as it was (the lock file aside).
TEST_F (PresetWriter, FailuresLeaveTheFolderUnchanged)
{
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        juce::String name;
        bool replace;
        bool passBytes; // pass the bytes of the existing "Room" as shown to the user
        const char* sentence;
    };
    // In the table, "original" never equals "shown", so every row that passes bytes over an
    // existing Room is refused as changed. "deleted since shown" passes bytes for a file that does
    // not exist. A dangling link named Room counts as an existing name, and a file differing only
    // in case gives otherCase even with replace true.
    const auto room = fileFor ("Room");
    const auto writeRoom = [&] { room.replaceWithText ("original"); };
    const Case cases[] = {
        { "bad name", writeRoom, "a/b", true, false, preset_text::badSaveName },
        { "exists, not confirmed", writeRoom, "Room", false, false, preset_text::exists },
        { "exists, bytes without yes", writeRoom, "Room", false, true, preset_text::exists },
        { "yes without bytes", writeRoom, "Room", true, false, preset_text::notConfirmed },
        { "new name, bytes without yes", [] {}, "Fresh", false, true, preset_text::notConfirmed },
        { "changed since shown", writeRoom, "Room", true, true, preset_text::changed },
        { "deleted since shown", [] {}, "Room", true, true, preset_text::changed },
        { "different capitalisation", [&] { fileFor ("room").replaceWithText ("x"); }, "Room", true, false,
          preset_text::otherCase },
        { "target is a folder", [&] { room.createDirectory(); }, "Room", true, false, preset_text::notRegularTarget },
        { "target is a link", [&] { (folder / "elsewhere").replaceWithText ("x"); (folder / "elsewhere").createSymbolicLink (room, true); },
          "Room", true, false, preset_text::notRegularTarget },
        { "dangling link", [&] { (folder / "gone").createSymbolicLink (room, true); }, "Room", false, false, preset_text::exists },
    };
    for (const auto& c : cases)
    {
        // Each row starts from an empty folder, so the lock file and anything the previous row set
        // up are gone.
        folder.get().deleteRecursively();
        folder.get().createDirectory();
        c.setUp();
        // Snapshot taken after setUp, so only the writer's own changes can make the comparison
        // fail.
        const auto before = contents (folder.get());
        const juce::MemoryBlock shown ("shown", 5); // differs from "original"
        const juce::MemoryBlock* bytes = c.passBytes ? &shown : nullptr;

        const auto r = writeUserPreset (folder.get(), preset (c.name), c.replace, bytes);
        EXPECT_EQ (r.getErrorMessage(), c.sentence) << c.what;
        EXPECT_EQ (contents (folder.get()), before) << c.what;
    }
}

// A write that stops short (a full disk; here a file size limit) must not publish the
// truncated file, neither as a new preset nor over an existing one.
TEST_F (PresetWriter, ShortWriteFailsAndPublishesNothing)
{
    ASSERT_TRUE (writeUserPreset (folder.get(), preset ("Room"), false, nullptr).wasOk());
    const auto shown = bytesOf (fileFor ("Room"));
    const auto before = contents (folder.get());

    // The size limit is set in a child process so it never applies to the test runner; the child
    // reports both outcomes through its exit code.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        std::signal (SIGXFSZ, SIG_IGN); // over the limit, write() fails instead of killing
        // A 100-byte limit is smaller than a whole preset file, so each write stops short.
        const rlimit limit { 100, 100 };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        // Both a new name and a confirmed replacement must fail with writeFailed; any other
        // sentence, or success, makes the child exit 1.
        const bool fresh = writeUserPreset (folder.get(), preset ("Fresh"), false, nullptr).getErrorMessage()
                           == preset_text::writeFailed;
        const bool replaced = writeUserPreset (folder.get(), preset ("Room"), true, &shown).getErrorMessage()
                              == preset_text::writeFailed;
        ::_exit (fresh && replaced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    // The folder must match the snapshot from before the fork: no temporary file left and Room
    // unchanged.
    EXPECT_EQ (contents (folder.get()), before);
}

TEST_F (PresetWriter, LockFileThatIsNotAFileMakesEverySaveBusy)
{
    // Variant 0 puts a directory at the lock path and variant 1 a dangling link to "real-lock".
    // Both must give busy, and the unchanged listing shows that nothing was created through the
    // link.
    for (int variant = 0; variant < 2; ++variant)
    {
        const auto lock = folder / kPresetLockFileName;
        lock.deleteRecursively();
        if (variant == 0)
            lock.createDirectory();
        else
            (folder / "real-lock").createSymbolicLink (lock, true);
        const auto before = contents (folder.get());
        EXPECT_EQ (writeUserPreset (folder.get(), preset ("x"), false, nullptr).getErrorMessage(), preset_text::busy);
        EXPECT_EQ (contents (folder.get()), before);
    }
}

// flock belongs to the open file description: another instance in this process that holds
// the lock through its own open() keeps this writer out.
TEST_F (PresetWriter, LockHeldByAnotherOpenFileDescriptionInThisProcess)
{
    const auto lockPath = (folder / kPresetLockFileName).getFullPathName();
    // Opened by this test with its own open(); LOCK_NB makes the flock fail at once instead of
    // waiting if the lock were already held.
    const int fd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ (writeUserPreset (folder.get(), preset ("x"), false, nullptr).getErrorMessage(), preset_text::busy);
    EXPECT_FALSE (fileFor ("x").exists());
    ::close (fd);
    // Closing the descriptor releases the flock, so the same save now succeeds.
    EXPECT_TRUE (writeUserPreset (folder.get(), preset ("x"), false, nullptr).wasOk());
}

// Two processes save the same new name at the same moment, many times over: exactly one
// wins each round; the other is told the name exists or the folder is busy.
TEST_F (PresetWriter, TwoProcessesRacingForOneNewName)
{
    for (int round = 0; round < 40; ++round)
    {
        const juce::String name ("Race " + juce::String (round));
        // The pipe is a starting gate: each child blocks in read until the parent has closed both
        // ends, then read returns end of file in both at once.
        int go[2];
        ASSERT_EQ (::pipe (go), 0);
        pid_t children[2];
        for (int k = 0; k < 2; ++k)
        {
            children[k] = ::fork();
            ASSERT_GE (children[k], 0);
            if (children[k] == 0)
            {
                // Each child closes its copy of the write end first; an open copy held by any
                // process would keep read from ever seeing end of file.
                char c;
                ::close (go[1]);
                (void) ::read (go[0], &c, 1); // released together when the pipe closes
                auto p = preset (name);
                // Each child marks its preset with its own index, so the file left afterwards
                // shows which child won.
                p.values["mix_pct"] = static_cast<float> (k);
                const auto r = writeUserPreset (folder.get(), p, false, nullptr);
                // 9 stands for any outcome other than success, exists or busy, which the check
                // below rejects.
                int code = 9;
                if (r.wasOk())
                    code = 0;
                else if (r.getErrorMessage() == preset_text::exists)
                    code = 1;
                else if (r.getErrorMessage() == preset_text::busy)
                    code = 2;
                ::_exit (code);
            }
        }
        ::close (go[0]);
        ::close (go[1]);
        int codes[2];
        for (int k = 0; k < 2; ++k)
        {
            int status = 0;
            ASSERT_EQ (::waitpid (children[k], &status, 0), children[k]);
            ASSERT_TRUE (WIFEXITED (status));
            codes[k] = WEXITSTATUS (status);
        }
        // Exactly one child succeeded; the other must have got exists or busy.
        EXPECT_EQ ((codes[0] == 0) + (codes[1] == 0), 1) << codes[0] << " " << codes[1];
        EXPECT_TRUE (codes[0] <= 2 && codes[1] <= 2) << codes[0] << " " << codes[1];
        UserPreset back;
        ASSERT_TRUE (readUserPreset (fileFor (name), smallCatalogue(), back).wasOk());
        // The saved mix_pct is the winner's index, so the loser wrote nothing over the winner's
        // file.
        EXPECT_EQ (back.values.at ("mix_pct"), codes[0] == 0 ? 0.0f : 1.0f);
    }
    // 40 listed presets after 40 rounds means one file per name, with no leftover file carrying
    // the preset extension.
    EXPECT_EQ (userPresetFiles (folder.get()).size(), 40); // no stray temporary presets
}

TEST_F (PresetWriter, ListingIsSortedIgnoringCaseAndShowsOnlyPresetFiles)
{
    for (const char* n : { "gamma", "alpha", "Beta" })
        ASSERT_TRUE (writeUserPreset (folder.get(), preset (n), false, nullptr).wasOk());
    (folder / "folder.qvroompreset").createDirectory();
    (folder / "notes.txt").replaceWithText ("x");
    (folder / ".qvroom-save-1234.tmp").replaceWithText ("x"); // what a crash mid-save leaves

    juce::StringArray names;
    for (const auto& f : userPresetFiles (folder.get()))
        names.add (f.getFileName());
    // Sorted ignoring case, so Beta falls between alpha and gamma; the directory, the text file
    // and the temporary file are all left out.
    EXPECT_EQ (names, juce::StringArray ({ "alpha.qvroompreset", "Beta.qvroompreset", "gamma.qvroompreset" }));
    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE (userPresetFiles (folder / "missing").isEmpty());
}

TEST (PresetFolder, IsTheMakersFolderInTheUsersApplicationData)
{
    const auto dir = userPresetDirectory();
    // The preset folder sits exactly three levels below the platform's user application-data
    // directory.
    EXPECT_EQ (dir.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_TRUE (dir.getFullPathName().endsWith ("/Quorvane/Room/Presets"));
}
} // namespace
