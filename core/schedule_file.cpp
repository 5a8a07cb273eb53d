#include "schedule_file.h"

#include "environment_strings.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_time.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kSetupSection = "SchedulerSetup";
constexpr const char* kFileStatusKey = "FileStatus";
constexpr const char* kLogFileKey = "LogFile";
constexpr std::string_view kEventPrefix = "Event:";
constexpr std::size_t kPathSize = 260;  // paths and values are held in 260 characters
constexpr std::size_t kStatusSize = 40; // the status is read into 40
constexpr int kLockReadings = 10;       // readings of LOCKED before giving up
constexpr unsigned kLockWaitMs = 1000;  // between two readings
constexpr const char* kLogFileName = "qx_sched.log";

std::string EventSection(const std::string& name) {
    return std::string(kEventPrefix) + name;
}

// The event name of a section, or nothing when it is no event section. A section is one
// when its name begins with "Event:" (with case) and a name follows.
std::optional<std::string> EventNameOf(const std::string& section) {
    if (section.size() <= kEventPrefix.size() ||
        section.compare(0, kEventPrefix.size(), kEventPrefix) != 0)
        return std::nullopt;
    return section.substr(kEventPrefix.size());
}

// A section that looks meant as an event but is none: its name holds "Event:" (with case)
// elsewhere than at its start ("Old Event:Nightly"), or nothing follows it ("Event:").
// No event name can be taken from it that names this section (the text after the colon
// would name, read and on saving delete another section), so it is not read as an event.
// Whoever wrote it most likely meant one, though: the engine's walk reports it instead of
// passing over it in silence. Its lines stay in the file untouched.
bool IsMisnamedEventSection(const std::string& section) {
    return section.find(kEventPrefix) != std::string::npos && !EventNameOf(section);
}

// Names are looked up with the blanks at their ends removed (as the profile reads a
// section header), so "Nightly " and "nightly" name one section.
std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The keys an event section is read by, in reading order.
enum class EventKey {
    StartTime,
    EndTime,
    Enabled,
    WeekendDisable,
    PeriodUnits,
    PeriodValue,
    Dependency,
    EventType,
    Description,
    ProgDescription,
    StartDirectory,
    WindowType,
    CmdLine,
    CmdParams,
    TargetMachine,
    TargetUser,
    ResponseHandler,
    ResponseTable,
    UserToNotify,
    LogAction,
};
constexpr std::size_t kEventKeyCount = 20;
constexpr std::array<std::string_view, kEventKeyCount> kEventKeyNames = {
    "StartTime",      "EndTime",         "Enabled",       "WeekendDisable", "PeriodUnits",
    "PeriodValue",    "Dependency",      "EventType",     "Description",    "ProgDescription",
    "StartDirectory", "WindowType",      "CmdLine",       "CmdParams",      "TargetMachine",
    "TargetUser",     "ResponseHandler", "ResponseTable", "UserToNotify",   "LogAction"};

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The event's keys grouped by length, so that a key of the file is compared with the few
// names of its own length only (at most four).
struct CKeysOfLength {
    std::array<std::uint8_t, 4> Index{};
    std::size_t Count = 0;
};
constexpr std::size_t kLongestEventKey = 15;
constexpr std::array<CKeysOfLength, kLongestEventKey + 1> kEventKeysByLength = [] {
    std::array<CKeysOfLength, kLongestEventKey + 1> table{};
    for (std::size_t i = 0; i < kEventKeyCount; ++i) {
        CKeysOfLength& same = table[kEventKeyNames[i].size()];
        same.Index[same.Count++] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

// Which of the event's keys a key of the file is (matched without regard to case), or -1.
int EventKeyIndex(std::string_view key) {
    if (key.size() > kLongestEventKey)
        return -1;
    const CKeysOfLength& same = kEventKeysByLength[key.size()];
    for (std::size_t k = 0; k < same.Count; ++k) {
        const std::string_view name = kEventKeyNames[same.Index[k]];
        std::size_t c = 0;
        while (c < name.size() && (name[c] == key[c] || LowerAscii(name[c]) == LowerAscii(key[c])))
            ++c;
        if (c == name.size())
            return same.Index[k];
    }
    return -1;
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

CScheduleFile::~CScheduleFile() {
    Close();
}

bool CScheduleFile::Open(const std::string& path) {
    FileName = ExpandEnvironmentStrings(path, kPathSize);
    if (!Profile || Profile->Path() != FileName)
        Profile = std::make_unique<CProfileFile>(FileName);
    ReleaseFile();
    FailureReason.clear();
    SectionList.clear();
    SectionListLength = 0;
    SectionCursor = 0;
    if (!Lock())
        return false;
    Locked = true;
    // While this object holds the file no other program changes its events: its reads of
    // sections and keys come from the version it found, one look at the file in all.
    Profile->HoldReadSnapshot(true);

    ListSections();
    if (SectionListLength != 0) {
        HasSections = true;
        SectionCursor = 0;
    }

    ReadLogFile();
    return HasSections;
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
            return false;
        }
        if (reading == kLockReadings) {
            FailureReason = FileName + " stayed LOCKED by another program";
            return false;
        }
    }
}

bool CScheduleFile::HasUnseenChanges() const {
    // Keywords in the file match without regard to case: a status written by hand in lower
    // case asks for the same as the editor's.
    return EqualsNoCase(LastStatus, kChangesMade);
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
    if (Profile->IsBeingWritten())
        return ScheduleLook::BeingWritten;
    if (Profile->ReadFailed()) {
        FailureReason = Profile->LastError();
        return ScheduleLook::Failed;
    }
    // Every later read of this object comes from the version just read.
    Profile->HoldReadSnapshot(true);
    if (!Profile->ReadIdentity().Exists) {
        LookedMissing = true;
        LogFileMissing = true;
        return ScheduleLook::Missing;
    }
    const std::string status = Profile->ReadString(kSetupSection, kFileStatusKey, "", kStatusSize);
    if (!status.empty())
        LastStatus = status;
    HolderAlive = EqualsNoCase(status, kLocked) && Profile->ClaimHeldByOther();
    LogFile = Profile->ReadString(kSetupSection, kLogFileKey, "empty", kPathSize);
    LogFileMissing = LogFile == "empty" || LogFile.empty();
    if (SectionListLength == 0)
        return ScheduleLook::NoSections;
    HasSections = true;
    return ScheduleLook::Read;
}

bool CScheduleFile::AsksForReread() const {
    return HasUnseenChanges() || (EqualsNoCase(LastStatus, kLocked) && !HolderAlive);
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
    // Releasing the file: even when the status was already in place (and so wrote
    // nothing), what was kept back goes now, and later reads look at the file afresh.
    if (std::string_view(status) != kLocked) {
        Profile->HoldReadSnapshot(false);
        return Profile->Flush() && written;
    }
    return written;
}

void CScheduleFile::ListSections() {
    SectionList = Profile->ReadSectionNames();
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
        if (std::optional<std::string> name = EventNameOf(section)) {
            ok = ReadEvent(*name, event);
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
    // One read of the whole section: one look at the file per event, not one per key, and
    // one pass over the section's keys finds all of the event's (the first of duplicates
    // wins). The texts stay valid while this object makes no other profile call.
    std::array<std::string_view, kEventKeyCount> values{};
    std::array<bool, kEventKeyCount> present{};
    Profile->VisitSection(EventSection(name), [&](std::string_view key, std::string_view value) {
        const int index = EventKeyIndex(key);
        if (index >= 0 && !present[static_cast<std::size_t>(index)]) {
            present[static_cast<std::size_t>(index)] = true;
            values[static_cast<std::size_t>(index)] = value.substr(0, kPathSize - 1);
        }
    });
    const auto get = [&](EventKey key, std::string_view defaultValue) {
        const auto index = static_cast<std::size_t>(key);
        return present[index] ? values[index] : defaultValue;
    };

    // Names the key that ended the reading, with its value as the file gives it.
    const auto reject = [&](EventKey key) {
        const auto index = static_cast<std::size_t>(key);
        Rejection.Key = kEventKeyNames[index];
        Rejection.Value.assign(values[index]);
        Rejection.Missing = !present[index];
        return false;
    };
    Rejection = CEventRejection{};

    // In this order; the first key that fails ends the reading, and the fields after it
    // keep what the event held. Texts are assigned into the event's own storage.
    if (!event.SetStartTime(get(EventKey::StartTime, "")))
        return reject(EventKey::StartTime);
    if (!event.SetEndTime(get(EventKey::EndTime, "")))
        return reject(EventKey::EndTime);
    event.Enabled = CScheduleEvent::BoolFromText(get(EventKey::Enabled, "TRUE"));
    event.WeekendDisable = CScheduleEvent::BoolFromText(get(EventKey::WeekendDisable, "FALSE"));
    if (!event.SetPeriodUnits(get(EventKey::PeriodUnits, "")))
        return reject(EventKey::PeriodUnits);
    // Fails only for a period too long to step by (see SetPeriodValue).
    if (!event.SetPeriodValue(get(EventKey::PeriodValue, "1")))
        return reject(EventKey::PeriodValue);
    event.Dependency.assign(get(EventKey::Dependency, ""));
    if (!event.SetEventType(get(EventKey::EventType, "SPAWN")))
        return reject(EventKey::EventType);
    event.Description.assign(get(EventKey::Description, ""));
    event.ProgDescription.assign(get(EventKey::ProgDescription, ""));
    event.StartDirectory.assign(get(EventKey::StartDirectory, ""));
    event.SetWindowType(get(EventKey::WindowType, "NORMAL"));
    event.CmdLine.assign(get(EventKey::CmdLine, ""));
    if (event.EventType == EventType::Spawn && event.CmdLine.empty())
        return reject(EventKey::CmdLine);
    event.CmdParams.assign(get(EventKey::CmdParams, ""));
    event.TargetMachine.assign(get(EventKey::TargetMachine, "LOCAL"));
    event.TargetUser.assign(get(EventKey::TargetUser, ""));
    event.ResponseHandler.assign(get(EventKey::ResponseHandler, ""));
    event.ResponseTable.assign(get(EventKey::ResponseTable, ""));
    event.UserToNotify.assign(get(EventKey::UserToNotify, ""));
    if (!event.SetLogAction(get(EventKey::LogAction, "NEVER")))
        return reject(EventKey::LogAction);
    return true;
}

bool HoldsEventSections(const std::string& path) {
    CProfileFile profile(ExpandEnvironmentStrings(path, kPathSize));
    const std::vector<std::string> sections = profile.ReadSectionNames();
    return std::any_of(sections.begin(), sections.end(),
                       [](const std::string& section) { return EventNameOf(section).has_value(); });
}

std::string RejectionText(const CEventRejection& rejection) {
    if (rejection.Misnamed)
        return "the section is not named \"Event:\" followed by the event's name";
    if (rejection.Key.empty())
        return {};
    std::string text = rejection.Missing ? rejection.Key + " is missing"
                       : rejection.Value.empty()
                           ? rejection.Key + " is empty"
                           : "cannot read " + rejection.Key + "=" + rejection.Value;
    // What the key takes, so the reader can mend the event from this line alone.
    static constexpr struct {
        std::string_view Key;
        std::string_view Takes;
    } kTakes[] = {
        {"StartTime", "a time written day-month-year hour:minute, e.g. 05-06-2026 14:30"},
        {"EndTime", "a time written day-month-year hour:minute, or nothing for no end"},
        {"PeriodUnits", "MINUTE, HOUR, DAY, WEEK, MONTH, END_OF_MONTH, PATTERN or ONCE"},
        {"PeriodValue", "a number of units short enough to step by"},
        {"EventType", "NORRIK, CALPEX, SPAWN or MESSAGE"},
        {"CmdLine", "the program to start; a SPAWN event needs one"},
        {"LogAction", "ALWAYS, FAIL_ONLY or NEVER"},
    };
    for (const auto& entry : kTakes)
        if (entry.Key == rejection.Key)
            text += std::string(" (it takes ") + std::string(entry.Takes) + ")";
    return text;
}

std::uint16_t CScheduleFile::ListEventNames(std::vector<std::string>& names) {
    names.clear();
    // Listed again while this object holds the file, not taken from the list made when it
    // was opened: from that list a name this object has just written would count as free
    // (a second event of that name would be written into the first one's section) and one
    // it has just deleted would still be listed. Nobody else changes the events meanwhile,
    // so a caller that lists before it changes anything (the editor's save lists, then
    // deletes and writes) gets the same names either way. A side that never got the file
    // lists nothing.
    if (Locked && Profile)
        ListSections();
    for (const std::string& section : SectionList)
        if (std::optional<std::string> name = EventNameOf(section))
            names.push_back(std::move(*name));
    return static_cast<std::uint16_t>(std::min<std::size_t>(names.size(), UINT16_MAX));
}

bool CScheduleFile::IsNameFree(const std::string& name) {
    std::vector<std::string> names;
    ListEventNames(names);
    const std::string_view wanted = TrimBlanks(name);
    for (const std::string& existing : names)
        if (EqualsNoCase(TrimBlanks(existing), wanted))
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

    const std::string startTime = FormatScheduleTime(event.StartTime);
    const std::string endTime = event.EndTime == 0 ? " " : FormatScheduleTime(event.EndTime);
    const std::string periodValue = std::to_string(event.PeriodValue);
    const std::array<std::pair<std::string_view, std::string_view>, 16> values = {{
        {"Description", OrBlank(event.Description)},
        {"StartTime", startTime},
        {"EndTime", endTime},
        {"WeekendDisable", BoolText(event.WeekendDisable)},
        {"Enabled", BoolText(event.Enabled)},
        {"PeriodUnits", Keyword(event.PeriodUnits)},
        {"PeriodValue", periodValue},
        {"EventType", Keyword(event.EventType)},
        {"StartDirectory", spawn ? OrBlank(event.StartDirectory) : " "},
        {"CmdLine", spawn ? OrBlank(event.CmdLine) : " "},
        {"CmdParams", OrBlank(event.CmdParams)},
        {"ProgDescription", OrBlank(event.ProgDescription)},
        {"WindowType", windowType},
        {"TargetMachine", "LOCAL"},
        {"UserToNotify", OrBlank(event.UserToNotify)},
        {"LogAction", logAction},
    }};

    const std::string section = EventSection(name);
    // Only the holder of the file writes events into it.
    if (!Locked || !Profile)
        return false;

    // The name and every value are checked before anything is written, and the event is
    // written whole or not at all: a half-written event would be a mixture of old and new
    // values, and a line break in a value could make new keys. While this object holds the
    // file LOCKED nobody else reads events, so the event waits for the next status write
    // and reaches the disk in the same rewrite.
    if (!Profile->WriteStrings(section, values, ProfileWrite::Deferred))
        return false;
    // The file says LOCKED while events wait to be written. When the version this object
    // holds says so already, that needs neither a write nor a look at the file: the events
    // reach the disk only in the release's one rewrite, replayed onto whatever the file is then.
    const std::string status = Profile->ReadString(kSetupSection, kFileStatusKey, "", kStatusSize);
    if (!EqualsNoCase(status, kLocked))
        WriteStatus(kLocked);
    ChangesMade = true;
    return true;
}

bool CScheduleFile::DeleteEvent(const std::string& name) {
    if (!Locked || !Profile)
        return false;
    const bool deleted = Profile->DeleteSection(EventSection(name), ProfileWrite::Deferred);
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
