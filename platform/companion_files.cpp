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

int OpenTrustedFile(const CFileDirectory& directory, std::string& error) {
    const std::string& shown = directory.Path();
    if (!directory.IsValid()) {
        error = directory.Error;
        errno = EPERM;
        return -1;
    }
    const int fd = ::openat(directory.Descriptor(), directory.FileName().c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        error = code == ELOOP ? shown + " is a symbolic link"
                              : shown + " cannot be read: " + SystemError(code);
        errno = code == ELOOP ? EPERM : code;
        return -1;
    }
    struct stat st {};
    std::string refusal;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = shown + " is not a regular file";
    else
        refusal = FileTrustRefusal(fd, shown);
    if (!refusal.empty()) {
        ::close(fd);
        error = refusal;
        errno = EPERM;
        return -1;
    }
    return fd;
}

int OpenTrustedFile(const std::string& path, std::string& error, bool* untrusted) {
    const CFileDirectory directory(path);
    if (untrusted != nullptr)
        *untrusted = directory.Untrusted;
    if (!directory.IsValid()) {
        error = directory.Error;
        errno = directory.Untrusted ? EPERM : directory.Errno;
        return -1;
    }
    const int fd = OpenTrustedFile(directory, error);
    if (fd < 0 && untrusted != nullptr && errno == EPERM) {
        // A link or a file of another user, or one that others can write; a pipe or a
        // directory at its name is merely not a schedule.
        struct stat st {};
        *untrusted = ::fstatat(directory.Descriptor(), directory.FileName().c_str(), &st,
                               AT_SYMLINK_NOFOLLOW) != 0 ||
                     S_ISLNK(st.st_mode) || S_ISREG(st.st_mode);
        errno = EPERM;
    }
    return fd;
}

CFileDirectory::~CFileDirectory() {
    if (Fd >= 0)
        ::close(Fd);
}

CCompanionLock::~CCompanionLock() {
    if (Fd >= 0)
        ::close(Fd); // drops both locks
}

bool CCompanionLock::Open(const CFileDirectory& directory, std::string& error) {
    if (Fd >= 0)
        return true;
    if (!directory.IsValid()) {
        error = directory.Error;
        return false;
    }
    const std::string name = directory.FileName() + ".lock";
    const int dir = directory.Descriptor();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::openat(dir, name.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != ELOOP && errno != EACCES && errno != EPERM && errno != ENXIO) {
            error = directory.Path() + ".lock: " + SystemError(errno);
            return false;
        }
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && IsPrivateOwnFile(st)) {
            Fd = fd;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
        // Not ours, not private, or a link: replace it with a new private one. Whoever
        // still locks the old one locks a file nobody uses any more; StillNamed makes a
        // user that opened it before the replacement open the new one.
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            error = directory.Path() +
                    ".lock is not a private file of this user and cannot be replaced: " +
                    SystemError(errno);
            return false;
        }
        fd = ::openat(dir, name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Fd = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = directory.Path() + ".lock: " + SystemError(errno);
            return false;
        }
    }
    error = directory.Path() + ".lock keeps being replaced";
    return false;
}

bool CCompanionLock::StillNamed(const CFileDirectory& directory) const {
    struct stat held {};
    struct stat named {};
    const std::string name = directory.FileName() + ".lock";
    return ::fstat(Fd, &held) == 0 &&
           ::fstatat(directory.Descriptor(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

namespace {

// Takes one byte's lock, polling until `deadline`; false with the reason in `error`.
bool PollByteLock(int fd, off_t byte, std::chrono::steady_clock::time_point deadline,
                  const std::string& shown, std::string& error) {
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
                    std::to_string(CCompanionLock::kLockWaitLimitMs / 1000) + " seconds";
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

bool CCompanionLock::Lock(const CFileDirectory& directory, std::string& error) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitLimitMs);
    const std::string shown = directory.Path() + ".lock";
    for (;;) {
        if (!Open(directory, error))
            return false;
        // The turnstile: whoever waits for the lock holds it, so that a user that takes
        // the lock again and again cannot keep a waiter out; it is held only while waiting.
        if (!PollByteLock(Fd, kTurnstileByte, deadline, shown, error))
            return false;
        const bool locked = PollByteLock(Fd, kOperationByte, deadline, shown, error);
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
