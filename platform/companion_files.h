#pragma once

#include "file_descriptor.h"

#include <string>
#include <string_view>
#include <sys/types.h>

// Opening the files that lie beside a file another user may be able to touch: the
// engine runs as root, and a directory that someone else can write lets that someone plant
// a link where root is about to create a file, swap a file between a check and an open, or
// hold a lock that root waits on. Every check here is made on an opened descriptor, never
// on a path that is opened a second time afterwards.

// The files that lie beside a file "<name>" and belong to it.
enum class Companion {
    Lock,      // "<name>.lock": the operation lock and the claim mark (CCompanionLock)
    Engine,    // "<name>.engine": the engine that runs a schedule file (CEngineLock)
    Temporary, // "<name>.tmp": a rewrite by a writer that holds the file's lock
};

// The name of a companion of the file named `fileName` (a name or a whole path).
std::string CompanionName(std::string_view fileName, Companion which);

// The prefix of the unique temporary copies that writers which hold no lock make beside the
// file "<name>": ".<name>." followed by six letters or digits.
std::string UniqueTemporaryPrefix(std::string_view fileName);
// Whether `candidate` is such a copy of the file `fileName` (both names within the directory).
bool IsUniqueTemporaryName(std::string_view fileName, std::string_view candidate);

// Whether a directory, as its opened descriptor shows it, is safe for this process to
// keep its files in, as ssh judges its own files: owned by this user or root (root: by
// root) and writable by nobody else (neither group nor others, sticky or not). Another user
// who could write it could put a schedule of their own there for this user to run, or hold
// its lock. Empty when safe, else the reason, naming `shownPath`.
std::string DirectoryRefusal(int directoryFd, const std::string& shownPath);

// Whether this process may trust a file it reads, as its opened descriptor shows it: owned
// by this user or root (root: by root) and writable by nobody else. Empty when it may.
std::string FileTrustRefusal(int fd, const std::string& shownPath);

// The mode a new schedule file or run log is created with (less the umask): root's are
// private (0600), as cron keeps its tables, since command lines may carry secrets and root's
// editor and engine are the only readers; another user's stay 0644.
unsigned NewScheduleFileMode();

// The directory of a file, opened once by a walk that follows no link another user could
// have planted and passes only directories that nobody else can change (see path_walk.h),
// and judged by DirectoryRefusal. Files beside it are then opened relative to this
// descriptor, so that a rename of the path afterwards cannot move them elsewhere.
class CFileDirectory {
public:
    explicit CFileDirectory(const std::string& filePath);
    CFileDirectory(const CFileDirectory&) = delete;
    CFileDirectory& operator=(const CFileDirectory&) = delete;

    // Opened and safe; otherwise Error says why.
    bool IsValid() const { return Fd.IsValid() && Error.empty(); }
    int Descriptor() const { return Fd.Get(); }
    // The file's own name within the directory.
    const std::string& FileName() const { return Name; }
    const std::string& Path() const { return FullPath; }
    std::string Error;
    // The directory was refused because another user could change it or the way to it (not
    // merely missing or not permitted): what it holds must not be used at all.
    bool Untrusted = false;
    // The system's error when the directory could not be opened at all (ENOENT: missing).
    int Errno = 0;

private:
    CDescriptor Fd;
    std::string Name;
    std::string FullPath;
};

// What opening a file this process may trust came to, as the walk to its directory and the
// opened descriptor showed it.
enum class TrustedOpen {
    Opened,     // a regular file this process may trust
    Missing,    // there is no file (or no directory) at the path
    Untrusted,  // a link, or another user could change the file, its directory or the way to
                // it: nothing read from it may be used
    NotRegular, // a directory, a pipe or a device
    Unreadable, // the system refused the open (the reason names its error)
};

// How a directory that is not valid refuses the files in it.
TrustedOpen DirectoryOpenOutcome(const CFileDirectory& directory);

// Opens the file of `directory` for reading, never through a link (and never blocking on a
// planted pipe), and checks on the opened descriptor that it is a regular file this process
// may trust (FileTrustRefusal). -1 with the reason in `error` and errno set: ENOENT when the
// file is missing, EPERM when it is refused; `outcome`, when given, says which.
int OpenTrustedFile(const CFileDirectory& directory, std::string& error,
                    TrustedOpen* outcome = nullptr);

// The same for the file at `path`, its directory reached and judged as CFileDirectory does.
// -1 with the reason in `error` and errno set (ENOENT: the file or its directory is missing;
// EPERM: refused); `outcome`, when given, says which.
int OpenTrustedFile(const std::string& path, std::string& error, TrustedOpen* outcome = nullptr);

// The lock companion "<file>.lock" of a file, created readable and writable by its owner
// only (another user who could open it could hold its lock). It carries two locks, both
// open-file-description locks that the system drops when the holder ends, however it ends:
//  - the operation lock, held while the file is rewritten, waited for at most
//    kLockWaitLimitMs and never after a stop request (readers need none: every version of
//    the file is complete);
//  - the claim mark, held by one user for as long as it has taken the file by an
//    agreement of its own (the schedule file's LOCKED status), so that others can tell a
//    live holder from one that ended while holding the file.
// A companion that is not a private regular file of this user (left by an older version
// with wider permissions, or not ours) is replaced by a new one where this user may do so.
class CCompanionLock {
public:
    static constexpr unsigned kLockWaitLimitMs = 5000;

    CCompanionLock() = default;
    CCompanionLock(const CCompanionLock&) = delete;
    CCompanionLock& operator=(const CCompanionLock&) = delete;

    // Takes the operation lock, waiting at most `waitMs`; false with the reason in `error`.
    bool Lock(const CFileDirectory& directory, std::string& error,
              unsigned waitMs = kLockWaitLimitMs);
    void Unlock();

    // Takes the claim mark without waiting (the operation lock held). False when another
    // user holds it.
    bool TakeMark();
    // Another user, still alive, holds the claim mark.
    bool OtherHoldsMark() const;
    // The same for a user that has not opened the companion yet: opens it first (false
    // when it cannot be opened, with the reason in `error`).
    bool OtherHoldsMark(const CFileDirectory& directory, std::string& error);
    void ReleaseMark();

private:
    bool Open(const CFileDirectory& directory, std::string& error);
    bool StillNamed(const CFileDirectory& directory) const;
    CDescriptor Fd; // closing it drops both locks
    bool MarkHeld = false;
};

// What taking the engine lock came to.
enum class EngineLock { Taken, HeldByOther, Failed };

// The engine companion "<file>.engine" of a schedule file: one engine per schedule file. The
// engine that runs the file holds a lock on it for its whole life, which the system drops
// when that process ends, however it ends; the file holds its process id as text. Created
// and replaced as the lock companion is (private to its owner, never through a link).
class CEngineLock {
public:
    static constexpr const char* kEngineSuffix = ".engine";

    CEngineLock() = default;
    CEngineLock(const CEngineLock&) = delete;
    CEngineLock& operator=(const CEngineLock&) = delete;

    // Takes the lock of the file at `filePath` for the life of this object, without
    // waiting. HeldByOther: another live process has it, `holder` is its process id (0 when
    // it cannot be told). Failed: the companion cannot be opened or locked (`error`).
    EngineLock Take(const std::string& filePath, pid_t& holder, std::string& error);
    bool IsHeld() const { return Fd.IsValid(); }

private:
    CDescriptor Fd; // the system drops the lock with the last descriptor of this process
};

// Removes, in `directory`, what killed writers of its file left: "<name>.tmp", the unique
// copies ".<name>.XXXXXX", and "<name>.XXXXXX" as older writers named their temporary files
// (never a companion), where they are regular files of this user. Only for a caller that
// holds the file's exclusive operation lock (or is its only writer): no live writer can own
// one then.
void RemoveStaleTemporaries(const CFileDirectory& directory);

// Opens `path` for appending, creating it with `mode` when missing, without following a
// link that a user other than root (or this user) could have planted: the directory is
// reached by OpenDirectoryWithoutPlantedLinks (path_walk.h); the file itself is never
// reached through a link, and must be a regular file with one name. -1 with the reason in
// `error`.
int OpenForAppendWithoutPlantedLinks(const std::string& path, int mode, std::string& error);

// The two steps of OpenForAppendWithoutPlantedLinks, for a caller that appends to one file
// many times: the directory that holds the last component of `path`, opened as above, with
// that component in `name` (-1 with the reason in `error`); and the file `name` in it, opened
// for appending as above, with `shownPath` naming it in `error`.
int OpenParentWithoutPlantedLinks(const std::string& path, std::string& name, std::string& error);
int OpenForAppendIn(int directoryFd, const std::string& name, int mode,
                    const std::string& shownPath, std::string& error);
