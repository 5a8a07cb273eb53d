#pragma once

#include "schedule_event.h"
#include "schedule_merge.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CProfileFile;
class CScheduleFile;

// Creates a schedule file that does not exist yet by opening it once (its first open writes
// the run-log path). True when the file is there afterwards.
bool CreateScheduleFile(const std::string& path);

// Something the schedule could not do; the file it names is left as it was.
struct CScheduleFault {
    enum class Kind {
        CannotOpen,   // the working copy or the schedule file cannot be opened (held LOCKED)
        CannotCreate, // the chosen schedule file did not exist and could not be created
        CannotRead,   // the schedule file `Path` could not be copied into the working copy
        CannotSave,   // the working copy could not go into the schedule file `Path`
        KeptChanging, // Save gave up: another program changed `Path` at every attempt
    };
    Kind What = Kind::CannotOpen;
    std::string Path;
    std::string Reason; // in the system's words; empty where there is none
};

// Whose version Save keeps of the events both the editor and another writer changed.
enum class ConflictChoice { Mine, Theirs, Cancel };

// What the schedule asks, and tells, the user while it changes: the editor's dialogs and
// message boxes in the program, plain functions in tests. A question left empty is answered
// as the comment says.
struct CScheduleQuestions {
    // Save option 2: write this change into the schedule file now? (Empty: no.)
    std::function<bool()> SaveNow;
    // Events of the working copy that cannot be read, by name with the reason; they are left
    // out of the events either way.
    std::function<void(const std::vector<std::pair<std::string, std::string>>&)> Unreadable;
    // Save found events that both sides changed, differently. (Empty: cancel.)
    std::function<ConflictChoice(const std::vector<CMergeConflictItem>&)> Conflicts;
    std::function<void(const CScheduleFault&)> Fault;
};

// The schedule being edited, without any window: the schedule file and the private working
// copy it was copied to, the events read from the working copy, and the rules that carry a
// change between the two files. Every change goes to the working copy first, and to the
// schedule file as well at once, after asking, or only on Save, as the save option says; the
// file that got it is left with CHANGES_MADE for the engine. Save never drops what another
// writer put into the schedule file meanwhile: it merges the editor's changes into the file as
// it is then. It also tells when somebody else changed the schedule file, once per change.
class CEditedSchedule {
public:
    // The most events a schedule holds.
    static constexpr std::size_t kMaxEvents = 1000;

    CEditedSchedule(std::string schedulePath, std::string workingCopyPath,
                    CScheduleQuestions questions);
    ~CEditedSchedule();
    CEditedSchedule(const CEditedSchedule&) = delete;
    CEditedSchedule& operator=(const CEditedSchedule&) = delete;

    const std::string& SchedulePath() const { return Schedule; }
    const std::string& WorkingCopyPath() const { return Working; }

    // Reads every event of the working copy afresh; events that cannot be read are told to
    // Unreadable and dropped. The number of events loaded (0 when the copy cannot be opened).
    std::uint16_t Reload();
    const std::vector<std::unique_ptr<CScheduleEvent>>& Events() const { return EventList; }
    // The event of that name, with case.
    const CScheduleEvent* FindEvent(const std::string& name) const;
    bool IsFull() const { return EventList.size() >= kMaxEvents; }

    // Whether a name can be an event's: not empty, and a section name the file can hold
    // (no ']' or line break).
    enum class NameCheck { Fine, Empty, NotWritable };
    static NameCheck CheckEventName(const std::string& name);

    // What one single change did: `Done` is its result on the working copy; `Pending` that it
    // is in the working copy only and waits for Save (the document is then modified).
    struct CChangeResult {
        bool Done = false;
        bool Pending = false;
    };
    using Change = std::function<bool(CScheduleFile&)>;
    // Applies `change` to the working copy (with CHANGES_MADE), then to the schedule file
    // when the save option says so (0, or 2 with a "save now" answer).
    CChangeResult Apply(const Change& change);
    // The single changes; the events in memory are read again by Reload, except for
    // SetEnabled, which changes them in place (for each name, the event of that name).
    CChangeResult Add(const CScheduleEvent& event);
    CChangeResult Delete(const std::string& name);
    CChangeResult Replace(const CScheduleEvent& oldEvent, const CScheduleEvent& newEvent);
    CChangeResult SetEnabled(const std::vector<std::string>& names, bool enabled);

    // Writes every event of the list into the working copy, after deleting every event
    // section it had. False when the working copy cannot be opened or a write fails.
    bool SaveAll();

    enum class SaveResult {
        Failed,      // the schedule file is as it was; the changes stay in the working copy
        Saved,       // the working copy, or the merge of both sides, is in the schedule file
        SavedMerged, // as Saved, and the merged file was loaded into the working copy
    };
    // Save: the working copy goes over the schedule file when nobody else changed the file
    // since the editor read it; otherwise the editor's changes are merged into the file as it
    // is now, Conflicts choosing the version of every event both changed, and the merged
    // file is loaded.
    SaveResult SaveToSchedule();
    // Copies the working copy over the schedule file as it is.
    bool CopyToSchedule() { return CopyToSchedule(nullptr, nullptr); }
    // Save As: `path` becomes the schedule file and gets the working copy with every event
    // of the list; on failure the schedule file stays the one it was.
    bool SaveAs(const std::string& path);
    // Makes `path` the schedule (created when it does not exist) and loads it into the
    // working copy and the events; false (nothing changed) when it cannot be created or read.
    bool Load(const std::string& path);

    // Remembers the working copy, as it is now, as the version of the schedule file the
    // editor read: Save merges against it, and a change of the file is told from it. Called
    // whenever the working copy has just been made from the schedule file.
    void NoteScheduleRead();
    // After the editor wrote a single change into the schedule file itself: the file as it
    // is now is the editor's own doing, so it is no change to offer to load, unless
    // `knownBefore` is false (it held another writer's change not loaded yet).
    void NoteOwnScheduleChange(bool knownBefore);
    // The schedule file holds nothing but what the editor read or wrote itself (its status
    // aside).
    bool KnowsSchedule() const;
    // When the schedule file changed since the editor read it, by anyone but the editor and
    // the engine's status writes, asks `loadIt` once per change whether to load it again, and
    // loads it on yes. Nothing while a save or another offer is asking. True when it loaded.
    bool OfferReload(const std::function<bool()>& loadIt);

    // The file exists and is not read-only.
    bool IsScheduleWritable() const;
    // The names of the working copy's events that cannot be read; none when the working
    // copy cannot be opened.
    std::optional<std::vector<std::string>> UnreadableEvents() const;

private:
    // With `expected`, only while the schedule file's content is still that text (false
    // with `changed` set otherwise, and no fault); the content it leaves is then the one
    // the editor knows of.
    bool CopyToSchedule(const std::string* expected, bool* changed);
    // Applies `plan` (and the editor's run-log location, when only the editor changed it) to
    // the schedule file under its lock, while its content is still `expected`.
    bool MergeIntoSchedule(const CMergePlan& plan, const std::string& logFile,
                           const std::string& expected, bool& changed);
    void Tell(CScheduleFault::Kind what, const std::string& path = {},
              const std::string& reason = {}) const;

    std::string Schedule;
    std::string Working;
    CScheduleQuestions Questions;
    std::vector<std::unique_ptr<CScheduleEvent>> EventList;
    // The working copy's profile object as the last load released it, with its parsed model.
    std::unique_ptr<CProfileFile> WorkingProfile;
    // The schedule file as the editor last read it; Save merges against it.
    CScheduleSnapshot Base;
    bool BaseKnown = false;
    // The content of the schedule file the editor knows of (read or written by itself), and
    // the last content it offered to load.
    std::string KnownContent;
    std::string OfferedContent;
    bool Busy = false; // a save or an offer is asking the user
};
