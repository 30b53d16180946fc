#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/QuietLog.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::room
{
namespace
{
    using juce::Result;

    // The folder's writer lock: an exclusive flock on the lock file, taken without waiting.
    // flock belongs to the open file description, so two instances in one process exclude
    // each other as well as two processes do.
    class BankLock
    {
    public:
        explicit BankLock (const juce::File& folder)
        {
            const auto path = folder.getChildFile (kPresetLockFileName).getFullPathName();
            fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            struct stat st {};
            held = ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        }
        ~BankLock()
        {
            if (fd >= 0)
                ::close (fd); // also releases the lock
        }
        BankLock (const BankLock&) = delete;
        BankLock& operator= (const BankLock&) = delete;

        bool isHeld() const { return held; }

    private:
        int fd = -1;
        bool held = false;
    };

    // A hidden name that never matches "*.qvroompreset", so neither a listing during the
    // save nor one after a crash shows a stray preset. Removed when this goes away.
    class TemporaryName
    {
    public:
        explicit TemporaryName (const juce::File& folder)
        {
            auto& random = juce::Random::getSystemRandom();
            for (int attempt = 0; attempt < 16 && ! created; ++attempt)
            {
                file = folder.getChildFile (".qvroom-save-" + juce::String::toHexString (random.nextInt64()) + ".tmp");
                // Created exclusively: the stream then writes into an empty file of our own.
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                created = fd >= 0;
                if (created)
                    ::close (fd);
                else if (errno != EEXIST)
                    break;
            }
        }
        ~TemporaryName()
        {
            if (created)
                ::unlink (file.getFullPathName().toRawUTF8());
        }
        TemporaryName (const TemporaryName&) = delete;
        TemporaryName& operator= (const TemporaryName&) = delete;

        bool exists() const { return created; }
        const juce::File& get() const { return file; }

    private:
        juce::File file;
        bool created = false;
    };

    enum class Kind
    {
        missing,
        regular,
        other // a symbolic link, folder or anything else
    };

    Kind kindOf (const juce::File& f)
    {
        struct stat st {};
        if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0)
            return errno == ENOENT ? Kind::missing : Kind::other;
        return S_ISREG (st.st_mode) ? Kind::regular : Kind::other;
    }

    // Makes the new or renamed name durable; the file's own bytes were synced before.
    // Best effort: the save itself has already succeeded.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    bool stillAsConfirmed (const juce::File& target, const juce::MemoryBlock* confirmedBytes)
    {
        if (confirmedBytes == nullptr)
            return true;
        juce::MemoryBlock now;
        return readUserPresetBytes (target, now).wasOk() && now == *confirmedBytes;
    }

    bool writeXml (const juce::File& file, const UserPreset& preset)
    {
        const auto xml = encodeUserPreset (preset).createXml();
        if (xml == nullptr)
            return false;
        juce::MemoryOutputStream text;
        xml->writeTo (text, {});
        if (text.getDataSize() > static_cast<size_t> (kMaxPresetFileBytes))
            return false;
        {
            juce::FileOutputStream out (file);
            if (out.failedToOpen() || ! out.write (text.getData(), text.getDataSize()))
                return false;
            out.flush(); // also syncs to the disk
            if (out.getStatus().failed())
                return false;
        }
        // The stream does not report a short write (a full disk, a file size limit), so
        // what reached the file is compared with what was meant to.
        juce::MemoryBlock written;
        return file.loadFileAsData (written) && written.getSize() == text.getDataSize()
               && std::memcmp (written.getData(), text.getData(), text.getDataSize()) == 0;
    }
} // namespace

namespace preset_files
{
    bool publishNew (const juce::File& source, const juce::File& target)
    {
        return ::link (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    }
} // namespace preset_files

namespace
{
    Result writeLocked (const juce::File& folder, const UserPreset& preset, bool replaceConfirmed,
                        const juce::MemoryBlock* confirmedBytes)
    {
        if (! validPresetName (preset.name))
            return Result::fail (preset_text::badSaveName);
        if (auto r = folder.createDirectory(); r.failed())
            return r;

        const BankLock lock (folder);
        if (! lock.isHeld())
            return Result::fail (preset_text::busy);

        const auto target = folder.getChildFile (preset.name + kPresetExtension);
        const auto kind = kindOf (target);
        if (kind != Kind::missing && ! replaceConfirmed)
            return Result::fail (preset_text::exists);
        if (kind == Kind::other)
            return Result::fail (preset_text::notRegularTarget);
        for (const auto& f : userPresetFiles (folder))
            if (f.getFileName() != target.getFileName() && f.getFileName().equalsIgnoreCase (target.getFileName()))
                return Result::fail (preset_text::otherCase);
        // Replacing needs both the user's yes and the bytes they saw.
        if ((confirmedBytes != nullptr && ! replaceConfirmed)
            || (replaceConfirmed && confirmedBytes == nullptr && kind != Kind::missing))
            return Result::fail (preset_text::notConfirmed);
        if (! stillAsConfirmed (target, confirmedBytes))
            return Result::fail (preset_text::changed);

        const bool existed = kindOf (target) == Kind::regular;
        const TemporaryName temporary (folder);
        if (! temporary.exists() || ! writeXml (temporary.get(), preset))
            return Result::fail (preset_text::writeFailed);
        if (! stillAsConfirmed (target, confirmedBytes))
            return Result::fail (preset_text::changed);

        if (existed)
        {
            // One atomic rename: a reader sees the old or the new file, never a mix, and a
            // failure leaves the old file as it was.
            if (! replaceConfirmed || confirmedBytes == nullptr
                || ::rename (temporary.get().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
                return Result::fail (preset_text::replaceFailed);
            syncFolder (folder);
            return Result::ok();
        }
        if (! preset_files::publishNew (temporary.get(), target))
            return Result::fail (kindOf (target) != Kind::missing ? preset_text::exists : preset_text::noSafeCreate);
        syncFolder (folder);
        return Result::ok();
    }
} // namespace

juce::Result writeUserPreset (const juce::File& folder, const UserPreset& preset, bool replaceConfirmed,
                              const juce::MemoryBlock* confirmedBytes)
{
    try
    {
        return writeLocked (folder, preset, replaceConfirmed, confirmedBytes);
    }
    catch (...)
    {
        // Out of memory: the lock and the temporary file went with the unwinding; the
        // folder is as it was.
        logQuietly ("VE Dezi: out of memory while saving a preset file.");
        return Result::fail (preset_text::writeFailed);
    }
}
} // namespace qv::room
