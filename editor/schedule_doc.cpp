#include "schedule_doc.h"

#include "file_copy.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resources.h"
#include "framework/wait_cursor.h"
#include "locale_date_time.h"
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
const char* const kWindowDefaults = "WindowDefaults";

std::string Text(unsigned id) {
    return CResources::Instance().String(id);
}

// A message whose text has "%s" places for the path and the reason.
std::string Format(unsigned id, const std::string& path, const std::string& reason) {
    std::string text = Text(id);
    for (const std::string* argument : {&path, &reason}) {
        const auto place = text.find("%s");
        if (place == std::string::npos)
            break;
        text.replace(place, 2, *argument);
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
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.Reopen())
            ShowMessage(kCannotOpen, MB_OK | MB_ICONSTOP);
        else
            written = change(schedule) && schedule.Close();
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
        if (!EqualsNoCase(oldEvent.Name, newEvent.Name)) {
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

bool CScheduleDoc::CopyToSchedule() {
    std::string error;
    bool copied = false;
    if (FileExists(App.SchedulePath) && IsReadOnlyFile(App.SchedulePath)) {
        error = std::strerror(EACCES);
    } else {
        // The schedule file is taken (LOCKED) while it is replaced, and the replacement is
        // made under the profile's lock, so that no status write of the engine, built from
        // the old text, can be renamed over the new one. The copy carries CHANGES_MADE.
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.GotLock())
            error = schedule.Failure().empty() ? std::strerror(EBUSY) : schedule.Failure();
        else
            copied = schedule.ReplaceWithCopy(App.WorkingCopyPath, error);
    }
    if (!copied)
        ShowMessage(Format(63059, App.SchedulePath, error), MB_OK | MB_ICONSTOP);
    return copied;
}

bool CScheduleDoc::SaveModified() {
    if (!IsModified())
        return true;
    switch (ShowMessage(63043, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // A save that failed keeps the changes and abandons the caller's action.
        if (!SaveAll() || !CopyToSchedule())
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
    if (CanSave() && SaveAll() && CopyToSchedule()) {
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
    // The check ends as Save does, by copying the working copy over the schedule file; once
    // that copy is made the working copy holds nothing the schedule file lacks, so the
    // flag is cleared as Save clears it. Left set, Save would stay offered and closing
    // would ask to save changes already saved. A copy that failed keeps it.
    if (CopyToSchedule())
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
