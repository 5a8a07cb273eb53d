#pragma once

#include "event_keys.h"
#include "profile_file.h"
#include "schedule_event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The reader and writer of the schedule file, the only thing the editor and the engine
// share, with the FileStatus handshake by which the editor says that the events changed
// and the engine says that it has looked. One short-lived object per task; destroying it
// always writes the final status.
//
// Status values of SchedulerSetup/FileStatus.
inline constexpr const char* kChangesMade = "CHANGES_MADE";
inline constexpr const char* kChangesSeen = "CHANGES_SEEN";
inline constexpr const char* kLocked = "LOCKED";

// The file at `path` holds text but no section at all: it is not a schedule file, and no
// program writes into it (Open fails with that reason).
bool IsNotAScheduleFile(const std::string& path);

// What the engine's look at the schedule file found (CScheduleFile::Look).
enum class ScheduleLook {
    Read,         // one whole version, with sections: its events can be read
    NoSections,   // one whole version without any section (empty, or not a schedule file)
    Missing,      // there is no file
    BeingWritten, // another program is writing it in place: to be read whole at a later look
    Failed,       // it cannot be read (Failure says why)
    Untrusted,    // another user could have written it: nothing of it may be used (Failure)
};

// What opening the schedule file found, as the opened file showed it (CScheduleFile::OpenFile,
// and Found after a Look). Failure says why in the system's words for every outcome but
// Opened.
enum class ScheduleOpen {
    Opened,       // taken, with sections
    NoSections,   // taken, without any section: empty, or missing and made by the release
    NotASchedule, // text but no section: let go at once, nothing written into it
    Held,         // stayed LOCKED by another program (or a stop came while waiting)
    Missing,      // neither the file nor its directory could be had (Look: no file)
    Untrusted,    // another user could have written the file, its directory or the way there
    NotRegular,   // a directory, a pipe or a device: opening it could block
    Unreadable,   // the system refused to open or read it
};

// The engine does not use the file at all: it is refused (untrusted, not a regular file, or
// unreadable) rather than missing, held or without sections.
bool IsRefused(ScheduleOpen found);

class CScheduleFile {
public:
    // An object that has opened nothing yet; the engine then calls Open.
    CScheduleFile();
    // Opens the file at once (the editor), keeping the result in IsOpen.
    explicit CScheduleFile(const std::string& path);
    // The same with the profile object an earlier object of this program left on the same
    // file (TakeProfile): while the file is still the version that object last read or
    // wrote, its parsed model is used instead of parsing the file again.
    CScheduleFile(const std::string& path, std::unique_ptr<CProfileFile> kept);
    // Closes: writes the final status, whether or not Open succeeded.
    ~CScheduleFile();
    CScheduleFile(const CScheduleFile&) = delete;
    CScheduleFile& operator=(const CScheduleFile&) = delete;

    // Expands the path, judges the file as it opens it (a refused file is not taken, and
    // nothing is made beside it), waits out LOCKED (10 readings a second apart) and locks
    // the file, lists its sections and settles LogFile. A file that holds text but no
    // section is not a schedule file: it is let go at once, with nothing written into it.
    // Found and Failure keep the outcome.
    ScheduleOpen OpenFile(const std::string& path);
    // OpenFile for a caller that needs only to know whether the file had sections.
    bool Open(const std::string& path) { return OpenFile(path) == ScheduleOpen::Opened; }
    // The editor's re-open before each use: opens again when the last Open failed, then
    // reads LogFile again. Returns IsOpen.
    bool Reopen();
    // Releases the file: CHANGES_MADE when this object changed it or found it so (and did
    // not mark the changes seen), else CHANGES_SEEN. An object that does not hold the file
    // writes nothing.
    // Event writes are kept back until this status write and reach the disk in the same
    // rewrite; false when that rewrite failed (the changes are then not in the file).
    bool Close();
    // Takes the file: reads the status and writes LOCKED in one indivisible step, waiting
    // (10 readings a second apart) while another live program holds it. LOCKED that no live
    // program holds is taken at once and counts as unseen changes. False after 10 readings
    // that found it held, on a stop request, or when the file cannot be used (FailureReason).
    bool Lock();
    // This object holds the file: its last Open took it (also when that Open then found no
    // sections) and Close has not released it since.
    bool GotLock() const { return Locked; }
    // Why the last Open (or Look) found no file to use, in the system's words; empty when it
    // found one with sections.
    const std::string& Failure() const { return FailureReason; }
    // What the last OpenFile or Look found.
    ScheduleOpen Found() const { return FoundFile; }
    // The sections listed by the last Open or Look hold at least one event section (valid or
    // not).
    bool HoldsEvents() const;
    // The editor's Save: replaces the whole file, which this object holds, with a copy of
    // `source` that carries CHANGES_MADE, in one rewrite under the profile's lock. False
    // with the reason in `error`; the file is then as it was.
    bool ReplaceWithCopy(const std::string& source, std::string& error);

    // A look at the file at `path` without taking it or writing anything, as a reader may
    // (every rewrite is atomic): the sections are listed, and every later read of this
    // object comes from the version found then. True when the file had sections.
    bool OpenToRead(const std::string& path);
    // The keys of `section` as this object reads them, one "key=value" line each in file
    // order; SchedulerSetup's FileStatus is left out, so that two versions of the file that
    // differ only in their status give the same text.
    std::string SectionText(const std::string& section);

    // The version of the file that this object's last Close left with CHANGES_SEEN, taken
    // while it still held the file; unknown when that Close left another status or failed.
    // While the file is still this version, no program has taken or changed it since.
    CProfileVersion TakeReleasedVersion() { return std::move(ReleasedVersion); }
    // Hands on the profile object of a file this object no longer holds, for the next
    // object of this program that opens the same file; null while it still holds it.
    std::unique_ptr<CProfileFile> TakeProfile();

    // The status found when this object locked the file was CHANGES_MADE (in any case).
    bool HasUnseenChanges() const;

    // --- The engine's look at the file at a pass. ---
    // Reads one whole version of the file without taking it and without writing anything:
    // a reader needs no lock, since every rewrite is renamed into place, and a version that
    // another program changes in place while it is read is not used (BeingWritten). The
    // status, LogFile and every event are then read from that version alone. Whoever holds
    // the file LOCKED holds up nothing here: what is read is the last complete version.
    ScheduleLook Look(const std::string& path);
    // The version looked at asks to be read again: its status is CHANGES_MADE (in any
    // case), or LOCKED that no live program holds (left by one that ended while holding
    // the file, which may have changed it).
    bool AsksForReread() const;
    // The version looked at is LOCKED by a program that is still alive: it will write its
    // own status when it lets the file go.
    bool HeldByOther() const { return HolderAlive; }
    // The version looked at is owed a status write: it asks to be read again (and nobody
    // holds it), or it names no run log, or there is no file at all.
    bool OwesAnswer() const;
    // Marks the version looked at seen (CHANGES_SEEN), or, where it names no run log (a
    // missing file: created), writes LogFile and leaves CHANGES_MADE so that the next look
    // reads it again, as the editor's first open of a new file does. The write replaces only
    // the version looked at: a newer one that another program put in place meanwhile, by a
    // rename or in place, is left as it is (Superseded) and is never marked seen unread.
    ProfileReplace AnswerLook(unsigned lockWaitMs);
    // What identifies the version looked at (or, after AnswerLook, the version written);
    // a known version stays open so that its inode cannot pass to another file.
    CProfileVersion LookedVersion() const {
        return Profile ? Profile->CurrentVersion() : CProfileVersion();
    }
    const CFileIdentity* LookedIdentity() const {
        return Profile ? &Profile->ReadIdentity() : nullptr;
    }
    // A digest of the version looked at without its status line: two versions that differ
    // only in their status have the same digest.
    std::uint64_t ContentDigest();
    // Write the status at once, together with any event writes kept back until now; false
    // when that could not be written.
    bool MarkChangesSeen();
    bool MarkChangesMade();

    // The engine's walk over the event sections: reads the next one into `event`, with
    // `ok` telling whether every key was accepted. A section that holds "Event:" but names
    // no event ("Old Event:x", "Event:") comes back with `ok` false and the section's name
    // as the event's Name, unread. False when the list is used up.
    bool ReadNextEvent(CScheduleEvent& event, bool& ok);
    // Reads section "Event:" + name into `event`; false on the first key that fails.
    bool ReadEvent(const std::string& name, CScheduleEvent& event);
    // Replaces `names` with the names of all event sections, in file order. The sections
    // are listed again first, so the list includes this object's own writes and deletes.
    std::uint16_t ListEventNames(std::vector<std::string>& names);
    // No event of this name exists, without regard to case.
    bool IsNameFree(const std::string& name);
    // Writes `event` into section "Event:" + name. False, and nothing of the event written,
    // when the name or a value cannot be written (a line break, a ']' in the name).
    bool WriteEvent(const std::string& name, const CScheduleEvent& event);
    // Removes section "Event:" + name with all its keys.
    bool DeleteEvent(const std::string& name);
    // Sets the run-log path and writes it to SchedulerSetup/LogFile. The path keeps its case
    // (file names are case-sensitive here). False when the path cannot be written (a line
    // break); LogFile is then unchanged.
    bool SetLogFile(const std::string& path);

    // Fields, in record order.
    std::string FileName;
    std::string LastStatus;
    std::string LogFile;
    std::int32_t SectionListLength = 0;
    // The section names as listed, with no 1000-character cap: every event section is
    // seen, however many there are. SectionListLength counts them as a NUL-separated list.
    std::vector<std::string> SectionList;
    std::size_t SectionCursor = 0;
    bool HasSections = false;
    bool ChangesMade = false;
    bool IsOpen = false;
    // Why the last ReadEvent returned false; empty after one that succeeded.
    CEventRejection Rejection;

private:
    std::unique_ptr<CProfileFile> Profile;
    bool Locked = false; // the last Open took the file, and Close has not released it
    // The version this object holds says LOCKED: seen by a write of an event, or written by
    // this object, and no other status written since.
    bool ShowsLocked = false;
    std::string FailureReason;
    CProfileVersion ReleasedVersion;
    bool HolderAlive = false;    // Look: LOCKED by a live program
    bool LogFileMissing = false; // Look: the version names no run log
    bool LookedMissing = false;  // Look: there is no file
    ScheduleOpen FoundFile = ScheduleOpen::Missing;
    // The outcome of a read or a claim that failed, from what the profile found when it
    // opened the file.
    ScheduleOpen RefusalOfProfile() const;
    // Why a file taken (or looked at) has no sections.
    std::string NoSectionsText() const;
    void ReleaseFile();
    void ListSections();
    void ReadLogFile();
    bool WriteStatus(const char* status);
};
