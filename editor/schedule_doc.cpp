#include "schedule_doc.h"

#include "file_copy.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resources.h"
#include "framework/wait_cursor.h"
#include "locale_date_time.h"
#include "resource_ids.h"
#include "save_change_dialog.h"
#include "schedule_app.h"

#include "clock.h"
#include "event_keywords.h"
#include "profile_file.h"
#include "schedule_file.h"

#include "qx_sch32.h"

#include <QApplication>
#include <QDir>
#include <QPaintDevice>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr unsigned kCannotOpen = 63053;
// How often Save reads the schedule file again when another program changed it between the
// look and the write, before it gives up.
constexpr int kSaveAttempts = 3;
// The most conflicting events the question names one by one.
constexpr std::size_t kListedConflicts = 20;
const char* const kWindowDefaults = "WindowDefaults";

std::string Text(unsigned id) {
    return CResources::Instance().String(id);
}

// A message whose text has "%s" places for the path and the reason. A "%s" inside an
// argument stays as it is.
std::string Format(unsigned id, const std::string& path, const std::string& reason) {
    std::string text = Text(id);
    std::size_t from = 0;
    for (const std::string* argument : {&path, &reason}) {
        const auto place = text.find("%s", from);
        if (place == std::string::npos)
            break;
        text.replace(place, 2, *argument);
        from = place + argument->size();
    }
    return text;
}

// How many unreadable events the load's message names; it counts the rest.
constexpr std::size_t kNamesListed = 10;
// The characters of a name a message shows: a name of megabytes would make a box no screen
// holds, and cost the text layout seconds.
constexpr std::size_t kNameShown = 64;

// `name` as a message shows it: whole, or its first kNameShown characters and "...".
std::string ShownName(const std::string& name) {
    if (name.size() <= kNameShown)
        return name;
    std::size_t cut = kNameShown;
    // Cut before a character, not inside one of its UTF-8 bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "...";
}

// One message for the events a load left out: one event as the load has always named it;
// several listed, each with the reason, the first kNamesListed by name and the rest counted.
std::string UnreadableEventsText(const std::vector<std::pair<std::string, std::string>>& events) {
    if (events.size() == 1)
        return Text(63041) + " '" + ShownName(events.front().first) + "'.\n" + Text(63042);
    std::string text = Text(63071);
    const auto place = text.find("%d");
    if (place != std::string::npos)
        text.replace(place, 2, std::to_string(events.size()));
    text += "\n";
    for (std::size_t i = 0; i < events.size() && i < kNamesListed; ++i)
        text += "\n'" + ShownName(events[i].first) + "'" +
                (events[i].second.empty() ? "" : ": " + events[i].second);
    if (events.size() > kNamesListed) {
        std::string more = Text(63072);
        const auto count = more.find("%d");
        if (count != std::string::npos)
            more.replace(count, 2, std::to_string(events.size() - kNamesListed));
        text += "\n" + more;
    }
    return text + "\n\n" + Text(63073);
}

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

CScheduleDoc::CScheduleDoc(CScheduleApp& app) : App(app) {
    LoadFont();
}

CScheduleDoc::~CScheduleDoc() {
    SaveFont();
}

std::uint16_t CScheduleDoc::Reload() {
    CScheduleFile work(App.WorkingCopyPath);
    if (!work.Reopen()) {
        ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
        return 0;
    }
    EventList.clear();
    LoadIndex.clear();
    std::vector<std::string> names;
    work.ListEventNames(names);
    EventList.reserve(names.size());
    LoadIndex.reserve(names.size());
    // The events that cannot be read, with the reason, for one message after the load: a
    // file of many would otherwise ask as many times.
    std::vector<std::pair<std::string, std::string>> unreadable;
    for (const auto& name : names) {
        auto event = std::make_unique<CScheduleEvent>();
        if (work.ReadEvent(name, *event)) {
            LoadIndex.push_back(event.get());
            EventList.push_back(std::move(event));
            continue;
        }
        unreadable.emplace_back(name, RejectionText(work.Rejection));
    }
    if (!unreadable.empty() &&
        ShowMessage(UnreadableEventsText(unreadable), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
        App.StartupResult = false;
    return static_cast<std::uint16_t>(EventList.size());
}

bool CScheduleDoc::AskSaveNow() {
    CSaveChangeDialog dialog(QApplication::activeWindow());
    return dialog.Ask();
}

bool CScheduleDoc::ApplyChange(const Change& change) {
    bool result = false;
    bool toSchedule = false;
    {
        CScheduleFile work(App.WorkingCopyPath);
        if (!work.Reopen()) {
            ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
            return false;
        }
        // Writes reach the disk with the status write; a change the working copy refused
        // or could not store is not carried to the schedule file either.
        result = change(work) && work.MarkChangesMade();
        if (!result)
            return false;
    }
    const int option = Scheduler_ReadSaveOption();
    toSchedule = option == 0 || (option == 2 && AskSaveNow());
    bool written = false;
    if (toSchedule) {
        const bool known = KnowsSchedule();
        {
            CScheduleFile schedule(App.SchedulePath);
            if (!schedule.Reopen())
                ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
            else
                written = change(schedule) && schedule.Close();
        }
        if (written)
            NoteOwnScheduleChange(known);
    }
    // What did not reach the schedule file stays in the working copy until Save.
    if (!written)
        SetModifiedFlag(true);
    return result;
}

bool CScheduleDoc::CheckEventName(const std::string& name) {
    if (name.empty()) {
        ShowMessage(63005, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!IsWritableProfileSection("Event:" + name)) {
        ShowMessage(63062, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool CScheduleDoc::AddEvent(const CScheduleEvent& event) {
    if (!CheckEventName(event.Name))
        return false;
    if (EventList.size() >= kMaxEvents) {
        ShowMessage(63058, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const bool result =
        ApplyChange([&event](CScheduleFile& file) { return file.WriteEvent(event.Name, event); });
    Reload();
    return result;
}

bool CScheduleDoc::DeleteEvent(const CScheduleEvent& event, bool reload) {
    return DeleteEventByName(event.Name, reload);
}

bool CScheduleDoc::DeleteEventByName(const std::string& name, bool reload) {
    const bool result =
        ApplyChange([&name](CScheduleFile& file) { return file.DeleteEvent(name); });
    if (reload)
        Reload();
    return result;
}

bool CScheduleDoc::ReplaceEvent(const CScheduleEvent& oldEvent, const CScheduleEvent& newEvent) {
    if (!CheckEventName(newEvent.Name))
        return false;
    const bool result = ApplyChange([&](CScheduleFile& file) {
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
    Reload();
    return result;
}

void CScheduleDoc::SetEnabled(const std::vector<std::string>& names, bool enabled) {
    ApplyChange([&](CScheduleFile& file) {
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

bool CScheduleDoc::CopyToClipboard(const std::string& name) {
    if (const CScheduleEvent* event = FindEvent(name))
        ClipboardEvent = *event;
    return ClipboardEvent.Name.empty();
}

const CScheduleEvent* CScheduleDoc::FindEvent(const std::string& name) const {
    for (const auto& event : EventList)
        if (event->Name == name)
            return event.get();
    return nullptr;
}

bool CScheduleDoc::SaveAll() {
    CScheduleFile work(App.WorkingCopyPath);
    if (!work.Reopen()) {
        ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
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

bool CScheduleDoc::CopyToSchedule(const std::string* expected, bool* changed) {
    std::string error;
    bool copied = false;
    if (FileExists(App.SchedulePath) && IsReadOnlyFile(App.SchedulePath)) {
        error = std::strerror(EACCES);
    } else {
        // The schedule file is taken (LOCKED) while it is replaced, and the replacement is
        // made under the profile's lock, so that no status write of the engine, built from
        // the old text, can be renamed over the new one. The copy carries CHANGES_MADE.
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.GotLock()) {
            error = schedule.Failure().empty() ? std::strerror(EBUSY) : schedule.Failure();
        } else if (expected && ReadScheduleContent(App.SchedulePath).Content != *expected) {
            // Changed between the caller's look and the lock: nothing is replaced.
            *changed = true;
            return false;
        } else {
            copied = schedule.ReplaceWithCopy(App.WorkingCopyPath, error);
            // Read while the file is still held, so that it is this save's text and nobody
            // else's: the editor's own save is no change to offer to load.
            if (copied && expected)
                KnownContent = ReadScheduleContent(App.SchedulePath).Content;
        }
    }
    if (!copied)
        ShowMessage(Format(63059, App.SchedulePath, error), MB_OK | MB_ICONSTOP);
    return copied;
}

void CScheduleDoc::NoteScheduleRead() {
    Base = ReadScheduleSnapshot(App.WorkingCopyPath);
    BaseKnown = true;
    KnownContent = Base.Content;
    OfferedContent.clear();
}

bool CScheduleDoc::KnowsSchedule() const {
    return BaseKnown && ReadScheduleContent(App.SchedulePath).Content == KnownContent;
}

void CScheduleDoc::NoteOwnScheduleChange(bool knownBefore) {
    if (BaseKnown && knownBefore)
        KnownContent = ReadScheduleContent(App.SchedulePath).Content;
}

void CScheduleDoc::OfferReload() {
    if (!BaseKnown || Busy || QApplication::activeModalWidget() != nullptr ||
        !FileExists(App.SchedulePath))
        return;
    const std::string content = ReadScheduleContent(App.SchedulePath).Content;
    if (content == KnownContent || content == OfferedContent)
        return;
    OfferedContent = content;
    const bool modified = IsModified();
    Busy = true;
    const int answer = ShowMessage(
        Format(modified ? QxStr::ReloadOfferUnsaved : QxStr::ReloadOffer, App.SchedulePath, {}),
        MB_YESNO | MB_ICONQUESTION | (modified ? MB_DEFBUTTON2 : 0));
    Busy = false;
    if (answer == IDYES && LoadSchedule(App.SchedulePath))
        App.SetMainCaption(true);
}

std::string CScheduleDoc::ConflictQuestion(const std::vector<CMergeConflictItem>& conflicts) const {
    const std::vector<std::string> kinds = CResources::Instance().Lines(QxStr::SaveConflictKinds);
    std::string list;
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        if (i == kListedConflicts) {
            list += "...\n";
            break;
        }
        const auto kind = static_cast<std::size_t>(conflicts[i].Kind);
        list += "'" + conflicts[i].Name + "': " + (kind < kinds.size() ? kinds[kind] : "") + "\n";
    }
    return Format(QxStr::SaveConflict, App.SchedulePath, list);
}

bool CScheduleDoc::SaveToSchedule() {
    // Without a version read (a document made without loading a file) there is nothing to
    // merge against: the working copy goes over the file as it is.
    if (!BaseKnown)
        return CopyToSchedule();
    struct CBusy {
        bool& Flag;
        explicit CBusy(bool& flag) : Flag(flag) { Flag = true; }
        ~CBusy() { Flag = false; }
    } busy(Busy);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        // The file is looked at without taking it, so that the engine is not kept waiting
        // while the user answers; the write checks under the lock that it is still this.
        CScheduleSnapshot theirs = ReadScheduleContent(App.SchedulePath);
        bool changed = false;
        if (theirs.Content == Base.Content) {
            // Nobody else changed it: the working copy is the whole schedule.
            if (CopyToSchedule(&theirs.Content, &changed)) {
                const std::string saved = KnownContent;
                NoteScheduleRead();
                KnownContent = saved;
                return true;
            }
            if (!changed)
                return false;
            continue;
        }
        // Changed by another writer (or by the editor's own single changes): the editor's
        // changes go into the file as it is now. Events the editor could not read and the
        // user kept (the schedule check) are the editor's too.
        theirs = ReadScheduleSnapshot(App.SchedulePath);
        const CScheduleSnapshot work = ReadScheduleSnapshot(App.WorkingCopyPath);
        std::vector<CMergeEvent> mine;
        mine.reserve(EventList.size());
        for (const auto& event : EventList)
            mine.push_back({*event, true, {}});
        for (const CMergeEvent& event : work.Events)
            if (!event.Readable)
                mine.push_back(event);
        CMergePlan plan = MergeEvents(Base.Events, mine, theirs.Events, true);
        if (!plan.Conflicts.empty()) {
            const int answer =
                ShowMessage(ConflictQuestion(plan.Conflicts), MB_YESNOCANCEL | MB_ICONEXCLAMATION);
            if (answer == IDCANCEL)
                return false;
            if (answer == IDNO)
                plan = MergeEvents(Base.Events, mine, theirs.Events, false);
        }
        // The run-log location is the editor's when only the editor changed it.
        const std::string logFile =
            work.LogFile != Base.LogFile && work.LogFile != theirs.LogFile ? work.LogFile : "";
        if (MergeIntoSchedule(plan, logFile, theirs.Content, changed)) {
            // The editor shows the merged schedule and merges against it from now on.
            LoadSchedule(App.SchedulePath);
            return true;
        }
        if (!changed)
            return false;
    }
    ShowMessage(Format(63059, App.SchedulePath, Text(QxStr::SaveKeptChanging)),
                MB_OK | MB_ICONSTOP);
    return false;
}

bool CScheduleDoc::MergeIntoSchedule(const CMergePlan& plan, const std::string& logFile,
                                     const std::string& expected, bool& changed) {
    changed = false;
    std::string error;
    if (IsReadOnlyFile(App.SchedulePath)) {
        error = std::strerror(EACCES);
    } else {
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.GotLock()) {
            error = schedule.Failure().empty() ? std::strerror(EBUSY) : schedule.Failure();
        } else if (ReadScheduleContent(App.SchedulePath).Content != expected) {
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
    ShowMessage(Format(63059, App.SchedulePath, error), MB_OK | MB_ICONSTOP);
    return false;
}

bool CScheduleDoc::SaveModified() {
    if (!IsModified())
        return true;
    switch (ShowMessage(63043, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // A save that failed keeps the changes and abandons the caller's action.
        if (!SaveAll() || !SaveToSchedule())
            return false;
        SetModifiedFlag(false);
        return true;
    case IDNO:
        SetModifiedFlag(false);
        return true;
    default:
        return false;
    }
}

bool CScheduleDoc::LoadSchedule(const std::string& path) {
    if (!FileExists(path) && !CreateScheduleFile(path)) {
        ShowMessage(63057, MB_OK | MB_ICONSTOP);
        return false;
    }
    std::string error;
    if (!ReplaceFileWithCopy(path, App.WorkingCopyPath, error)) {
        ShowMessage(Format(63061, path, error), MB_OK | MB_ICONSTOP);
        return false;
    }
    App.SchedulePath = path;
    NoteScheduleRead();
    Reload();
    SetModifiedFlag(false);
    UpdateAllViews();
    App.AddToRecentFiles(path);
    return true;
}

void CScheduleDoc::OnFileOpen() {
    const auto path = AskFileName(Text(62026), Text(62025), QDir::currentPath().toStdString(),
                                  QApplication::activeWindow());
    if (path && !path->empty() && SaveModified())
        LoadSchedule(*path);
    App.SetMainCaption(true);
}

bool CScheduleDoc::OpenSchedule(const std::string& path) {
    const bool opened = SaveModified() && LoadSchedule(path);
    App.SetMainCaption(true);
    return opened;
}

bool CScheduleDoc::OnFileSave() {
    bool saved = false;
    if (CanSave() && SaveAll() && SaveToSchedule()) {
        SetModifiedFlag(false);
        saved = true;
    }
    App.SetMainCaption(true);
    return saved;
}

void CScheduleDoc::OnFileSaveAs() {
    const auto path = AskFileName(Text(62026), Text(62025), QDir::currentPath().toStdString(),
                                  QApplication::activeWindow());
    if (path && !path->empty()) {
        const std::string previous = App.SchedulePath;
        App.SchedulePath = *path;
        if (SaveAll() && CopyToSchedule()) {
            NoteScheduleRead(); // the new file holds the working copy
            SetModifiedFlag(false);
            App.AddToRecentFiles(*path);
        } else {
            App.SchedulePath = previous; // the old file stays the one being edited
        }
    }
    App.SetMainCaption(true);
}

void CScheduleDoc::OnCheckSchedule() {
    if (ShowMessage(63049, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    CWaitCursor wait;
    std::vector<std::string> unreadable;
    {
        CScheduleFile work(App.WorkingCopyPath);
        if (!work.Reopen()) {
            CHelp::SetContext(310);
            ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
            return;
        }
        std::vector<std::string> names;
        work.ListEventNames(names);
        CScheduleEvent scratch;
        for (const auto& name : names)
            if (!work.ReadEvent(name, scratch))
                unreadable.push_back(name);
    } // released here, so that deleting can open the working copy again
    for (const auto& name : unreadable) {
        const std::string text = Text(63050) + " '" + ShownName(name) + "' " + Text(63051);
        const int answer = ShowMessage(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            DeleteEventByName(name, false);
    }
    ShowMessage(63052, MB_OK | MB_ICONEXCLAMATION);
    // The check ends as Save does, by saving the working copy into the schedule file; once
    // that is done the working copy holds nothing the schedule file lacks, so the
    // flag is cleared as Save clears it. Left set, Save would stay offered and closing
    // would ask to save changes already saved. A copy that failed keeps it.
    if (SaveToSchedule())
        SetModifiedFlag(false);
}

bool CScheduleDoc::IsScheduleWritable() const {
    return FileExists(App.SchedulePath) && !IsReadOnlyFile(App.SchedulePath);
}

bool CScheduleDoc::CanSave() const {
    return IsScheduleWritable() && IsModified();
}

void CScheduleDoc::RegisterCommands(CFrameWnd& frame) {
    frame.OnCommand(57600, [this] { OnFileNew(); });
    frame.OnCommand(57601, [this] { OnFileOpen(); });
    frame.OnCommand(
        57603, [this] { OnFileSave(); }, [this](CCmdUI& state) { state.Enabled = CanSave(); });
    frame.OnCommand(32802, [this] { OnFileSaveAs(); });
    frame.OnCommand(32801, [this] { OnCheckSchedule(); });
}

void CScheduleDoc::LoadFont() {
    if (Scheduler_SectionPresent(kWindowDefaults) == 0)
        return;
    char face[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kWindowDefaults, "Face", face);
    if (face[0] != '\0')
        FontFace = face;
    const unsigned size = Scheduler_ReadINIVal(kWindowDefaults, "FontSize");
    FontSize = size < 8 || size > 14 ? 10 : static_cast<int>(size);
    // A key that is missing keeps its default rather than the "missing" mark.
    const unsigned weight = Scheduler_ReadINIVal(kWindowDefaults, "FontWeight");
    if (weight != QXSCH32_VALUE_MISSING && weight >= 1 && weight <= 1000)
        FontWeight = static_cast<int>(weight);
    const unsigned italic = Scheduler_ReadINIVal(kWindowDefaults, "FontItalic");
    if (italic != QXSCH32_VALUE_MISSING)
        FontItalic = italic != 0 ? 1 : 0;
}

void CScheduleDoc::SaveFont() {
    // Each write only when the one before succeeded.
    if (Scheduler_WriteINIString(kWindowDefaults, "Face", FontFace.c_str()) == 0)
        return;
    if (Scheduler_WriteINIString(kWindowDefaults, "FontItalic",
                                 FontItalic != 0 ? "True" : "False") == 0)
        return;
    if (Scheduler_WriteINIVal(kWindowDefaults, "FontSize", FontSize) == 0)
        return;
    Scheduler_WriteINIVal(kWindowDefaults, "FontWeight", FontWeight);
}

void CScheduleDoc::SetFont(const std::string& face, int size, int weight, int italic) {
    FontFace = face;
    FontSize = size;
    FontWeight = weight;
    FontItalic = italic;
    UpdateAllViews();
}

QFont CScheduleDoc::DisplayFont() const {
    QFont font(QString::fromStdString(FontFace));
    font.setPointSize(FontSize > 0 ? FontSize : 10);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(FontWeight, 1, 1000)));
    font.setItalic(FontItalic != 0);
    return font;
}

QFont CScheduleDoc::CreateDisplayFont(const QPaintDevice& device) const {
    QFont font = DisplayFont();
    font.setPixelSize(std::max(1, FontDescription(device.logicalDpiY()).Height));
    return font;
}

CScheduleDoc::CFontDescription CScheduleDoc::FontDescription(int dotsPerInchY) const {
    return {FontFace, FontSize * dotsPerInchY / 72, FontWeight, FontItalic};
}

std::optional<std::pair<std::string, std::string>> CScheduleDoc::StatusPanes() const {
    const CIntlSettings intl = ReadIntlSettings();
    const std::string text =
        FormatLocaleDateTime(CurrentTime(), intl, CResources::Instance().Lines(61903));
    return SplitDateAndTime(text, intl);
}
