#include "schedule_doc.h"

#include "framework/frame_window.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resources.h"
#include "framework/wait_cursor.h"
#include "resource_ids.h"
#include "save_change_dialog.h"

#include <QApplication>
#include <QDir>

namespace {

// The most conflicting events the question names one by one.
constexpr std::size_t kListedConflicts = 20;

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
        return Text(QxStr::EventUnreadable) + " '" + ShownName(events.front().first) + "'.\n" +
               Text(QxStr::EventLeftOut);
    std::string text = Text(QxStr::EventsUnreadable);
    const auto place = text.find("%d");
    if (place != std::string::npos)
        text.replace(place, 2, std::to_string(events.size()));
    text += "\n";
    for (std::size_t i = 0; i < events.size() && i < kNamesListed; ++i)
        text += "\n'" + ShownName(events[i].first) + "'" +
                (events[i].second.empty() ? "" : ": " + events[i].second);
    if (events.size() > kNamesListed) {
        std::string more = Text(QxStr::EventsUnreadableMore);
        const auto count = more.find("%d");
        if (count != std::string::npos)
            more.replace(count, 2, std::to_string(events.size() - kNamesListed));
        text += "\n" + more;
    }
    return text + "\n\n" + Text(QxStr::EventsUnreadableGoOn);
}

} // namespace

CScheduleDoc::CScheduleDoc(const std::string& schedulePath, const std::string& workingCopyPath)
    : Edited(schedulePath, workingCopyPath, Questions()) {}

CScheduleDoc::~CScheduleDoc() {
    ListFont.Write();
}

CScheduleQuestions CScheduleDoc::Questions() {
    CScheduleQuestions questions;
    questions.SaveNow = [] {
        CSaveChangeDialog dialog(QApplication::activeWindow());
        return dialog.Ask();
    };
    questions.Unreadable = [this](const std::vector<std::pair<std::string, std::string>>& events) {
        if (ShowMessage(UnreadableEventsText(events), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
            emit LoadCancelled();
    };
    questions.Conflicts = [this](const std::vector<CMergeConflictItem>& conflicts) {
        switch (ShowMessage(ConflictQuestion(conflicts), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
        case IDYES:
            return ConflictChoice::Mine;
        case IDNO:
            return ConflictChoice::Theirs;
        default:
            return ConflictChoice::Cancel;
        }
    };
    questions.Fault = [](const CScheduleFault& fault) {
        using Kind = CScheduleFault::Kind;
        switch (fault.What) {
        case Kind::CannotOpen:
            ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
            break;
        case Kind::CannotCreate:
            ShowMessage(QxStr::CannotCreateSchedule, MB_OK | MB_ICONSTOP);
            break;
        case Kind::CannotRead:
            ShowMessage(Format(QxStr::CannotReadSchedule, fault.Path, fault.Reason),
                        MB_OK | MB_ICONSTOP);
            break;
        case Kind::CannotSave:
            ShowMessage(Format(QxStr::CannotSaveSchedule, fault.Path, fault.Reason),
                        MB_OK | MB_ICONSTOP);
            break;
        case Kind::KeptChanging:
            ShowMessage(
                Format(QxStr::CannotSaveSchedule, fault.Path, Text(QxStr::SaveKeptChanging)),
                MB_OK | MB_ICONSTOP);
            break;
        }
    };
    return questions;
}

std::uint16_t CScheduleDoc::Reload() {
    return Edited.Reload();
}

bool CScheduleDoc::Settle(CEditedSchedule::CChangeResult result) {
    if (result.Pending)
        SetModifiedFlag(true);
    return result.Done;
}

bool CScheduleDoc::CheckEventName(const std::string& name) {
    switch (CEditedSchedule::CheckEventName(name)) {
    case CEditedSchedule::NameCheck::Empty:
        ShowMessage(QxStr::NeedName, MB_OK | MB_ICONEXCLAMATION);
        return false;
    case CEditedSchedule::NameCheck::NotWritable:
        ShowMessage(QxStr::NameNotWritable, MB_OK | MB_ICONEXCLAMATION);
        return false;
    case CEditedSchedule::NameCheck::Fine:
        break;
    }
    return true;
}

bool CScheduleDoc::AddEvent(const CScheduleEvent& event) {
    if (!CheckEventName(event.Name))
        return false;
    if (Edited.IsFull()) {
        ShowMessage(QxStr::ScheduleFull, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const bool result = Settle(Edited.Add(event));
    Reload();
    return result;
}

bool CScheduleDoc::DeleteEvent(const CScheduleEvent& event, bool reload) {
    return DeleteEventByName(event.Name, reload);
}

bool CScheduleDoc::DeleteEventByName(const std::string& name, bool reload) {
    const bool result = Settle(Edited.Delete(name));
    if (reload)
        Reload();
    return result;
}

bool CScheduleDoc::ReplaceEvent(const CScheduleEvent& oldEvent, const CScheduleEvent& newEvent) {
    if (!CheckEventName(newEvent.Name))
        return false;
    const bool result = Settle(Edited.Replace(oldEvent, newEvent));
    Reload();
    return result;
}

void CScheduleDoc::SetEnabled(const std::vector<std::string>& names, bool enabled) {
    Settle(Edited.SetEnabled(names, enabled));
}

bool CScheduleDoc::CopyToClipboard(const std::string& name) {
    if (const CScheduleEvent* event = FindEvent(name))
        ClipboardEvent = *event;
    return ClipboardEvent.Name.empty();
}

void CScheduleDoc::OfferReload() {
    if (QApplication::activeModalWidget() != nullptr)
        return;
    const bool modified = IsModified();
    const bool loaded = Edited.OfferReload([&] {
        return ShowMessage(Format(modified ? QxStr::ReloadOfferUnsaved : QxStr::ReloadOffer,
                                  SchedulePath(), {}),
                           MB_YESNO | MB_ICONQUESTION | (modified ? MB_DEFBUTTON2 : 0)) == IDYES;
    });
    if (loaded) {
        ShowLoaded();
        emit CaptionOutdated();
    }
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
    return Format(QxStr::SaveConflict, SchedulePath(), list);
}

bool CScheduleDoc::SaveToSchedule() {
    const CEditedSchedule::SaveResult saved = Edited.SaveToSchedule();
    if (saved == CEditedSchedule::SaveResult::SavedMerged)
        ShowLoaded(); // the editor shows the merged schedule
    return saved != CEditedSchedule::SaveResult::Failed;
}

bool CScheduleDoc::SaveModified() {
    if (!IsModified())
        return true;
    switch (ShowMessage(QxStr::SaveUnsaved, MB_YESNOCANCEL | MB_ICONQUESTION)) {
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

void CScheduleDoc::ShowLoaded() {
    // Told first, so that whatever follows the path sees the new one when the views change.
    emit ScheduleFileSet(SchedulePath());
    SetModifiedFlag(false);
    UpdateAllViews();
}

bool CScheduleDoc::LoadSchedule(const std::string& path) {
    if (!Edited.Load(path))
        return false;
    ShowLoaded();
    return true;
}

void CScheduleDoc::OnFileOpen() {
    const auto path = AskFileName(Text(QxStr::ScheduleFileTitle), Text(QxStr::ScheduleFileFilter),
                                  QDir::currentPath().toStdString(), QApplication::activeWindow());
    if (path && !path->empty() && SaveModified())
        LoadSchedule(*path);
    emit CaptionOutdated();
}

bool CScheduleDoc::OpenSchedule(const std::string& path) {
    const bool opened = SaveModified() && LoadSchedule(path);
    emit CaptionOutdated();
    return opened;
}

bool CScheduleDoc::OnFileSave() {
    bool saved = false;
    if (CanSave() && SaveAll() && SaveToSchedule()) {
        SetModifiedFlag(false);
        saved = true;
    }
    emit CaptionOutdated();
    return saved;
}

void CScheduleDoc::OnFileSaveAs() {
    const auto path = AskFileName(Text(QxStr::ScheduleFileTitle), Text(QxStr::ScheduleFileFilter),
                                  QDir::currentPath().toStdString(), QApplication::activeWindow());
    if (path && !path->empty() && Edited.SaveAs(*path)) {
        emit ScheduleFileSet(*path);
        SetModifiedFlag(false);
    }
    emit CaptionOutdated();
}

void CScheduleDoc::OnCheckSchedule() {
    if (ShowMessage(QxStr::CheckQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    CWaitCursor wait;
    const auto unreadable = Edited.UnreadableEvents();
    if (!unreadable) {
        CHelp::SetContext(QxHelp::CheckSchedule);
        ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
        return;
    }
    for (const auto& name : *unreadable) {
        const std::string text = Text(QxStr::CheckEventUnreadable) + " '" + ShownName(name) + "' " +
                                 Text(QxStr::CheckDeleteUnreadable);
        const int answer = ShowMessage(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
            DeleteEventByName(name, false);
    }
    ShowMessage(QxStr::CheckFinished, MB_OK | MB_ICONEXCLAMATION);
    // The check ends as Save does, by saving the working copy into the schedule file; once
    // that is done the working copy holds nothing the schedule file lacks, so the
    // flag is cleared as Save clears it. Left set, Save would stay offered and closing
    // would ask to save changes already saved. A copy that failed keeps it.
    if (SaveToSchedule())
        SetModifiedFlag(false);
}

void CScheduleDoc::RegisterCommands(CFrameWnd& frame) {
    frame.OnCommand(QxCmd::FileNew, [this] { OnFileNew(); });
    frame.OnCommand(QxCmd::FileOpen, [this] { OnFileOpen(); });
    frame.OnCommand(
        QxCmd::FileSave, [this] { OnFileSave(); },
        [this](CCmdUI& state) { state.Enabled = CanSave(); });
    frame.OnCommand(QxCmd::FileSaveAs, [this] { OnFileSaveAs(); });
    frame.OnCommand(QxCmd::CheckSchedule, [this] { OnCheckSchedule(); });
}

void CScheduleDoc::SetFont(const std::string& face, int size, int weight, int italic) {
    ListFont = {face, size, weight, italic};
    UpdateAllViews();
}
