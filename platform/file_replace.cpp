#include "file_replace.h"

#include "profile_wait.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::string SystemError(int error) {
    return std::strerror(error);
}

// The directories marked as holding scratch copies only, by device and inode.
struct CScratchDirectories {
    std::mutex Guard;
    std::vector<std::pair<dev_t, ino_t>> Marked;
    std::atomic<bool> Any{false};
};

CScratchDirectories& Scratch() {
    static CScratchDirectories scratch;
    return scratch;
}

bool IsScratchDirectory(int directoryFd) {
    CScratchDirectories& scratch = Scratch();
    if (!scratch.Any.load(std::memory_order_relaxed))
        return false;
    struct stat st {};
    if (::fstat(directoryFd, &st) != 0)
        return false;
    const std::lock_guard<std::mutex> guard(scratch.Guard);
    return std::find(scratch.Marked.begin(), scratch.Marked.end(),
                     std::make_pair(st.st_dev, st.st_ino)) != scratch.Marked.end();
}

// Creates a new temporary file in `dir` for the file `name`, never through a link, with
// `mode`; its name in `temporary`. -1 with errno set.
int CreateTemporary(int dir, const std::string& name, TemporaryName kind, mode_t mode,
                    std::string& temporary) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    if (kind == TemporaryName::Fixed) {
        temporary = CompanionName(name, Companion::Temporary);
        // Only a dead writer can have left one: the caller holds the lock.
        ::unlinkat(dir, temporary.c_str(), 0);
        return ::openat(dir, temporary.c_str(), kFlags, mode);
    }
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        temporary = UniqueTemporaryPrefix(name);
        for (const unsigned char byte : random)
            temporary += kLetters[byte % (sizeof kLetters - 1)];
        const int fd = ::openat(dir, temporary.c_str(), kFlags, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The same contents as `identity`: the same file, size and modification time. The change
// time is left out, since renaming a file moves it.
bool SameContents(const struct stat& st, const CFileIdentity& identity) {
    const CFileIdentity now = IdentityOf(st);
    return now.Device == identity.Device && now.Inode == identity.Inode &&
           now.Size == identity.Size && now.ModifiedSeconds == identity.ModifiedSeconds &&
           now.ModifiedNanoseconds == identity.ModifiedNanoseconds;
}

// Puts the temporary file in place of `name` only while `name` is still the version
// `expected` (or still missing, when `expected` names no file). Writers that take no lock
// (an administrator's editor, a configuration tool) may rename a new version into place or
// write the file in place at any moment, also between the last look and the rename: so the
// two are swapped in one step (RENAME_EXCHANGE), and the version that comes out must be the
// one expected, unchanged; when it is not, it is swapped back and nothing was lost. The
// temporary file is ours while the exclusive lock is held.
ReplaceOutcome RenameOverVersion(int dir, const std::string& temporary, const std::string& name,
                                 const CFileIdentity& expected, int writtenFd) {
    // The temporary file is still this writer's own: it goes.
    const auto superseded = [&] {
        ::unlinkat(dir, temporary.c_str(), 0);
        return ReplaceOutcome::Superseded;
    };
    struct stat now {};
    const bool exists = ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return ReplaceOutcome::Failed;
    if (!expected.Exists) {
        if (exists)
            return superseded();
        if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
            return ReplaceOutcome::Done;
        if (errno == EEXIST)
            return superseded();
        if (errno != EINVAL && errno != ENOSYS)
            return ReplaceOutcome::Failed;
        // A file system without the flag: a second name is made only where none is.
        if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) != 0)
            return errno == EEXIST ? superseded() : ReplaceOutcome::Failed;
        ::unlinkat(dir, temporary.c_str(), 0);
        return ReplaceOutcome::Done;
    }
    if (!exists || IdentityOf(now) != expected)
        return superseded();
    {
        // A writer that has the version open may be about to write into it: it is left to
        // that writer.
        const CDescriptor look(
            ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        const bool same =
            look.IsValid() && ::fstat(look.Get(), &opened) == 0 && IdentityOf(opened) == expected;
        if (!same || !NobodyWrites(look.Get()))
            return superseded();
    }
    if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return ReplaceOutcome::Failed;
        // A file system that cannot swap: the look just made is the last word.
        return ::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0 ? ReplaceOutcome::Done
                                                                          : ReplaceOutcome::Failed;
    }
    struct stat displaced {};
    if (::fstatat(dir, temporary.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameContents(displaced, expected)) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return ReplaceOutcome::Done;
    }
    // Another writer came in between: its version goes back in place. What then lies at
    // the temporary name is removed only when it is this writer's own text.
    ::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
    struct stat own {};
    struct stat left {};
    if (::fstat(writtenFd, &own) == 0 &&
        ::fstatat(dir, temporary.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == left.st_dev && own.st_ino == left.st_ino)
        ::unlinkat(dir, temporary.c_str(), 0);
    return ReplaceOutcome::Superseded;
}

} // namespace

CFileIdentity IdentityOf(const struct stat& st) {
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec),
            st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ctim.tv_sec),
            st.st_ctim.tv_nsec};
}

bool ReadAll(int fd, std::string& data) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(data.size() + static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
}

// The system grants a read lease only while no program has the file open for writing. It is
// taken and given back at once; a writer's open that comes in that moment waits for the
// give-back, and its notice goes out as SIGURG, which nobody handles here and whose default
// is to be ignored. Where no lease can be had (a file of another owner without the right to
// lease it, a file system without leases) nothing can be told this way, and the identity
// checks alone decide.
bool NobodyWrites(int fd) {
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return true;
    }
    return errno != EAGAIN && errno != EBUSY;
}

ReadOutcome ReadOneVersion(int fd, std::string& data, struct stat& st) {
    constexpr int kAttempts = 3;
    constexpr unsigned kSettleMs = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        data.clear();
        // A moment for a writer that is finishing: one that renamed its file into place
        // and is closing it, or one that is writing the file in place.
        if (attempt > 0 && !SleepUnlessStopped(kSettleMs))
            break;
        // A writer that has the file open may be between two of its writes (stalled, or
        // slow): what lies there may be half its text, though nothing changes while it is
        // read.
        if (!NobodyWrites(fd))
            continue;
        struct stat after {};
        if (::fstat(fd, &st) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !ReadAll(fd, data) ||
            ::fstat(fd, &after) != 0)
            return ReadOutcome::Failed;
        if (IdentityOf(after) == IdentityOf(st) &&
            static_cast<off_t>(data.size()) == after.st_size && NobodyWrites(fd))
            return ReadOutcome::Read;
    }
    data.clear();
    return ReadOutcome::Changing;
}

ReadOutcome ReadTrustedVersion(const CFileDirectory& directory, std::string& data,
                               CFileIdentity& identity, std::string& error, CDescriptor* held,
                               TrustedOpen* found) {
    data.clear();
    identity = {};
    CDescriptor fd(OpenTrustedFile(directory, error, found));
    if (!fd.IsValid()) {
        if (errno != ENOENT || !directory.IsValid())
            return ReadOutcome::Failed;
        error.clear(); // a missing file reads as an empty one
        return ReadOutcome::Read;
    }
    struct stat st {};
    const ReadOutcome outcome = ReadOneVersion(fd.Get(), data, st);
    if (outcome == ReadOutcome::Read) {
        identity = IdentityOf(st);
        if (held != nullptr)
            *held = std::move(fd);
    } else if (outcome == ReadOutcome::Changing) {
        error = directory.Path() + " changed while it was read: it is being written";
    } else {
        error = directory.Path() + " cannot be read: " + SystemError(errno);
        if (found != nullptr)
            *found = TrustedOpen::Unreadable;
    }
    return outcome;
}

void MarkScratchDirectory(int directoryFd, bool scratch) {
    struct stat st {};
    if (::fstat(directoryFd, &st) != 0)
        return;
    CScratchDirectories& all = Scratch();
    const std::lock_guard<std::mutex> guard(all.Guard);
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    std::erase(all.Marked, key);
    if (scratch)
        all.Marked.push_back(key);
    all.Any.store(!all.Marked.empty(), std::memory_order_relaxed);
}

ReplaceOutcome ReplaceFile(const CFileDirectory& directory, const CReplacement& replacement,
                           std::string& error, CDescriptor* written,
                           CFileIdentity* writtenIdentity) {
    if (!directory.IsValid()) {
        error = directory.Error;
        return ReplaceOutcome::Failed;
    }
    const int dir = directory.Descriptor();
    const std::string& name = directory.FileName();
    std::string temporary;
    const auto fail = [&](const std::string& what) {
        const int code = errno;
        error = what + ": " + SystemError(code);
        if (!temporary.empty())
            ::unlinkat(dir, temporary.c_str(), 0);
        errno = code; // for a caller that maps the system's error
        return ReplaceOutcome::Failed;
    };
    struct stat original {};
    const bool replacing = ::fstatat(dir, name.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(original.st_mode);
    // A replacement is private until it is written, then gets the original's mode.
    CDescriptor fd(CreateTemporary(dir, name, replacement.Temporary,
                                   replacing ? 0600 : static_cast<mode_t>(replacement.NewMode),
                                   temporary));
    const std::string shownTemporary =
        directory.Path() + (replacement.Temporary == TemporaryName::Fixed
                                ? std::string(".tmp")
                                : " (temporary copy " + temporary + ")");
    if (!fd.IsValid()) {
        temporary.clear(); // nothing of ours lies there
        return fail(shownTemporary);
    }
    if (replacing) {
        if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
            // Only permitted to root (or to a member of the group); otherwise the file
            // becomes the writer's own, as any rewrite by that user would make it.
            [[maybe_unused]] const int ignored =
                ::fchown(fd.Get(), original.st_uid, original.st_gid);
        }
        ::fchmod(fd.Get(), original.st_mode & 07777);
    } else if (replacement.NewModeExact) {
        ::fchmod(fd.Get(), static_cast<mode_t>(replacement.NewMode));
    }
    const bool durable = !IsScratchDirectory(dir);
    if (!WriteAll(fd.Get(), replacement.Text) || (durable && ::fsync(fd.Get()) != 0))
        return fail(shownTemporary);
    // Kept open read-only from here on: a descriptor open for writing would tell every
    // reader that the file is being written (see NobodyWrites).
    if (written != nullptr || replacement.Expected != nullptr) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
        fd.Reset(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    } else if (::close(fd.Release()) != 0) {
        return fail(shownTemporary);
    }
    if (replacement.Expected != nullptr) {
        const ReplaceOutcome outcome =
            RenameOverVersion(dir, temporary, name, *replacement.Expected, fd.Get());
        if (outcome == ReplaceOutcome::Superseded)
            error = directory.Path() + " was changed by another program meanwhile";
        if (outcome == ReplaceOutcome::Failed)
            return fail(directory.Path());
        if (outcome != ReplaceOutcome::Done)
            return outcome;
    } else if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        return fail(directory.Path());
    }
    if (durable)
        ::fsync(dir);
    if (written != nullptr) {
        // Looked at after the rename, which moves the change time of the renamed file.
        struct stat st {};
        if (writtenIdentity != nullptr)
            *writtenIdentity =
                fd.IsValid() && ::fstat(fd.Get(), &st) == 0 ? IdentityOf(st) : CFileIdentity{};
        *written = std::move(fd);
    }
    return ReplaceOutcome::Done;
}
