#include "schedule_file.h"

#include "companion_files.h"
#include "environment_strings.h"
#include "local_time.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kSetupSection = "SchedulerSetup";
constexpr const char* kFileStatusKey = "FileStatus";
constexpr const char* kLogFileKey = "LogFile";
constexpr std::size_t kPathSize = 260;  // paths and values are held in 260 characters
constexpr std::size_t kStatusSize = 40; // the status is read into 40
constexpr int kLockReadings = 10;       // readings of LOCKED before giving up
constexpr unsigned kLockWaitMs = 1000;  // between two readings
constexpr const char* kLogFileName = "qx_sched.log";

// "Event:" followed by an event's name: built on the stack when it fits, since a full read or
// a save of a schedule asks for a thousand of them in a row.
class CEventSectionName {
public:
    explicit CEventSectionName(std::string_view name) {
        const std::size_t size = kEventSectionPrefix.size() + name.size();
        if (size <= Room.size()) {
            std::copy(kEventSectionPrefix.begin(), kEventSectionPrefix.end(), Room.begin());
            std::copy(name.begin(), name.end(), Room.begin() + kEventSectionPrefix.size());
            Name = std::string_view(Room.data(), size);
        } else {
            Spilt.assign(kEventSectionPrefix).append(name);
            Name = Spilt;
        }
    }
    CEventSectionName(const CEventSectionName&) = delete;
    CEventSectionName& operator=(const CEventSectionName&) = delete;
    std::string_view View() const { return Name; }

private:
    std::array<char, 256> Room;
    std::string Spilt;
    std::string_view Name;
};

// Reads one event section into `event` (all but its Name): one look at the section, not one
// per key, and one pass over its keys finds all of the event's (the first of duplicates
// wins). The texts stay valid while nothing else is asked of the profile.
bool ReadEventSection(CProfileFile& profile, std::string_view section, CScheduleEvent& event,
                      CEventRejection& rejection) {
    CEventKeys keys;
    profile.VisitSection(
        section, [&keys](std::string_view key, std::string_view value) { keys.Take(key, value); });
    return keys.ReadInto(event, rejection);
}

// An empty text is written as a single blank, which reads back as empty.
std::string_view OrBlank(const std::string& text) {
    return text.empty() ? std::string_view(" ") : std::string_view(text);
}

const char* BoolText(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace

CScheduleFile::CScheduleFile() = default;

CScheduleFile::CScheduleFile(const std::string& path) {
    IsOpen = Open(path);
}

CScheduleFile::CScheduleFile(const std::string& path, std::unique_ptr<CProfileFile> kept)
    : Profile(std::move(kept)) {
    IsOpen = Open(path);
}

std::unique_ptr<CProfileFile> CScheduleFile::TakeProfile() {
    if (Locked)
        return nullptr;
    return std::move(Profile);
}

CScheduleFile::~CScheduleFile() {
    Close();
}

ScheduleOpen CScheduleFile::OpenFile(const std::string& path) {
    // A load or a save begins here: the times it reads and writes are in the zone the system
    // has now, looked up once for all of them.
    FollowLocalZone();
    FileName = ExpandEnvironmentStrings(path, kPathSize);
    if (!Profile || Profile->Path() != FileName)
        Profile = std::make_unique<CProfileFile>(FileName);
    ReleaseFile();
    FailureReason.clear();
    // A look at the file before taking it: one that is refused as it is opened (another
    // user could have written it, it is no regular file, or the system refuses it) is not
    // taken, and nothing is made beside it. A file found missing, or being written, is left
    // to the claim, which sees it again under the lock.
    Profile->HoldReadSnapshot(false);
    Profile->Read();
    if (Profile->ReadFailed() && IsRefused(RefusalOfProfile())) {
        FailureReason = Profile->LastError();
        FoundFile = RefusalOfProfile();
        SectionList.clear();
        SectionListLength = 0;
        return FoundFile;
    }
    SectionList.clear();
    SectionListLength = 0;
    SectionCursor = 0;
    if (!Lock())
        return FoundFile;
    Locked = true;
    // While this object holds the file no other program changes its events: its reads of
    // sections and keys come from the version it found, one look at the file in all.
    Profile->HoldReadSnapshot(true);

    ListSections();
    if (SectionListLength == 0 && Profile->HoldsTextButNoSection()) {
        // Not a schedule file: the handshake writes nothing into it, not even its status.
        FailureReason = FileName + " has no sections: it is not a schedule file";
        Profile->HoldReadSnapshot(false);
        ReleaseFile();
        return FoundFile = ScheduleOpen::NotASchedule;
    }
    if (SectionListLength != 0) {
        HasSections = true;
        SectionCursor = 0;
    }

    ReadLogFile();
    if (!HasSections) {
        FailureReason = NoSectionsText();
        return FoundFile = ScheduleOpen::NoSections;
    }
    return FoundFile = ScheduleOpen::Opened;
}

bool CScheduleFile::OpenToRead(const std::string& path) {
    FileName = ExpandEnvironmentStrings(path, kPathSize);
    ReleaseFile();
    Profile = std::make_unique<CProfileFile>(FileName);
    Profile->HoldReadSnapshot(true);
    ListSections();
    SectionCursor = 0;
    HasSections = SectionListLength != 0;
    return HasSections;
}

std::string CScheduleFile::SectionText(const std::string& section) {
    if (!Profile)
        return {};
    const bool setup = SameNoCase(Trim(section), kSetupSection);
    std::string text;
    Profile->VisitSection(section, [&](std::string_view key, std::string_view value) {
        if (setup && SameNoCase(key, kFileStatusKey))
            return;
        text.append(key).append("=").append(value).append("\n");
    });
    return text;
}

void CScheduleFile::ReadLogFile() {
    LogFile = Profile->ReadString(kSetupSection, kLogFileKey, "empty", kPathSize);
    // "empty" (with case) and nothing mean not set: the run log then goes beside the
    // schedule file. The path keeps its case: file names are case-sensitive here, and a
    // lower-cased path would name another file.
    if (LogFile == "empty" || LogFile.empty()) {
        const std::size_t slash = FileName.rfind('/');
        LogFile = (slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1)) +
                  kLogFileName;
        Profile->WriteString(kSetupSection, kLogFileKey, LogFile, ProfileWrite::Deferred);
        ChangesMade = true;
    }
}

bool CScheduleFile::Reopen() {
    if (!IsOpen) {
        MarkChangesSeen();
        IsOpen = Open(FileName);
    }
    if (IsOpen)
        ReadLogFile();
    return IsOpen;
}

bool CScheduleFile::Close() {
    HasSections = false;
    // Only the holder writes the final status: a side that never got the file (or let it
    // go already) would write over the status of the program that holds it now.
    if (!Locked)
        return false;
    // Nothing changed by this object: the status found when it took the file goes back,
    // so that a look by the editor never hides changes the engine has not seen yet. The
    // engine marks the changes seen itself before it closes.
    const bool seen = !ChangesMade && !HasUnseenChanges();
    const bool written = seen ? MarkChangesSeen() : MarkChangesMade();
    ReleasedVersion = seen && written ? Profile->CurrentVersion() : CProfileVersion();
    ReleaseFile();
    return written;
}

void CScheduleFile::ReleaseFile() {
    if (Profile && Locked)
        Profile->ReleaseClaim();
    Locked = false;
    ShowsLocked = false;
}

bool CScheduleFile::ReplaceWithCopy(const std::string& source, std::string& error) {
    if (!Locked || !Profile) {
        error = FailureReason;
        return false;
    }
    // The copy carries CHANGES_MADE itself: the engine's next pass rereads it even when
    // this program ends before it can release the file.
    const std::array<std::pair<std::string_view, std::string_view>, 1> status = {
        {{kFileStatusKey, kChangesMade}}};
    ShowsLocked = false;
    if (!Profile->ReplaceWithCopy(source, kSetupSection, status, error))
        return false;
    ChangesMade = true;
    LastStatus = kChangesMade;
    return true;
}

bool CScheduleFile::Lock() {
    if (!Profile)
        Profile = std::make_unique<CProfileFile>(FileName);
    for (int reading = 1;; ++reading) {
        // Reading the status and writing LOCKED are one step under the profile's exclusive
        // lock, so two programs can never both take the file. The program that holds it
        // also holds a claim that ends with its process: LOCKED without a live holder was
        // left by a program that ended while holding the file, and is taken at once.
        const CProfileClaim claim =
            Profile->Claim(kSetupSection, kFileStatusKey, kLocked, kStatusSize);
        if (claim.Outcome == ProfileClaim::Failed) {
            FailureReason = claim.Error;
            FoundFile = RefusalOfProfile();
            return false;
        }
        if (claim.Outcome == ProfileClaim::Taken) {
            // A file without a status (new, or never released) is taken without writing
            // one. A program that ended while holding the file may have replaced it: what
            // it left counts as changes not yet seen.
            if (claim.Stale)
                LastStatus = kChangesMade;
            else if (!claim.Found.empty())
                LastStatus = claim.Found;
            return true;
        }
        // The other program holds the file; the wait sleeps, it does not spin, and ends
        // early on a stop request.
        if (!WaitMilliseconds(kLockWaitMs)) {
            FailureReason = "a stop was requested while " + FileName + " was LOCKED";
            FoundFile = ScheduleOpen::Held;
            return false;
        }
        if (reading == kLockReadings) {
            FailureReason = FileName + " stayed LOCKED by another program";
            FoundFile = ScheduleOpen::Held;
            return false;
        }
    }
}

bool CScheduleFile::HasUnseenChanges() const {
    // Keywords in the file match without regard to case: a status written by hand in lower
    // case asks for the same as the editor's.
    return SameNoCase(LastStatus, kChangesMade);
}

ScheduleLook CScheduleFile::Look(const std::string& path) {
    ReleaseFile();
    FileName = ExpandEnvironmentStrings(path, kPathSize);
    // A new profile object: the version is read afresh, whatever an earlier look held.
    Profile = std::make_unique<CProfileFile>(FileName);
    FailureReason.clear();
    SectionList.clear();
    SectionListLength = 0;
    SectionCursor = 0;
    HasSections = false;
    HolderAlive = false;
    LogFileMissing = false;
    LookedMissing = false;

    ListSections();
    FoundFile = ScheduleOpen::Opened;
    if (Profile->IsBeingWritten())
        return ScheduleLook::BeingWritten;
    if (Profile->ReadFailed()) {
        FailureReason = Profile->LastError();
        FoundFile = RefusalOfProfile();
        return FoundFile == ScheduleOpen::Untrusted ? ScheduleLook::Untrusted
                                                    : ScheduleLook::Failed;
    }
    // Every later read of this object comes from the version just read.
    Profile->HoldReadSnapshot(true);
    if (!Profile->ReadIdentity().Exists) {
        LookedMissing = true;
        LogFileMissing = true;
        FoundFile = ScheduleOpen::Missing;
        FailureReason = NoSectionsText();
        return ScheduleLook::Missing;
    }
    const std::string status = Profile->ReadString(kSetupSection, kFileStatusKey, "", kStatusSize);
    if (!status.empty())
        LastStatus = status;
    HolderAlive = SameNoCase(status, kLocked) && Profile->ClaimHeldByOther();
    LogFile = Profile->ReadString(kSetupSection, kLogFileKey, "empty", kPathSize);
    LogFileMissing = LogFile == "empty" || LogFile.empty();
    if (SectionListLength == 0) {
        if (Profile->HoldsTextButNoSection()) {
            FoundFile = ScheduleOpen::NotASchedule;
            FailureReason = FileName + " has no sections: it is not a schedule file";
        } else {
            FoundFile = ScheduleOpen::NoSections;
            FailureReason = NoSectionsText();
        }
        return ScheduleLook::NoSections;
    }
    HasSections = true;
    return ScheduleLook::Read;
}

ScheduleOpen CScheduleFile::RefusalOfProfile() const {
    switch (Profile ? Profile->LastOpen() : TrustedOpen::Missing) {
    case TrustedOpen::Missing:
        return ScheduleOpen::Missing;
    case TrustedOpen::Untrusted:
        return ScheduleOpen::Untrusted;
    case TrustedOpen::NotRegular:
        return ScheduleOpen::NotRegular;
    case TrustedOpen::Opened: // opened, but the read or the lock failed
    case TrustedOpen::Unreadable:
        break;
    }
    return ScheduleOpen::Unreadable;
}

std::string CScheduleFile::NoSectionsText() const {
    // A missing file is made by the release (the engine's answer, or the handshake's final
    // status); one that is there holds nothing but blanks and comments.
    if (Profile && !Profile->ReadIdentity().Exists)
        return FileName + " has no sections yet: it is made now and opens from the next minute on";
    return FileName + " has no sections: it is empty";
}

bool CScheduleFile::HoldsEvents() const {
    return std::any_of(SectionList.begin(), SectionList.end(),
                       [](const std::string& section) { return IsEventSection(section); });
}

bool IsRefused(ScheduleOpen found) {
    return found == ScheduleOpen::Untrusted || found == ScheduleOpen::NotRegular ||
           found == ScheduleOpen::Unreadable;
}

bool CScheduleFile::AsksForReread() const {
    return HasUnseenChanges() || (SameNoCase(LastStatus, kLocked) && !HolderAlive);
}

bool CScheduleFile::OwesAnswer() const {
    if (LookedMissing)
        return true;
    if (HolderAlive || !HasSections)
        return false;
    return LogFileMissing || AsksForReread();
}

ProfileReplace CScheduleFile::AnswerLook(unsigned lockWaitMs) {
    if (!Profile)
        return ProfileReplace::Failed;
    if (LogFileMissing) {
        const std::size_t slash = FileName.rfind('/');
        LogFile = (slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1)) +
                  kLogFileName;
        const std::array<std::pair<std::string_view, std::string_view>, 2> values = {
            {{kLogFileKey, LogFile}, {kFileStatusKey, kChangesMade}}};
        const ProfileReplace result =
            Profile->ReplaceReadVersion(kSetupSection, values, lockWaitMs);
        if (result == ProfileReplace::Written)
            LastStatus = kChangesMade;
        else
            FailureReason = Profile->LastError();
        return result;
    }
    const std::array<std::pair<std::string_view, std::string_view>, 1> values = {
        {{kFileStatusKey, kChangesSeen}}};
    const ProfileReplace result = Profile->ReplaceReadVersion(kSetupSection, values, lockWaitMs);
    if (result == ProfileReplace::Written)
        LastStatus = kChangesSeen;
    else
        FailureReason = Profile->LastError();
    return result;
}

std::uint64_t CScheduleFile::ContentDigest() {
    return Profile ? Profile->DigestWithout(kSetupSection, kFileStatusKey) : 0;
}

bool CScheduleFile::MarkChangesSeen() {
    LastStatus = kChangesSeen;
    return WriteStatus(kChangesSeen);
}

bool CScheduleFile::MarkChangesMade() {
    LastStatus = kChangesMade;
    return WriteStatus(kChangesMade);
}

// A status write reaches the disk at once, so the other program sees it; event writes kept
// back until now go in the same rewrite. Writing LOCKED leaves LastStatus alone: it keeps
// the status found when the file was taken, which tells the engine whether to reload.
bool CScheduleFile::WriteStatus(const char* status) {
    if (!Profile || !Locked)
        return false;
    const bool written = Profile->WriteString(kSetupSection, kFileStatusKey, status);
    ShowsLocked = written && std::string_view(status) == kLocked;
    // Releasing the file: even when the status was already in place (and so wrote
    // nothing), what was kept back goes now, and later reads look at the file afresh.
    if (std::string_view(status) != kLocked) {
        Profile->HoldReadSnapshot(false);
        return Profile->Flush() && written;
    }
    return written;
}

void CScheduleFile::ListSections() {
    Profile->ReadSectionNames(SectionList);
    // Characters of the list as a NUL-separated listing would count them.
    long long length = 0;
    for (const std::string& name : SectionList)
        length += static_cast<long long>(name.size()) + 1;
    SectionListLength = static_cast<std::int32_t>(std::min<long long>(length, INT32_MAX));
}

bool CScheduleFile::ReadNextEvent(CScheduleEvent& event, bool& ok) {
    if (!HasSections)
        return false;
    while (SectionCursor < SectionList.size()) {
        const std::string& section = SectionList[SectionCursor++];
        if (IsEventSection(section)) {
            // The section as listed is "Event:" + the name: it is read as it stands, without
            // building its name again.
            event.Name.assign(section, kEventSectionPrefix.size());
            if (!Profile)
                Profile = std::make_unique<CProfileFile>(FileName);
            ok = ReadEventSection(*Profile, section, event, Rejection);
            return true;
        }
        if (IsMisnamedEventSection(section)) {
            // Handed back as an event that cannot be read, under the section's own name, so
            // that the engine reports it as it reports any event it skips.
            event.Name = section;
            Rejection = CEventRejection{};
            Rejection.Misnamed = true;
            ok = false;
            return true;
        }
    }
    return false;
}

bool CScheduleFile::ReadEvent(const std::string& name, CScheduleEvent& event) {
    event.Name = name;
    if (!Profile)
        Profile = std::make_unique<CProfileFile>(FileName);
    return ReadEventSection(*Profile, CEventSectionName(name).View(), event, Rejection);
}

bool IsNotAScheduleFile(const std::string& path) {
    CProfileFile profile(ExpandEnvironmentStrings(path, kPathSize));
    return profile.HoldsTextButNoSection();
}

std::uint16_t CScheduleFile::ListEventNames(std::vector<std::string>& names) {
    // Listed again while this object holds the file, not taken from the list made when it
    // was opened: from that list a name this object has just written would count as free
    // (a second event of that name would be written into the first one's section) and one
    // it has just deleted would still be listed. Nobody else changes the events meanwhile,
    // so a caller that lists before it changes anything (the editor's save lists, then
    // deletes and writes) gets the same names either way. A side that never got the file
    // lists nothing.
    if (Locked && Profile)
        ListSections();
    // The names go into the strings `names` holds already, where they fit: a caller that
    // lists again and again allocates nothing for them.
    std::size_t count = 0;
    for (const std::string& section : SectionList) {
        if (!IsEventSection(section))
            continue;
        const std::string_view name = std::string_view(section).substr(kEventSectionPrefix.size());
        if (count < names.size())
            names[count].assign(name);
        else
            names.emplace_back(name);
        ++count;
    }
    names.resize(count);
    return static_cast<std::uint16_t>(std::min<std::size_t>(names.size(), UINT16_MAX));
}

bool CScheduleFile::IsNameFree(const std::string& name) {
    std::vector<std::string> names;
    ListEventNames(names);
    // Names are compared with the blanks at their ends removed (as the profile reads a
    // section header), so "Nightly " and "nightly" name one section.
    const std::string_view wanted = Trim(name);
    for (const std::string& existing : names)
        if (SameNoCase(Trim(existing), wanted))
            return false;
    return true;
}

bool CScheduleFile::WriteEvent(const std::string& name, const CScheduleEvent& event) {
    const bool spawn = event.EventType == EventType::Spawn;
    std::string_view windowType = Keyword(event.WindowType);
    if (windowType.empty())
        windowType = Keyword(WindowType::Normal);
    // No log action (0) is stored as NEVER, the value a missing key reads as, so that the
    // event reads back instead of being refused for an unknown keyword.
    std::string_view logAction = Keyword(event.LogAction);
    if (logAction.empty())
        logAction = Keyword(LogAction::Never);

    const CScheduleTimeText startTime = FormatScheduleTimeText(event.StartTime);
    const CScheduleTimeText endTime =
        event.EndTime == 0 ? CScheduleTimeText{} : FormatScheduleTimeText(event.EndTime);
    std::array<char, 16> period;
    const char* const periodEnd =
        std::to_chars(period.data(), period.data() + period.size(), event.PeriodValue).ptr;
    const std::string_view periodValue(period.data(),
                                       static_cast<std::size_t>(periodEnd - period.data()));
    // The keys are the same for every event: checked once, not per event. The values
    // below follow their order.
    static const CProfileKeys keys(CEventKeys::WrittenNames());
    const std::array<std::string_view, CEventKeys::kWrittenCount> values = {
        OrBlank(event.Description),
        startTime.View(),
        event.EndTime == 0 ? std::string_view(" ") : endTime.View(),
        BoolText(event.WeekendDisable),
        BoolText(event.Enabled),
        Keyword(event.PeriodUnits),
        periodValue,
        Keyword(event.EventType),
        spawn ? OrBlank(event.StartDirectory) : " ",
        spawn ? OrBlank(event.CmdLine) : " ",
        OrBlank(event.CmdParams),
        OrBlank(event.ProgDescription),
        windowType,
        "LOCAL",
        OrBlank(event.UserToNotify),
        logAction,
    };

    const CEventSectionName section(name);
    // Only the holder of the file writes events into it.
    if (!Locked || !Profile)
        return false;

    // The name and every value are checked before anything is written, and the event is
    // written whole or not at all: a half-written event would be a mixture of old and new
    // values, and a line break in a value could make new keys. While this object holds the
    // file LOCKED nobody else reads events, so the event waits for the next status write
    // and reaches the disk in the same rewrite.
    if (!Profile->WriteStrings(section.View(), keys, values, ProfileWrite::Deferred))
        return false;
    // The file says LOCKED while events wait to be written. When the version this object
    // holds says so already, that needs neither a write nor a look at the file: the events
    // reach the disk only in the release's one rewrite, replayed onto whatever the file is then.
    // Once seen, that is remembered until this object writes another status.
    if (!ShowsLocked) {
        const std::string status =
            Profile->ReadString(kSetupSection, kFileStatusKey, "", kStatusSize);
        ShowsLocked = SameNoCase(status, kLocked) || WriteStatus(kLocked);
    }
    ChangesMade = true;
    return true;
}

bool CScheduleFile::DeleteEvent(const std::string& name) {
    if (!Locked || !Profile)
        return false;
    const bool deleted =
        Profile->DeleteSection(CEventSectionName(name).View(), ProfileWrite::Deferred);
    ChangesMade = true;
    return deleted;
}

bool CScheduleFile::SetLogFile(const std::string& path) {
    if (!IsWritableProfileValue(path) || (!FileName.empty() && (!Locked || !Profile)))
        return false;
    // The path keeps its case (file names are case-sensitive here).
    LogFile = path;
    bool written = true;
    if (!FileName.empty()) {
        written = Profile->WriteString(kSetupSection, kLogFileKey, LogFile, ProfileWrite::Deferred);
    }
    ChangesMade = true;
    return written;
}
