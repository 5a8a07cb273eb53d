#pragma once

#include "companion_files.h"
#include "file_descriptor.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// Reading one version of a file and replacing a file by rename: the one place for these
// rules, used for every file the suite rewrites (the schedule file and the other profile
// files, the registry hives, the run history, the service unit, the editor's copies).
//
//  - A file is reached through its directory's descriptor (CFileDirectory: opened by a walk
//    that follows no link another user could have planted, and judged once), never by its
//    path again, so that a rename of the path meanwhile cannot move the work elsewhere.
//  - No link is followed: files are opened with O_NOFOLLOW, and a temporary file is always
//    created anew (O_EXCL), so that a link planted at its name is never written through.
//  - What is read is judged on the opened descriptor (OpenTrustedFile): a regular file this
//    process may trust. A read reads one version: a file that changes while it is read, or
//    that a writer still has open, is read again or reported as being written.
//  - A replacement keeps the mode and, where permitted (root, or a member of the group), the
//    owner of the file it replaces; a new file gets the caller's mode less the umask. The
//    temporary file is private to its owner until it is written.
//  - The temporary file and then the directory are flushed to the disk, so that a crash
//    leaves the old version or the new one, and the rename itself survives it. Only a scratch
//    copy that nobody reads after a crash is spared the flushes (MarkScratchDirectory).
//  - A version-checked replace puts its file in place only while the file is still the
//    version read: the two are swapped in one step (RENAME_EXCHANGE) and swapped back when
//    another writer came in between, so that nothing another program wrote is lost.
//
// The temporary files it writes are named as companion_files.h names every file beside a
// file (CompanionName, UniqueTemporaryPrefix), and RemoveStaleTemporaries there is the one
// cleaner of what killed writers left.

// What identifies one version of a file on disk: the file (device and inode), its size, and
// the times of its last change of contents and of any change at all. Every rewrite renames
// a new file into place, and a change made in place moves the change time, which no program
// can set back.
struct CFileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    long long ModifiedSeconds = 0;
    long ModifiedNanoseconds = 0;
    long long ChangedSeconds = 0;
    long ChangedNanoseconds = 0;
    bool operator==(const CFileIdentity&) const = default;
};

CFileIdentity IdentityOf(const struct stat& st);

// Reads everything from the current position of `fd` to its end into `data` (appended).
// False, with errno set, on a read error.
bool ReadAll(int fd, std::string& data);

// No program has the file of `fd` (opened read-only) open for writing, as far as the system
// can tell (see the definition).
bool NobodyWrites(int fd);

// What a read of one version came to.
enum class ReadOutcome {
    Read,     // `data` is one whole version of the file, `st` its identity
    Changing, // the file kept changing, or a writer kept it open, while it was read
    Failed,   // a system error (errno)
};

// Reads the whole file of `fd` (opened read-only) as one version: the file must show the
// same identity before and after the reading, and nobody may have it open for writing. A
// writer that rewrites the file in place (a text editor saving over it, a shell's '>') would
// otherwise leave a mixture of two versions or a half-written one; the reading is tried
// again a few times, then given up.
ReadOutcome ReadOneVersion(int fd, std::string& data, struct stat& st);

// Opens the file of `directory` as OpenTrustedFile does and reads one version of it into
// `data`, with its identity. A missing file reads as an empty one whose identity names no
// file. Otherwise than Read, the reason is in `error`. With `held`, the file read is kept
// open there, so that its inode cannot pass to a newer version while it is remembered. With
// `found`, what the open found on the descriptor (see OpenTrustedFile); Unreadable when the
// file opened but could not be read.
ReadOutcome ReadTrustedVersion(const CFileDirectory& directory, std::string& data,
                               CFileIdentity& identity, std::string& error,
                               CDescriptor* held = nullptr, TrustedOpen* found = nullptr);

// Marks the directory of `directoryFd` as holding scratch copies only: files that nobody
// reads after a crash (the editor's private working copy, thrown away with its directory
// by the next editor). Replacements in it are not flushed to the disk; they are still
// renamed into place whole. Unmarked again with `scratch` false.
void MarkScratchDirectory(int directoryFd, bool scratch);

// Which temporary file a replacement writes first.
enum class TemporaryName {
    Fixed,  // "<name>.tmp": the caller holds the file's lock, or is its only writer
    Unique, // ".<name>.XXXXXX": for a writer that holds no lock
};

// What a replacement came to.
enum class ReplaceOutcome {
    Done,       // the file is the new text
    Superseded, // the file is no longer the version expected: left as another writer left it
    Failed,     // the reason is in `error`; the file is as it was, no temporary file is left
};

struct CReplacement {
    std::string_view Text;
    unsigned NewMode = 0644; // the mode of a new file, less the umask
    // A new file gets NewMode exactly, whatever the umask: for a file that others must be
    // able to read (a machine-wide setting, a service unit).
    bool NewModeExact = false;
    TemporaryName Temporary = TemporaryName::Fixed;
    // When given, the file is replaced only while it is still this version (or still
    // missing, when it names no file); the lock must be held.
    const CFileIdentity* Expected = nullptr;
};

// Replaces the file of `directory` with `replacement.Text` by the rules above. With
// `written`, the new file is kept open read-only there (a descriptor open for writing would
// tell every reader that the file is being written, see NobodyWrites), with its identity in
// `writtenIdentity`; where it cannot be opened again, `written` stays invalid.
ReplaceOutcome ReplaceFile(const CFileDirectory& directory, const CReplacement& replacement,
                           std::string& error, CDescriptor* written = nullptr,
                           CFileIdentity* writtenIdentity = nullptr);
