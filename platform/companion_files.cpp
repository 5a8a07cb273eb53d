#include "companion_files.h"

#include "path_walk.h"
#include "profile_wait.h"
#include "write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string SystemError(int error) {
    return std::strerror(error);
}

// The directory part of a path ("." for a bare name, "/" for a file in the root).
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A private regular file of this user with one name: nobody else can open it, and no
// other name of it lies elsewhere.
bool IsPrivateOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           st.st_nlink == 1;
}

// One open-file-description lock on one byte of the companion.
bool SetByteLock(int fd, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

constexpr off_t kOperationByte = 0;
constexpr off_t kMarkByte = 1;
constexpr off_t kTurnstileByte = 2;

} // namespace

std::string DirectoryRefusal(int directoryFd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(directoryFd, &st) != 0)
        return shownPath + ": " + SystemError(errno);
    if (!S_ISDIR(st.st_mode))
        return shownPath + " is not a directory";
    if (!IsTrustedOwner(st.st_uid))
        return "directory " + shownPath + " is owned by user id " + std::to_string(st.st_uid) +
               ", not by " + TrustedOwners();
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "directory " + shownPath + " can be written by group or others";
    return {};
}

std::string FileTrustRefusal(int fd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return shownPath + ": " + SystemError(errno);
    if (!IsTrustedOwner(st.st_uid))
        return shownPath + " is owned by user id " + std::to_string(st.st_uid) + ", not by " +
               TrustedOwners();
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return shownPath + " can be written by group or others";
    return {};
}

unsigned NewScheduleFileMode() {
    return ::geteuid() == 0 ? 0600 : 0644;
}

CFileDirectory::CFileDirectory(const std::string& filePath)
    : Name(NameOf(filePath)), FullPath(filePath) {
    if (Name.empty() || Name == "." || Name == "..") {
        Error = filePath + " names no file";
        Errno = EINVAL;
        return;
    }
    const std::string directory = DirectoryOf(filePath);
    CPathWalk walk;
    walk.JudgeDirectories = true;
    Fd = OpenDirectoryWithoutPlantedLinks(directory, walk, Error, &Untrusted);
    if (Fd < 0) {
        Errno = errno;
        if (!Untrusted)
            Error = filePath + " cannot be read: " + Error;
        return;
    }
    Error = DirectoryRefusal(Fd, directory);
    Untrusted = !Error.empty();
}

TrustedOpen DirectoryOpenOutcome(const CFileDirectory& directory) {
    if (directory.IsValid())
        return TrustedOpen::Opened;
    if (directory.Untrusted)
        return TrustedOpen::Untrusted;
    return directory.Errno == ENOENT ? TrustedOpen::Missing : TrustedOpen::Unreadable;
}

int OpenTrustedFile(const CFileDirectory& directory, std::string& error, TrustedOpen* outcome) {
    TrustedOpen ignored = TrustedOpen::Opened;
    TrustedOpen& found = outcome != nullptr ? *outcome : ignored;
    const std::string& shown = directory.Path();
    if (!directory.IsValid()) {
        error = directory.Error;
        found = DirectoryOpenOutcome(directory);
        errno = directory.Untrusted ? EPERM : directory.Errno;
        return -1;
    }
    const int fd = ::openat(directory.Descriptor(), directory.FileName().c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = code == ELOOP ? shown + " is a symbolic link"
                              : shown + " cannot be read: " + SystemError(code);
        // A link at the name is one another user could have planted.
        found = code == ELOOP    ? TrustedOpen::Untrusted
                : code == ENOENT ? TrustedOpen::Missing
                                 : TrustedOpen::Unreadable;
        errno = code == ELOOP ? EPERM : code;
        return -1;
    }
    struct stat st {};
    std::string refusal;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = shown + " is not a regular file";
        found = TrustedOpen::NotRegular;
    } else {
        refusal = FileTrustRefusal(fd, shown);
        found = refusal.empty() ? TrustedOpen::Opened : TrustedOpen::Untrusted;
    }
    if (!refusal.empty()) {
        ::close(fd);
        error = refusal;
        errno = EPERM;
        return -1;
    }
    return fd;
}

int OpenTrustedFile(const std::string& path, std::string& error, TrustedOpen* outcome) {
    const CFileDirectory directory(path);
    return OpenTrustedFile(directory, error, outcome);
}

CFileDirectory::~CFileDirectory() {
    if (Fd >= 0)
        ::close(Fd);
}

CCompanionLock::~CCompanionLock() {
    if (Fd >= 0)
        ::close(Fd); // drops both locks
}

namespace {

// Opens the companion `<file><suffix>` of the directory's file for reading and writing,
// creating it readable and writable by its owner only. A companion that is not a private
// regular file of this user (left by an older version with wider permissions, not ours, or
// a link) is replaced by a new one where this user may do so. -1 with the reason in `error`.
int OpenPrivateCompanion(const CFileDirectory& directory, const std::string& suffix,
                         std::string& error) {
    if (!directory.IsValid()) {
        error = directory.Error;
        return -1;
    }
    const std::string name = directory.FileName() + suffix;
    const int dir = directory.Descriptor();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::openat(dir, name.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO) {
            error = directory.Path() + suffix + ": " + SystemError(errno);
            return -1;
        }
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && IsPrivateOwnFile(st))
            return fd;
        if (fd >= 0)
            ::close(fd);
        // Not ours, not private, or a link: replace it with a new private one. Whoever
        // still locks the old one locks a file nobody uses any more; the lock's users check
        // that the file they hold is still the one named (StillNamed).
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            error =
                directory.Path() + suffix +
                " is not a private file of this user and cannot be replaced: " + SystemError(errno);
            return -1;
        }
        fd = ::openat(dir, name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            error = directory.Path() + suffix + ": " + SystemError(errno);
            return -1;
        }
    }
    error = directory.Path() + suffix + " keeps being replaced";
    return -1;
}

// The descriptor `fd` is the file `<file><suffix>` of the directory as it is named now.
bool IsStillNamed(int fd, const CFileDirectory& directory, const std::string& suffix) {
    struct stat held {};
    struct stat named {};
    const std::string name = directory.FileName() + suffix;
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(directory.Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

bool CCompanionLock::Open(const CFileDirectory& directory, std::string& error) {
    if (Fd < 0)
        Fd = OpenPrivateCompanion(directory, ".lock", error);
    return Fd >= 0;
}

bool CCompanionLock::StillNamed(const CFileDirectory& directory) const {
    return IsStillNamed(Fd, directory, ".lock");
}

namespace {

// Takes one byte's lock, polling until `deadline`; false with the reason in `error`.
bool PollByteLock(int fd, off_t byte, std::chrono::steady_clock::time_point deadline,
                  unsigned waitMs, const std::string& shown, std::string& error) {
    unsigned pause = 1;
    for (;;) {
        if (SetByteLock(fd, byte, F_WRLCK))
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            error = shown + ": " + SystemError(errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "the lock " + shown + " stayed taken for " +
                    (waitMs >= 1000 ? std::to_string(waitMs / 1000) + " seconds"
                                    : std::to_string(waitMs) + " milliseconds");
            return false;
        }
        if (!SleepUnlessStopped(pause)) {
            error = "a stop was requested while waiting for " + shown;
            return false;
        }
        pause = std::min(pause * 2, 20u);
    }
}

} // namespace

bool CCompanionLock::Lock(const CFileDirectory& directory, std::string& error, unsigned waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    const std::string shown = directory.Path() + ".lock";
    for (;;) {
        if (!Open(directory, error))
            return false;
        // The turnstile: whoever waits for the lock holds it, so that a user that takes
        // the lock again and again cannot keep a waiter out; it is held only while waiting.
        if (!PollByteLock(Fd, kTurnstileByte, deadline, waitMs, shown, error))
            return false;
        const bool locked = PollByteLock(Fd, kOperationByte, deadline, waitMs, shown, error);
        SetByteLock(Fd, kTurnstileByte, F_UNLCK);
        if (!locked)
            return false;
        if (StillNamed(directory))
            return true;
        // Replaced while we waited: the lock that counts is the new file's.
        ::close(Fd);
        Fd = -1;
        MarkHeld = false;
    }
}

void CCompanionLock::Unlock() {
    if (Fd >= 0)
        SetByteLock(Fd, kOperationByte, F_UNLCK);
}

bool CCompanionLock::TakeMark() {
    if (Fd < 0)
        return false;
    MarkHeld = MarkHeld || SetByteLock(Fd, kMarkByte, F_WRLCK);
    return MarkHeld;
}

bool CCompanionLock::OtherHoldsMark() const {
    if (Fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kMarkByte;
    probe.l_len = 1;
    // Our own description's lock never conflicts with itself; any other one does.
    return ::fcntl(Fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool CCompanionLock::OtherHoldsMark(const CFileDirectory& directory, std::string& error) {
    if (!Open(directory, error))
        return false;
    if (!StillNamed(directory)) {
        // Replaced since it was opened: the mark that counts is the new file's.
        ::close(Fd);
        Fd = -1;
        MarkHeld = false;
        if (!Open(directory, error))
            return false;
    }
    return OtherHoldsMark();
}

void CCompanionLock::ReleaseMark() {
    if (Fd >= 0 && MarkHeld)
        SetByteLock(Fd, kMarkByte, F_UNLCK);
    MarkHeld = false;
}

void RemoveStaleSaveCopies(const CFileDirectory& directory) {
    if (!directory.IsValid())
        return;
    const int listing = ::openat(directory.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    // ".<name>." followed by six letters or digits, as mkstemp makes them.
    const std::string prefix = "." + directory.FileName() + ".";
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        struct stat st {};
        if (::fstatat(directory.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            stale.push_back(name);
    }
    ::closedir(entries);
    for (const std::string& name : stale)
        ::unlinkat(directory.Descriptor(), name.c_str(), 0);
}

int OpenParentWithoutPlantedLinks(const std::string& path, std::string& name, std::string& error) {
    if (path.empty()) {
        error = "no path";
        return -1;
    }
    name = NameOf(path);
    if (name.empty() || name == "." || name == "..") {
        error = path + " names no file";
        return -1;
    }
    const int directory = OpenDirectoryWithoutPlantedLinks(DirectoryOf(path), CPathWalk{}, error);
    if (directory < 0)
        error = path + ": " + error;
    return directory;
}

int OpenForAppendIn(int directoryFd, const std::string& name, int mode,
                    const std::string& shownPath, std::string& error) {
    // O_NONBLOCK: opening a planted pipe for writing must not hang the caller.
    const int fd =
        ::openat(directoryFd, name.c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 static_cast<mode_t>(mode));
    if (fd < 0) {
        error = shownPath + ": " + SystemError(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        error = shownPath + " is not a regular file with one name";
        return -1;
    }
    return fd;
}

int OpenForAppendWithoutPlantedLinks(const std::string& path, int mode, std::string& error) {
    std::string name;
    const int directory = OpenParentWithoutPlantedLinks(path, name, error);
    if (directory < 0)
        return -1;
    const int fd = OpenForAppendIn(directory, name, mode, path, error);
    ::close(directory);
    return fd;
}

int ReplaceFileIn(const CFileDirectory& directory, std::string_view text, int newMode,
                  std::string& error) {
    const int dir = directory.Descriptor();
    const std::string& name = directory.FileName();
    const std::string temporary = name + ".tmp";
    int fd = -1;
    const auto fail = [&](const std::string& what) {
        error = what + ": " + SystemError(errno);
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(dir, temporary.c_str(), 0);
        return -1;
    };
    ::unlinkat(dir, temporary.c_str(), 0);
    struct stat original {};
    const bool replacing = ::fstatat(dir, name.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(original.st_mode);
    fd = ::openat(dir, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  replacing ? 0600 : static_cast<mode_t>(newMode));
    if (fd < 0)
        return fail(directory.Path() + ".tmp");
    if (replacing) {
        if (original.st_uid != ::geteuid() || original.st_gid != ::getegid()) {
            // Only permitted to root (or to a member of the group); otherwise the file
            // becomes the writer's own, as any rewrite by that user would make it.
            [[maybe_unused]] const int ignored = ::fchown(fd, original.st_uid, original.st_gid);
        }
        ::fchmod(fd, original.st_mode & 07777);
    }
    if (!WriteAll(fd, text) || ::fsync(fd) != 0)
        return fail(directory.Path() + ".tmp");
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0)
        return fail(directory.Path());
    ::fsync(dir);
    return fd;
}

CEngineLock::~CEngineLock() {
    if (Fd >= 0)
        ::close(Fd); // the system drops the lock with the last descriptor of this process
}

EngineLock CEngineLock::Take(const std::string& filePath, pid_t& holder, std::string& error) {
    holder = 0;
    if (Fd >= 0)
        return EngineLock::Taken;
    const CFileDirectory directory(filePath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenPrivateCompanion(directory, kEngineSuffix, error);
        if (fd < 0)
            return EngineLock::Failed;
        // A record lock of the process, not of the open file: the system names its holder
        // (F_GETLK), drops it when the process ends however it ends, and a started program
        // never inherits it.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            const int code = errno;
            if (code == EAGAIN || code == EACCES) {
                struct flock probe {};
                probe.l_type = F_WRLCK;
                probe.l_whence = SEEK_SET;
                if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
                    holder = probe.l_pid;
                if (holder <= 0) {
                    // In another process-id namespace the system cannot name it: the
                    // number the holder wrote in the file is all there is.
                    char text[32] = {};
                    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
                    holder = got > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
                }
                ::close(fd);
                error = directory.Path() + kEngineSuffix + " is locked by process " +
                        std::to_string(holder);
                return EngineLock::HeldByOther;
            }
            ::close(fd);
            error = directory.Path() + kEngineSuffix + ": " + SystemError(code);
            return EngineLock::Failed;
        }
        if (!IsStillNamed(fd, directory, kEngineSuffix)) {
            ::close(fd); // replaced meanwhile: the lock that counts is the new file's
            continue;
        }
        // The process id, for whoever looks at the file.
        const std::string text = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t ignored = ::pwrite(fd, text.data(), text.size(), 0);
        }
        Fd = fd;
        return EngineLock::Taken;
    }
    error = directory.Path() + kEngineSuffix + " keeps being replaced";
    return EngineLock::Failed;
}
