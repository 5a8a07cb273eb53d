#include "working_copy.h"

#include "companion_files.h"
#include "file_replace.h"
#include "write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sys/file.h>
#include <vector>

namespace {

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the signal handler removes. The path is written only while this thread holds the
// signals back and before gCreated says that the file is ours, so the handler never
// removes a file of that name that another program made.
char gCleanupPath[4096] = {};
char gCleanupLock[4096] = {};
char gCleanupTemporary[4096] = {}; // the profile code's rewrite beside the file
char gCleanupDirectory[4096] = {}; // the private directory that holds them
volatile std::sig_atomic_t gCreated = 0;

extern "C" void RemoveOnSignal(int signalNumber) {
    if (gCreated != 0) {
        ::unlink(gCleanupPath);
        ::unlink(gCleanupLock);
        ::unlink(gCleanupTemporary);
        ::rmdir(gCleanupDirectory);
    }
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The handler goes in before the file exists, so that whichever thread a signal reaches,
// the file cannot outlive the program.
void ArmSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signalNumber : kCleanupSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void DisarmSignals() {
    gCreated = 0;
    for (int signalNumber : kCleanupSignals)
        std::signal(signalNumber, SIG_DFL);
}

constexpr const char* kCopyName = "/qx_sched.sdf";

bool SetCleanupPath(const std::string& directory) {
    const std::string path = directory + kCopyName;
    const std::string lock = CompanionName(path, Companion::Lock);
    const std::string temporary = CompanionName(path, Companion::Temporary);
    if (std::max(lock.size(), temporary.size()) >= sizeof gCleanupLock)
        return false;
    gCreated = 0;
    std::memcpy(gCleanupDirectory, directory.c_str(), directory.size() + 1);
    std::memcpy(gCleanupPath, path.c_str(), path.size() + 1);
    std::memcpy(gCleanupLock, lock.c_str(), lock.size() + 1);
    std::memcpy(gCleanupTemporary, temporary.c_str(), temporary.size() + 1);
    return true;
}

// Removes the private directory with whatever lies in it (only files of this program).
void RemoveDirectory(const std::string& directory) {
    if (DIR* entries = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlinkat(::dirfd(entries), name.c_str(), 0);
        }
        ::closedir(entries);
    }
    ::rmdir(directory.c_str());
}

// Holds back the cleanup signals in this thread for as long as it lives.
class CBlockCleanupSignals {
public:
    CBlockCleanupSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int signalNumber : kCleanupSignals)
            sigaddset(&set, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &set, &Previous);
    }
    ~CBlockCleanupSignals() { ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }
    CBlockCleanupSignals(const CBlockCleanupSignals&) = delete;
    CBlockCleanupSignals& operator=(const CBlockCleanupSignals&) = delete;

private:
    sigset_t Previous;
};

// Copies the file at `source` into the open file `fd`. A missing source copies nothing; one
// that this user may not trust (see OpenTrustedFile) is refused with the reason.
bool CopyInto(const std::string& source, int fd, std::string& error) {
    std::string refusal;
    const CDescriptor in(OpenTrustedFile(source, refusal));
    if (!in.IsValid()) {
        if (errno == ENOENT)
            return true;
        error = errno == EPERM ? refusal : std::strerror(errno);
        return false;
    }
    std::string text;
    if (!ReadAll(in.Get(), text) || !WriteAll(fd, text)) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// The private directory's name: the prefix and six letters or digits, as mkdtemp makes them.
constexpr const char* kDirectoryPrefix = "QXS";

bool IsWorkingDirectoryName(const std::string& name) {
    const std::size_t prefix = std::strlen(kDirectoryPrefix);
    return name.size() == prefix + 6 && name.compare(0, prefix, kDirectoryPrefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes what lies in an opened directory (its files, not its sub-directories) and then the
// directory itself, by its name in `parentFd`.
void RemoveOpenedDirectory(int parentFd, const std::string& name, int directoryFd) {
    const int listing = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0) {
        if (DIR* entries = ::fdopendir(listing)) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(entries))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            for (const std::string& file : names)
                ::unlinkat(directoryFd, file.c_str(), 0);
            ::closedir(entries);
        } else {
            ::close(listing);
        }
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Removes the private directories that editors of this user left in the temporary directory
// when they were killed (SIGKILL, a crash, a power cut): those of our naming, owned by this
// user, open to nobody else, never reached through a link, whose lock no live editor holds.
// The lock is taken before anything is removed, so an editor that is still making its
// directory sees it gone and makes another.
void RemoveAbandonedDirectories(const std::string& temporaryDirectory) {
    const int tmp = ::open(temporaryDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tmp < 0)
        return;
    const int listing = ::dup(tmp);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0)
            ::close(listing);
        ::close(tmp);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(entries))
        if (IsWorkingDirectoryName(entry->d_name))
            candidates.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& name : candidates) {
        const int fd = ::openat(tmp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveOpenedDirectory(tmp, name, fd);
        ::close(fd); // drops the lock
    }
    ::close(tmp);
}

} // namespace

std::string CWorkingCopy::TemporaryDirectory() {
    const char* directory = std::getenv("TMPDIR");
    std::string result = directory != nullptr && *directory != '\0' ? directory : "/tmp";
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

CWorkingCopy::~CWorkingCopy() {
    Remove();
}

bool CWorkingCopy::Create(const std::string& source, std::string& error) {
    Remove();
    ArmSignals();
    const CBlockCleanupSignals block;
    // The copy lies in a directory of its own that only this user can enter, so that
    // nobody can plant a link or hold a lock at the names of its lock and rewrite files,
    // as they could in the shared temporary directory itself.
    const std::string temporaryDirectory = TemporaryDirectory();
    RemoveAbandonedDirectories(temporaryDirectory);
    std::string pattern;
    for (;;) {
        pattern = temporaryDirectory + "/" + kDirectoryPrefix + "XXXXXX";
        if (!SetCleanupPath(pattern)) {
            error = std::strerror(ENAMETOOLONG);
            DisarmSignals();
            return false;
        }
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = std::strerror(errno);
            DisarmSignals();
            return false;
        }
        // The directory's lock, held for as long as this editor lives, tells other editors
        // that it is in use. Another editor's clean-up may have removed the directory before
        // the lock was taken: then it is made again.
        DirectoryFd.Reset(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        const bool locked = DirectoryFd.IsValid() && ::flock(DirectoryFd.Get(), LOCK_EX) == 0 &&
                            ::fstat(DirectoryFd.Get(), &st) == 0;
        const int code = errno;
        if (locked && st.st_nlink > 0)
            break;
        DirectoryFd.Reset();
        if (!locked) {
            ::rmdir(pattern.c_str());
            error = std::strerror(code);
            DisarmSignals();
            return false;
        }
    }
    SetCleanupPath(pattern);
    gCreated = 1;
    // Nobody reads the copy after a crash (the next editor throws its directory away), so
    // its rewrites need not wait for the disk: they are still renamed into place whole,
    // while the schedule file itself is always flushed.
    MarkScratchDirectory(DirectoryFd.Get(), true);
    const std::string path = pattern + kCopyName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool copied = fd >= 0;
    if (!copied)
        error = std::strerror(errno);
    else
        copied = CopyInto(source, fd, error);
    if (fd >= 0 && ::close(fd) != 0 && copied) {
        error = std::strerror(errno);
        copied = false;
    }
    if (!copied) {
        MarkScratchDirectory(DirectoryFd.Get(), false);
        RemoveDirectory(pattern);
        DirectoryFd.Reset();
        DisarmSignals();
        return false;
    }
    Directory = pattern;
    FilePath = path;
    return true;
}

void CWorkingCopy::Remove() {
    if (FilePath.empty())
        return;
    {
        const CBlockCleanupSignals block;
        RemoveDirectory(Directory);
        DisarmSignals();
    }
    if (DirectoryFd.IsValid())
        MarkScratchDirectory(DirectoryFd.Get(), false);
    DirectoryFd.Reset();
    FilePath.clear();
    Directory.clear();
}
