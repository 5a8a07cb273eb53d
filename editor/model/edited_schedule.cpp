#include "edited_schedule.h"

#include "file_copy.h"

#include "ascii_text.h"
#include "event_keywords.h"
#include "profile_file.h"
#include "schedule_file.h"

#include "qx_sch32.h"

#include <cerrno>
#include <cstring>

namespace {

// How often Save reads the schedule file again when another program changed it between the
// look and the write, before it gives up.
constexpr int kSaveAttempts = 3;

// Holds a flag set for the life of the object.
class CRaised {
public:
    explicit CRaised(bool& flag) : Flag(flag) { Flag = true; }
    ~CRaised() { Flag = false; }
    CRaised(const CRaised&) = delete;
    CRaised& operator=(const CRaised&) = delete;

private:
    bool& Flag;
};

} // namespace

bool CreateScheduleFile(const std::string& path) {
    bool opened = false;
    {
        CScheduleFile create(path);
        opened = create.Reopen() && create.Close();
    } // closing writes the file
    // Judged by the disk: an object can report open while its writes never got there.
    return opened && FileExists(path);
}

CEditedSchedule::CEditedSchedule(std::string schedulePath, std::string workingCopyPath,
                                 CScheduleQuestions questions)
    : Schedule(std::move(schedulePath)), Working(std::move(workingCopyPath)),
      Questions(std::move(questions)) {}

CEditedSchedule::~CEditedSchedule() = default;

void CEditedSchedule::Tell(CScheduleFault::Kind what, const std::string& path,
                           const std::string& reason) const {
    if (Questions.Fault)
        Questions.Fault({what, path, reason});
}

std::uint16_t CEditedSchedule::Reload() {
    // The profile object of the last load: a working copy unchanged since it was last
    // released is not parsed again.
    CScheduleFile work(Working, std::move(WorkingProfile));
    if (!work.Reopen()) {
        Tell(CScheduleFault::Kind::CannotOpen);
        return 0;
    }
    EventList.clear();
    std::vector<std::string> names;
    work.ListEventNames(names);
    EventList.reserve(names.size());
    // The events that cannot be read, with the reason, for one question after the load: a
    // file of many would otherwise ask as many times.
    std::vector<std::pair<std::string, std::string>> unreadable;
    for (const auto& name : names) {
        auto event = std::make_unique<CScheduleEvent>();
        if (work.ReadEvent(name, *event)) {
            EventList.push_back(std::move(event));
            continue;
        }
        unreadable.emplace_back(name, RejectionText(work.Rejection));
    }
    if (!unreadable.empty() && Questions.Unreadable)
        Questions.Unreadable(unreadable);
    if (work.Close())
        WorkingProfile = work.TakeProfile();
    return static_cast<std::uint16_t>(EventList.size());
}

const CScheduleEvent* CEditedSchedule::FindEvent(const std::string& name) const {
    for (const auto& event : EventList)
        if (event->Name == name)
            return event.get();
    return nullptr;
}

CEditedSchedule::NameCheck CEditedSchedule::CheckEventName(const std::string& name) {
    if (name.empty())
        return NameCheck::Empty;
    if (!IsWritableProfileSection("Event:" + name))
        return NameCheck::NotWritable;
    return NameCheck::Fine;
}

CEditedSchedule::CChangeResult CEditedSchedule::Apply(const Change& change) {
    {
        CScheduleFile work(Working);
        if (!work.Reopen()) {
            Tell(CScheduleFault::Kind::CannotOpen);
            return {};
        }
        // Writes reach the disk with the status write; a change the working copy refused
        // or could not store is not carried to the schedule file either.
        if (!change(work) || !work.MarkChangesMade())
            return {};
    }
    const int option = Scheduler_ReadSaveOption();
    const bool toSchedule =
        option == 0 || (option == 2 && Questions.SaveNow && Questions.SaveNow());
    bool written = false;
    if (toSchedule) {
        const bool known = KnowsSchedule();
        {
            CScheduleFile schedule(Schedule);
            if (!schedule.Reopen())
                Tell(CScheduleFault::Kind::CannotOpen);
            else
                written = change(schedule) && schedule.Close();
        }
        if (written)
            NoteOwnScheduleChange(known);
    }
    // What did not reach the schedule file stays in the working copy until Save.
    return {true, !written};
}

CEditedSchedule::CChangeResult CEditedSchedule::Add(const CScheduleEvent& event) {
    return Apply([&event](CScheduleFile& file) { return file.WriteEvent(event.Name, event); });
}

CEditedSchedule::CChangeResult CEditedSchedule::Delete(const std::string& name) {
    return Apply([&name](CScheduleFile& file) { return file.DeleteEvent(name); });
}

CEditedSchedule::CChangeResult CEditedSchedule::Replace(const CScheduleEvent& oldEvent,
                                                        const CScheduleEvent& newEvent) {
    return Apply([&](CScheduleFile& file) {
        if (!SameNoCase(oldEvent.Name, newEvent.Name)) {
            // A new name: the old event goes only once the new one is written.
            if (!file.WriteEvent(newEvent.Name, newEvent))
                return false;
            file.DeleteEvent(oldEvent.Name);
            return true;
        }
        file.DeleteEvent(oldEvent.Name);
        if (file.WriteEvent(newEvent.Name, newEvent))
            return true;
        file.WriteEvent(oldEvent.Name, oldEvent); // put the old one back rather than lose it
        return false;
    });
}

CEditedSchedule::CChangeResult CEditedSchedule::SetEnabled(const std::vector<std::string>& names,
                                                           bool enabled) {
    return Apply([&](CScheduleFile& file) {
        bool ok = true;
        for (const auto& name : names) {
            for (auto& event : EventList) {
                if (event->Name != name)
                    continue;
                event->Enabled = enabled;
                ok = file.WriteEvent(event->Name, *event) && ok;
                break;
            }
        }
        return ok;
    });
}

bool CEditedSchedule::SaveAll() {
    CScheduleFile work(Working);
    if (!work.Reopen()) {
        Tell(CScheduleFault::Kind::CannotOpen);
        return false;
    }
    std::vector<std::string> names;
    work.ListEventNames(names);
    bool ok = true;
    for (const auto& name : names)
        ok = work.DeleteEvent(name) && ok;
    for (const auto& event : EventList)
        ok = work.WriteEvent(event->Name, *event) && ok;
    return work.Close() && ok;
}

bool CEditedSchedule::CopyToSchedule(const std::string* expected, bool* changed) {
    std::string error;
    bool copied = false;
    if (FileExists(Schedule) && IsReadOnlyFile(Schedule)) {
        error = std::strerror(EACCES);
    } else {
        // The schedule file is taken (LOCKED) while it is replaced, and the replacement is
        // made under the profile's lock, so that no status write of the engine, built from
        // the old text, can be renamed over the new one. The copy carries CHANGES_MADE.
        CScheduleFile schedule(Schedule);
        if (!schedule.GotLock()) {
            error = schedule.Failure().empty() ? std::strerror(EBUSY) : schedule.Failure();
        } else if (expected && ReadScheduleContent(Schedule).Content != *expected) {
            // Changed between the caller's look and the lock: nothing is replaced.
            *changed = true;
            return false;
        } else {
            copied = schedule.ReplaceWithCopy(Working, error);
            // Read while the file is still held, so that it is this save's text and nobody
            // else's: the editor's own save is no change to offer to load.
            if (copied && expected)
                KnownContent = ReadScheduleContent(Schedule).Content;
        }
    }
    if (!copied)
        Tell(CScheduleFault::Kind::CannotSave, Schedule, error);
    return copied;
}

void CEditedSchedule::NoteScheduleRead() {
    Base = ReadScheduleSnapshot(Working);
    BaseKnown = true;
    KnownContent = Base.Content;
    OfferedContent.clear();
}

bool CEditedSchedule::KnowsSchedule() const {
    return BaseKnown && ReadScheduleContent(Schedule).Content == KnownContent;
}

void CEditedSchedule::NoteOwnScheduleChange(bool knownBefore) {
    if (BaseKnown && knownBefore)
        KnownContent = ReadScheduleContent(Schedule).Content;
}

bool CEditedSchedule::OfferReload(const std::function<bool()>& loadIt) {
    if (!BaseKnown || Busy || !FileExists(Schedule))
        return false;
    const std::string content = ReadScheduleContent(Schedule).Content;
    if (content == KnownContent || content == OfferedContent)
        return false;
    OfferedContent = content;
    bool yes = false;
    {
        CRaised asking(Busy);
        yes = loadIt();
    }
    return yes && Load(Schedule);
}

CEditedSchedule::SaveResult CEditedSchedule::SaveToSchedule() {
    // Without a version read (a schedule made without loading a file) there is nothing to
    // merge against: the working copy goes over the file as it is.
    if (!BaseKnown)
        return CopyToSchedule() ? SaveResult::Saved : SaveResult::Failed;
    CRaised saving(Busy);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        // The file is looked at without taking it, so that the engine is not kept waiting
        // while the user answers; the write checks under the lock that it is still this.
        CScheduleSnapshot theirs = ReadScheduleContent(Schedule);
        bool changed = false;
        if (theirs.Content == Base.Content) {
            // Nobody else changed it: the working copy is the whole schedule.
            if (CopyToSchedule(&theirs.Content, &changed)) {
                const std::string saved = KnownContent;
                NoteScheduleRead();
                KnownContent = saved;
                return SaveResult::Saved;
            }
            if (!changed)
                return SaveResult::Failed;
            continue;
        }
        // Changed by another writer (or by the editor's own single changes): the editor's
        // changes go into the file as it is now. Events the editor could not read and the
        // user kept (the schedule check) are the editor's too.
        theirs = ReadScheduleSnapshot(Schedule);
        const CScheduleSnapshot work = ReadScheduleSnapshot(Working);
        std::vector<CMergeEvent> mine;
        mine.reserve(EventList.size());
        for (const auto& event : EventList)
            mine.push_back({*event, true, {}});
        for (const CMergeEvent& event : work.Events)
            if (!event.Readable)
                mine.push_back(event);
        CMergePlan plan = MergeEvents(Base.Events, mine, theirs.Events, true);
        if (!plan.Conflicts.empty()) {
            const ConflictChoice choice =
                Questions.Conflicts ? Questions.Conflicts(plan.Conflicts) : ConflictChoice::Cancel;
            if (choice == ConflictChoice::Cancel)
                return SaveResult::Failed;
            if (choice == ConflictChoice::Theirs)
                plan = MergeEvents(Base.Events, mine, theirs.Events, false);
        }
        // The run-log location is the editor's when only the editor changed it.
        const std::string logFile =
            work.LogFile != Base.LogFile && work.LogFile != theirs.LogFile ? work.LogFile : "";
        if (MergeIntoSchedule(plan, logFile, theirs.Content, changed)) {
            // The editor shows the merged schedule and merges against it from now on.
            return Load(Schedule) ? SaveResult::SavedMerged : SaveResult::Saved;
        }
        if (!changed)
            return SaveResult::Failed;
    }
    Tell(CScheduleFault::Kind::KeptChanging, Schedule);
    return SaveResult::Failed;
}

bool CEditedSchedule::MergeIntoSchedule(const CMergePlan& plan, const std::string& logFile,
                                        const std::string& expected, bool& changed) {
    changed = false;
    std::string error;
    if (IsReadOnlyFile(Schedule)) {
        error = std::strerror(EACCES);
    } else {
        CScheduleFile schedule(Schedule);
        if (!schedule.GotLock()) {
            error = schedule.Failure().empty() ? std::strerror(EBUSY) : schedule.Failure();
        } else if (ReadScheduleContent(Schedule).Content != expected) {
            changed = true;
            return false;
        } else {
            // Kept back until Close, which writes them with CHANGES_MADE in one rewrite.
            bool ok = true;
            for (const CMergeStep& step : plan.Steps) {
                if (!step.Remove.empty())
                    ok = schedule.DeleteEvent(step.Remove) && ok;
                if (step.Write)
                    ok = schedule.WriteEvent(step.Write->Name, *step.Write) && ok;
            }
            if (!logFile.empty())
                ok = schedule.SetLogFile(logFile) && ok;
            if (schedule.Close() && ok)
                return true;
            error = std::strerror(EIO);
        }
    }
    Tell(CScheduleFault::Kind::CannotSave, Schedule, error);
    return false;
}

bool CEditedSchedule::SaveAs(const std::string& path) {
    const std::string previous = Schedule;
    Schedule = path;
    if (SaveAll() && CopyToSchedule()) {
        NoteScheduleRead(); // the new file holds the working copy
        return true;
    }
    Schedule = previous; // the old file stays the one being edited
    return false;
}

bool CEditedSchedule::Load(const std::string& path) {
    if (!FileExists(path) && !CreateScheduleFile(path)) {
        Tell(CScheduleFault::Kind::CannotCreate, path);
        return false;
    }
    std::string error;
    if (!ReplaceFileWithCopy(path, Working, error)) {
        Tell(CScheduleFault::Kind::CannotRead, path, error);
        return false;
    }
    Schedule = path;
    NoteScheduleRead();
    Reload();
    return true;
}

bool CEditedSchedule::IsScheduleWritable() const {
    return FileExists(Schedule) && !IsReadOnlyFile(Schedule);
}

std::optional<std::vector<std::string>> CEditedSchedule::UnreadableEvents() const {
    CScheduleFile work(Working);
    if (!work.Reopen())
        return std::nullopt;
    std::vector<std::string> names;
    work.ListEventNames(names);
    std::vector<std::string> unreadable;
    CScheduleEvent scratch;
    for (const auto& name : names)
        if (!work.ReadEvent(name, scratch))
            unreadable.push_back(name);
    return unreadable;
}
