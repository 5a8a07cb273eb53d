#pragma once

#include "file_replace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

// Profile (INI) files: "[section]" headers followed by "key=value" lines. Section and key
// names are matched without regard to case, names and values are read with the blanks
// around them removed, and the first of duplicate sections or keys wins. Lines that are
// neither a header nor a key line are kept as they are. LF, CRLF (and lone CR) line ends
// are all read; a rewrite keeps every line's own line end, and lines it adds end as the
// file's first line does. A section that appears twice is listed once, and removing a
// section removes every section of that name.
//
// Every operation is indivisible against other processes: a rewrite holds the exclusive
// lock of the companion file "<file>.lock" (waited for a few seconds at most) and goes to a
// temporary file "<file>.tmp" in the same directory (with the original's mode and, where
// permitted, owner), is flushed to the disk and renamed over the original, so that a reader
// never sees a torn file and a crash never leaves one; a read reads one version. A missing
// file reads as an empty one.
//
// The files are reached through their directory, opened once and checked on its
// descriptor (see companion_files.h): for root it must be owned by root and writable by
// nobody else, and a file root reads must be root's and writable by nobody else. No file
// is opened through a link; the companions are created readable by their owner only.
//
// Writes are refused (false, nothing written) when their text could not be read back as
// written: a section name that is empty or holds ']', a key that is empty, holds '=' or
// starts with '[', and any name or value holding a line break (CR or LF) or a NUL byte.

// Reads section/key. The value with its surrounding blanks removed, or `defaultValue` when
// there is no such key; either cut to size - 1 characters, as a buffer of `size` holds it.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::size_t size,
                              const std::string& file);

// The names of all sections in file order, each once (the first spelling of names that are
// equal without regard to case).
std::vector<std::string> ReadProfileSectionNames(const std::string& file);

// Sets section/key to `value`, creating the file, the section (at the end of the file) and
// the key (at the end of its section) as needed, or replacing the value in place.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& file);

// Removes the section with all its lines. True also when there was no such section.
bool DeleteProfileSection(std::string_view section, const std::string& file);

// Removes a profile file together with its companion files ("<file>.lock", and a
// "<file>.tmp" that a writer killed mid-rewrite left). Only for a file no other process
// uses any more, such as a private working copy: the lock file must outlive every user of
// the file. True when the file is gone afterwards.
bool DeleteProfileFile(const std::string& file);

// The keys of one section as one indivisible read saw them, in file order.
class CProfileSection {
public:
    // The value of `key` (first of duplicates) or `defaultValue`, cut to size - 1 characters.
    std::string Get(std::string_view key, std::string_view defaultValue, std::size_t size) const;
    // The same without a copy: a view into this object or into `defaultValue`.
    std::string_view Find(std::string_view key, std::string_view defaultValue,
                          std::size_t size) const;
    std::size_t Size() const { return Entries.size(); }
    std::string_view Key(std::size_t i) const { return Piece(Entries[i].Key); }
    std::string_view Value(std::size_t i) const { return Piece(Entries[i].Value); }
    void Add(std::string_view key, std::string_view value);
    void Clear();

    bool Exists = false;

private:
    // Names and values live in one buffer: one allocation per section, not two per key.
    struct CPiece {
        std::size_t Begin = 0;
        std::size_t Length = 0;
    };
    struct CEntry {
        CPiece Key;
        CPiece Value;
    };
    std::string_view Piece(CPiece piece) const {
        return std::string_view(Text).substr(piece.Begin, piece.Length);
    }
    std::string Text;
    std::vector<CEntry> Entries;
};

// Key names checked once for many writes of the same keys: an editor's save writes the same
// sixteen for every event, and each write then copies them without checking them again. The
// names are kept without the blanks around them.
class CProfileKeys {
public:
    explicit CProfileKeys(std::span<const std::string_view> keys);
    // Every key could be written (IsWritableProfileKey).
    bool IsWritable() const { return Writable; }
    // No two keys are equal without regard to case.
    bool IsDistinct() const { return Distinct; }
    std::size_t Size() const { return Names.size(); }
    std::string_view Name(std::size_t i) const { return Names[i]; }

private:
    std::vector<std::string> Names;
    bool Writable = true;
    bool Distinct = true;
};

// When a write reaches the disk.
enum class ProfileWrite {
    Now,      // in its own rewrite, together with every deferred write before it
    Deferred, // kept in this object until the next Now write or Flush
};

struct CProfileModel;
struct CProfilePlace;
enum class TrustedOpen; // companion_files.h

// One version of a profile file that a CProfileFile read or wrote, kept open so that its
// inode cannot pass to a newer version while it is remembered.
class CProfileVersion {
public:
    CProfileVersion() = default;
    CProfileVersion(std::string path, CDescriptor held, const CFileIdentity& identity);

    bool IsKnown() const { return Held.IsValid(); }
    const CFileIdentity& KnownIdentity() const { return Identity; }
    // The file is still this version: opened now through its directory (both checked as
    // every profile access checks them, never through a link), the descriptor shows the
    // same identity. Takes no lock and writes nothing; false when it cannot tell.
    bool IsCurrent() const;

private:
    std::string Path;
    CDescriptor Held;
    CFileIdentity Identity;
};

// What a claim of a profile file came to.
enum class ProfileClaim {
    Taken,  // this object holds the claim now
    Busy,   // another user, still alive, holds it
    Failed, // the file could not be locked, read or written (see Error)
};

struct CProfileClaim {
    ProfileClaim Outcome = ProfileClaim::Failed;
    std::string Found; // the value read, cut as ReadString cuts it
    // The value read was the claim's own value although nobody held the claim: left by a
    // user that ended while holding the file.
    bool Stale = false;
    std::string Error;
};

// What a replace of the version read came to (CProfileFile::ReplaceReadVersion).
enum class ProfileReplace {
    Written,    // the file is the version read with the keys set
    Superseded, // another program changed the file since it was read: left as it is now
    Failed,     // the lock could not be had or the file could not be written (LastError)
};

// What CProfileFile::VisitSection calls with each key and value: the caller's function,
// reached through one pointer and called directly. A std::function in its place cost as much
// as the matching of the keys it passed on (bench_schedule_file's BM_EngineRead, 16,000 keys
// a read). Refers to the function without a copy: it lives only for the call it is made for.
class CKeyValueUse;
template <typename F>
concept KeyValueFunction = !std::is_same_v<std::remove_cvref_t<F>, CKeyValueUse> &&
                           std::is_invocable_v<F&, std::string_view, std::string_view>;

class CKeyValueUse {
public:
    template <KeyValueFunction F>
    CKeyValueUse(F&& use) // implicit: callers pass their lambda as it is
        : Function(const_cast<void*>(static_cast<const void*>(std::addressof(use)))),
          Call([](void* function, std::string_view key, std::string_view value) {
              (*static_cast<std::remove_reference_t<F>*>(function))(key, value);
          }) {}

    void operator()(std::string_view key, std::string_view value) const {
        Call(Function, key, value);
    }

private:
    void* Function;
    void (*Call)(void* function, std::string_view key, std::string_view value);
};

// One profile file held open by one user, for many operations in a row. It keeps the
// parsed file while the file on disk is unchanged (same inode, size and modification time)
// instead of parsing it again for each key, and can defer writes so that a batch of them is
// one rewrite. Deferred writes are replayed onto the file as it is when they are flushed, so
// a change that another process made in between is not lost. Reads see this object's
// deferred writes. The destructor flushes what is still deferred.
class CProfileFile {
public:
    explicit CProfileFile(std::string path);
    ~CProfileFile();
    CProfileFile(const CProfileFile&) = delete;
    CProfileFile& operator=(const CProfileFile&) = delete;

    const std::string& Path() const { return FilePath; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::size_t size);
    // All keys of one section, for reading many keys of it at the cost of one.
    CProfileSection ReadSection(std::string_view section);
    // The same into `into`, reusing its storage; true when the section exists.
    bool ReadSection(std::string_view section, CProfileSection& into);
    // The same without a copy: calls `use` with each key and value of the section, in file
    // order. The texts stay valid until the next call on this object. True when the
    // section exists.
    bool VisitSection(std::string_view section, CKeyValueUse use);
    std::vector<std::string> ReadSectionNames();
    // The same into `names`, in place of what it held, reusing the storage of its strings: a
    // caller that lists the sections again and again allocates nothing for names it had.
    void ReadSectionNames(std::vector<std::string>& names);
    // Reads the file as every read does (a held snapshot answers without a look at it), for
    // a caller that wants to know what the read found (ReadFailed, LastOpen) before it asks
    // for anything in the file.
    void Read() { RefreshForRead(); }
    // The file holds text (a line that is neither blank nor a ';' comment) but no section at
    // all: it is not a profile file, and a caller that keeps a section of its own in the file
    // should write nothing into it.
    bool HoldsTextButNoSection();

    // False when the text cannot be written (see above) or, for a write made Now, when the
    // rewrite failed; deferred writes then stay deferred for the next attempt. A write that
    // changes nothing in the file does not rewrite it.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                     ProfileWrite when = ProfileWrite::Now);
    // Several keys of one section in one operation, in the given order: all of them or,
    // when one cannot be written, none.
    bool WriteStrings(std::string_view section,
                      std::span<const std::pair<std::string_view, std::string_view>> values,
                      ProfileWrite when = ProfileWrite::Now);
    // The same with keys checked before: values[i] is the value of keys.Name(i). False, and
    // nothing written, also when the counts differ or a key could not be written.
    bool WriteStrings(std::string_view section, const CProfileKeys& keys,
                      std::span<const std::string_view> values,
                      ProfileWrite when = ProfileWrite::Now);
    bool DeleteSection(std::string_view section, ProfileWrite when = ProfileWrite::Now);
    // Writes the deferred writes in one rewrite. True when nothing was deferred.
    bool Flush();
    bool HasDeferredWrites() const;

    // Takes the file for a run of operations in one indivisible step, under the exclusive
    // lock: when another user that is still alive holds a claim on it, nothing is written
    // and the result is Busy; otherwise section/key is read and, unless it is empty, set to
    // `value`, and this object holds the claim until ReleaseClaim or its destruction (the
    // system drops it when the process ends, however it ends).
    CProfileClaim Claim(std::string_view section, std::string_view key, std::string_view value,
                        std::size_t size);
    void ReleaseClaim();

    // Replaces the whole file with a copy of the file `source`, with the given keys of
    // `section` set in the copy, in one rewrite under the exclusive lock; writes this object
    // had deferred are dropped with the text they were meant for. Hidden copies that an
    // earlier save killed before its rename left beside the file are removed. False, with
    // the reason in `error`, when it failed; the file is then as it was.
    bool ReplaceWithCopy(const std::string& source, std::string_view section,
                         std::span<const std::pair<std::string_view, std::string_view>> values,
                         std::string& error);

    // Sets the keys of `section` in the version of the file this object last read and puts
    // the result in place only while the file is still that version (or still missing, when
    // it was read missing), in one rewrite under the exclusive lock, waited for at most
    // `lockWaitMs`. Never replays onto a newer version: whoever changed the file since the
    // read, by a rename or in place, also while this rewrite is being renamed into place,
    // keeps the file as they left it (Superseded); the next read reads it afresh.
    ProfileReplace
    ReplaceReadVersion(std::string_view section,
                       std::span<const std::pair<std::string_view, std::string_view>> values,
                       unsigned lockWaitMs);

    // The last read found the file changing while it read it: another program is writing
    // it in place. The file then reads as unreadable until a read finds it steady.
    bool IsBeingWritten() const;
    // The last read could not read the file (it may exist): see LastError.
    bool ReadFailed() const;
    // What the last read found when it opened the file (the directory's judgement or the
    // opened descriptor's), so that a caller can tell a refused file from a missing one.
    TrustedOpen LastOpen() const;
    // The identity of the version this object last read or wrote.
    const CFileIdentity& ReadIdentity() const;
    // A digest of the whole text of the file as read, leaving out the line of `key` in
    // `section`: two versions that differ in that line only have the same digest.
    std::uint64_t DigestWithout(std::string_view section, std::string_view key);
    // Another user, still alive, holds the claim on the file (see Claim). Takes no lock
    // and writes nothing.
    bool ClaimHeldByOther();

    // Why the last operation that failed did so, in the system's words.
    const std::string& LastError() const;

    // The version of the file this object last read or wrote, when its model is that
    // version exactly (no write kept back, nothing it could not read); otherwise unknown.
    CProfileVersion CurrentVersion() const;

    // While held, reads answer from the version of the file this object last read (with its
    // own writes) instead of looking at the file again before each one. For a caller that
    // holds the file by an agreement of its own and reads many keys in a row: the reads then
    // all come from one version of the file. Writes still look at the file first, so a change
    // another process made is never written over.
    void HoldReadSnapshot(bool hold) { SnapshotReads = hold; }

private:
    // Brings the model up to date for a read, unless a held snapshot answers it.
    void RefreshForRead();

    std::string FilePath;
    std::unique_ptr<CProfileModel> Model;
    std::unique_ptr<CProfilePlace> Place;
    bool SnapshotReads = false;
};

// Whether a section name, key or value could be written and read back unchanged.
bool IsWritableProfileSection(std::string_view section);
bool IsWritableProfileKey(std::string_view key);
bool IsWritableProfileValue(std::string_view value);
