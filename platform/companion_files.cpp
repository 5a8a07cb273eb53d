#include "companion_files.h"

#include "path_walk.h"
#include "profile_wait.h"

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

std::string NameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool IsRandomPart(std::string_view text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

// "<name>.XXXXXX", as older writers of the registry hives named their temporary files; never
// the name of a companion ("<name>.engine" has six letters too).
bool IsOlderTemporaryName(std::string_view fileName, std::string_view candidate) {
    const std::string prefix = NameOf(fileName) + ".";
    return candidate.size() == prefix.size() + 6 && candidate.substr(0, prefix.size()) == prefix &&
           IsRandomPart(candidate.substr(prefix.size())) &&
           candidate != CompanionName(NameOf(fileName), Companion::Engine);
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
    Fd.Reset(OpenDirectoryWithoutPlantedLinks(directory, walk, Error, &Untrusted));
    if (!Fd.IsValid()) {
        Errno = errno;
        if (!Untrusted)
            Error = filePath + " cannot be read: " + Error;
        return;
    }
    Error = DirectoryRefusal(Fd.Get(), directory);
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
    if (!Fd.IsValid())
        Fd.Reset(OpenPrivateCompanion(directory, CompanionName("", Companion::Lock), error));
    return Fd.IsValid();
}

bool CCompanionLock::StillNamed(const CFileDirectory& directory) const {
    return IsStillNamed(Fd.Get(), directory, CompanionName("", Companion::Lock));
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
    const std::string shown = CompanionName(directory.Path(), Companion::Lock);
    for (;;) {
        if (!Open(directory, error))
            return false;
        // The turnstile: whoever waits for the lock holds it, so that a user that takes
        // the lock again and again cannot keep a waiter out; it is held only while waiting.
        if (!PollByteLock(Fd.Get(), kTurnstileByte, deadline, waitMs, shown, error))
            return false;
        const bool locked = PollByteLock(Fd.Get(), kOperationByte, deadline, waitMs, shown, error);
        SetByteLock(Fd.Get(), kTurnstileByte, F_UNLCK);
        if (!locked)
            return false;
        if (StillNamed(directory))
            return true;
        // Replaced while we waited: the lock that counts is the new file's.
        Fd.Reset();
        MarkHeld = false;
    }
}

void CCompanionLock::Unlock() {
    if (Fd.IsValid())
        SetByteLock(Fd.Get(), kOperationByte, F_UNLCK);
}

bool CCompanionLock::TakeMark() {
    if (!Fd.IsValid())
        return false;
    MarkHeld = MarkHeld || SetByteLock(Fd.Get(), kMarkByte, F_WRLCK);
    return MarkHeld;
}

bool CCompanionLock::OtherHoldsMark() const {
    if (!Fd.IsValid())
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kMarkByte;
    probe.l_len = 1;
    // Our own description's lock never conflicts with itself; any other one does.
    return ::fcntl(Fd.Get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool CCompanionLock::OtherHoldsMark(const CFileDirectory& directory, std::string& error) {
    if (!Open(directory, error))
        return false;
    if (!StillNamed(directory)) {
        // Replaced since it was opened: the mark that counts is the new file's.
        Fd.Reset();
        MarkHeld = false;
        if (!Open(directory, error))
            return false;
    }
    return OtherHoldsMark();
}

void CCompanionLock::ReleaseMark() {
    if (Fd.IsValid() && MarkHeld)
        SetByteLock(Fd.Get(), kMarkByte, F_UNLCK);
    MarkHeld = false;
}

std::string CompanionName(std::string_view fileName, Companion which) {
    std::string name(fileName);
    switch (which) {
    case Companion::Lock:
        return name + ".lock";
    case Companion::Engine:
        return name + CEngineLock::kEngineSuffix;
    case Companion::Temporary:
        return name + ".tmp";
    }
    return name;
}

std::string UniqueTemporaryPrefix(std::string_view fileName) {
    return "." + NameOf(fileName) + ".";
}

bool IsUniqueTemporaryName(std::string_view fileName, std::string_view candidate) {
    const std::string prefix = UniqueTemporaryPrefix(fileName);
    return candidate.size() == prefix.size() + 6 && candidate.substr(0, prefix.size()) == prefix &&
           IsRandomPart(candidate.substr(prefix.size()));
}

void RemoveStaleTemporaries(const CFileDirectory& directory) {
    if (!directory.IsValid())
        return;
    const int dir = directory.Descriptor();
    const std::string fixed = CompanionName(directory.FileName(), Companion::Temporary);
    std::vector<std::string> stale;
    {
        const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (entries == nullptr) {
            if (listing >= 0)
                ::close(listing);
            return;
        }
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name == fixed || IsUniqueTemporaryName(directory.FileName(), name) ||
                IsOlderTemporaryName(directory.FileName(), name))
                stale.emplace_back(name);
        }
        ::closedir(entries);
    }
    for (const std::string& name : stale) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dir, name.c_str(), 0);
    }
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

EngineLock CEngineLock::Take(const std::string& filePath, pid_t& holder, std::string& error) {
    holder = 0;
    if (Fd.IsValid())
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
        Fd.Reset(fd);
        return EngineLock::Taken;
    }
    error = directory.Path() + kEngineSuffix + " keeps being replaced";
    return EngineLock::Failed;
}
