/*
 * Edits what an event does: its name, description, type, the program or message it carries, the
 * window type and logging. SetEvent copies an existing event into plain fields, and Exchange moves
 * those fields to the controls or back. OnInitDialog fills the lists from the settings and wires
 * the type list, program list and browse button. ShowGroups shows only the controls of the chosen
 * type. ApplyToEvent reads the controls back, checks them and writes the event.
 */
#include "pages/tab_main_event.h"

#include "pages/program_browse.h"

#include "pages/page_result.h"

#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

#include "drive_map.h"
#include "qx_sch32.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace {

// Controls shown only for a program event; ShowGroups hides them for the other types.
constexpr unsigned kProgramGroup[] = {QxCtl::EventProgram,
                                      QxCtl::EventCommand,
                                      QxCtl::EventStartIn,
                                      QxCtl::EventBrowse,
                                      1076,
                                      1077,
                                      1078,
                                      1081};
// Controls shown only for a network message event.
constexpr unsigned kMessageGroup[] = {QxCtl::EventMessage, QxCtl::EventReceiver, 1068, 1069, 1080};

EventType TypeOfIndex(int index) {
    // Index 1 gives Spawn and 2 gives Message. Every other index, 0 included, gives Norrik.
    return index == 1 ? EventType::Spawn : index == 2 ? EventType::Message : EventType::Norrik;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The case-insensitive comparison finds duplicate receivers and the prompt item.
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

void FillList(QComboBox& list, const std::vector<std::string>& lines) {
    list.clear();
    for (const std::string& line : lines)
        list.addItem(QString::fromStdString(line));
}

} // namespace

CTabMainEvent::CTabMainEvent() : CPropertyPage(QxRes::MainEventPage, QxHelp::MainEvent) {}

void CTabMainEvent::SetEvent(const CScheduleEvent* event) {
    if (event == nullptr || event->Name.empty()) {
        NewEvent = true;
        return;
    }
    NewEvent = false;
    Name = event->Name;
    Description = event->Description;
    Enabled = event->Enabled ? 1 : 0;
    // Window and log values are 1-based, so minus 1 gives the list or radio position. A value of 0
    // or less clamps to the first entry.
    WindowIndex = std::max(0, static_cast<int>(event->WindowType) - 1);
    LogChoice = std::max(0, static_cast<int>(event->LogAction) - 1);
    switch (event->EventType) {
    case EventType::Spawn:
        Type = 1;
        ProgramDescription = event->ProgDescription;
        StartDirectory = event->StartDirectory;
        Command = event->CmdLine;
        break;
    case EventType::Message:
        Type = 2;
        MessageText = event->CmdParams;
        Receiver = event->UserToNotify;
        break;
    // Other types carry only the common fields; the program and message texts stay empty.
    default:
        Type = 0;
        break;
    }
}

void CTabMainEvent::OnInitDialog() {
    QWidget& page = *Window();
    std::vector<std::string> types = FrameworkResources().Lines(QxStr::EventTypeNames);
    // Without network messages only the scan and the program are offered.
    if (GetWindowsPlatform() == QXSCH32_PLATFORM_NO_MESSAGES && types.size() > 2)
        types.resize(2);
    FillList(*Item<QComboBox>(QxCtl::EventType), types);
    FillList(*Item<QComboBox>(QxCtl::EventWindow),
             FrameworkResources().Lines(QxStr::WindowTypeNames));

    auto* receivers = Item<QComboBox>(QxCtl::EventReceiver);
    auto* messages = Item<QComboBox>(QxCtl::EventMessage);
    auto* programs = Item<QComboBox>(QxCtl::EventProgram);
    receivers->clear();
    messages->clear();
    programs->clear();
    const std::string prompt = FrameworkResources().String(QxStr::ReceiverPrompt);
    // The prompt is always the receiver list's item 0.
    receivers->addItem(QString::fromStdString(prompt));
    if (Scheduler_INIPresent() != 0) {
        char buffer[QXSCH32_BUFFER_SIZE] = {};
        // Each list is read from slot 1 until a read returns 0.
        for (int i = 1; Scheduler_ReadINIReceiverListBox(i, buffer) != 0; ++i) {
            // Names already listed (case aside), and the prompt text itself, are skipped.
            if (!ReceiverListed(buffer) && !EqualNoCase(buffer, prompt))
                receivers->addItem(QString::fromUtf8(buffer));
        }
        for (int i = 1; Scheduler_ReadINIMessageListBox(i, buffer) != 0; ++i)
            messages->addItem(QString::fromUtf8(buffer));
        // Each entry holds a description, a command and a start directory separated by newlines:
        // "A\nB\nC" gives item A, command B, directory C. An entry with fewer than two separators
        // is skipped whole, so Commands and StartDirectories stay one to one with the list items.
        for (int i = 1; Scheduler_ReadINIProgramListBox(i, "\n", buffer) != 0; ++i) {
            const std::string entry = buffer;
            const auto first = entry.find('\n');
            const auto second = first == std::string::npos ? first : entry.find('\n', first + 1);
            if (second == std::string::npos)
                continue; // not a whole entry
            programs->addItem(QString::fromStdString(entry.substr(0, first)));
            Commands.push_back(entry.substr(first + 1, second - first - 1));
            const std::string directory = entry.substr(second + 1);
            // An empty directory is kept as " ", which OnProgramChoice turns back into empty.
            StartDirectories.push_back(directory.empty() ? " " : directory);
        }
    }
    // No item is chosen until the user chooses one: the fields show the event's own texts.
    for (QComboBox* list : {receivers, messages, programs})
        list->setCurrentIndex(-1);
    // A new event starts as a scan with the first window type. Its log choice comes from
    // ReportLog, clamped as on the options page: a missing value or one above 2 gives 0.
    if (NewEvent) {
        Type = 0;
        const unsigned log = Scheduler_SectionPresent("SchedulerDefaults") != 0
                                 ? Scheduler_ReadINIVal("SchedulerDefaults", "ReportLog")
                                 : 0;
        LogChoice = log == QXSCH32_VALUE_MISSING || log > 2 ? 0 : static_cast<int>(log);
        WindowIndex = 0;
    }
    // Exchange runs before ShowGroups, which reads Type.
    Exchange(false);
    ShowGroups();

    QObject::connect(Item<QComboBox>(QxCtl::EventType), &QComboBox::activated, &page,
                     [this] { OnTypeChange(); });
    // activated fires only on a user's choice, so the -1 indexes set above call nothing.
    QObject::connect(programs, &QComboBox::activated, &page,
                     [this](int index) { OnProgramChoice(index); });
    QObject::connect(Item<QAbstractButton>(QxCtl::EventBrowse), &QAbstractButton::clicked, &page,
                     [this] { OnBrowse(); });
    Item(QxCtl::EventName)->setFocus();
}

void CTabMainEvent::Exchange(bool save) {
    QWidget& page = *Window();
    ExchangeText(page, QxCtl::EventName, Name, save);
    ExchangeText(page, QxCtl::EventDescription, Description, save);
    ExchangeCheck(page, QxCtl::EventEnabled, Enabled, save);
    ExchangeRadio(page, QxCtl::EventLogFirst, LogChoice, save);
    ExchangeListIndex(page, QxCtl::EventType, Type, save);
    ExchangeListIndex(page, QxCtl::EventWindow, WindowIndex, save);
    ExchangeText(page, QxCtl::EventProgram, ProgramDescription, save);
    ExchangeText(page, QxCtl::EventCommand, Command, save);
    ExchangeText(page, QxCtl::EventStartIn, StartDirectory, save);
    ExchangeText(page, QxCtl::EventMessage, MessageText, save);
    ExchangeText(page, QxCtl::EventReceiver, Receiver, save);
}

void CTabMainEvent::ShowGroups() {
    const EventType type = TypeOfIndex(Type);
    for (const unsigned id : kProgramGroup)
        Item(id)->setVisible(type == EventType::Spawn);
    for (const unsigned id : kMessageGroup)
        Item(id)->setVisible(type == EventType::Message);
    Item(QxCtl::EventWindow)->setEnabled(type != EventType::Message);
}

void CTabMainEvent::OnTypeChange() {
    // Reading the controls first updates Type and keeps the text typed in the other fields.
    Exchange(true);
    ShowGroups();
}

void CTabMainEvent::OnProgramChoice(int index) {
    // A -1 index, or one past the parsed entries, does nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= Commands.size())
        return;
    // Saves edits to the other fields before Exchange(false) writes every field back.
    Exchange(true);
    ProgramDescription = Item<QComboBox>(QxCtl::EventProgram)->itemText(index).toStdString();
    Command = Commands[static_cast<std::size_t>(index)];
    const std::string& directory = StartDirectories[static_cast<std::size_t>(index)];
    StartDirectory = directory == " " ? std::string() : directory;
    Exchange(false);
}

void CTabMainEvent::OnBrowse() {
    Exchange(true);
    const auto file = AskProgramFile(Window());
    if (!file)
        return;
    Command = file->Command;
    // An empty command leaves the start directory as it was.
    if (!Command.empty())
        StartDirectory = file->Directory;
    Exchange(false);
}

bool CTabMainEvent::ReceiverListed(const std::string& receiver) const {
    // A linear search over every item, the prompt included.
    const auto* list = Item<QComboBox>(QxCtl::EventReceiver);
    for (int i = 0; i < list->count(); ++i) {
        if (EqualNoCase(list->itemText(i).toStdString(), receiver))
            return true;
    }
    return false;
}

int CTabMainEvent::ApplyToEvent(CScheduleEvent& event) {
    if (!WasCreated())
        return IDOK;
    Exchange(true);
    // Length is counted in QString characters against 256. The %d in the message shows that limit.
    if (Item<QLineEdit>(QxCtl::EventDescription)->text().size() > kMaxDescription) {
        QString prompt = FrameworkResources().Text(QxStr::TextTooLong);
        prompt.replace(QStringLiteral("%d"), QString::number(kMaxDescription));
        ShowMessage(prompt.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        Item(QxCtl::EventDescription)->setFocus();
        return IDRETRY;
    }
    if (Name.empty()) {
        ShowMessage(QxStr::NeedName, MB_OK | MB_ICONEXCLAMATION);
        return IDRETRY;
    }
    event.Name = Name;
    event.Description = Description;
    event.Enabled = Enabled != 0;
    // The +1 turns positions back into the 1-based values.
    event.LogAction = static_cast<LogAction>(LogChoice + 1);
    event.WindowType = static_cast<WindowType>(WindowIndex + 1);
    // A verification event shows as a scan and becomes one.
    event.EventType = TypeOfIndex(Type);
    switch (event.EventType) {
    case EventType::Spawn:
        if (Command.empty())
            return StayOrClose(QxStr::NeedCommand);
        // The command keeps its case: file names differ by case here.
        if (DriveTypeOfPath(Command) == DriveType::Remote &&
            ShowMessage(QxStr::ProgramOnNetwork, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return IDRETRY;
        event.CmdLine = Command;
        event.StartDirectory = StartDirectory;
        event.ProgDescription = ProgramDescription;
        return IDOK;
    case EventType::Message: {
        if (MessageText.empty())
            return StayOrClose(QxStr::NeedMessageText);
        // The list's first item only prompts for a name; it names nobody.
        if (Receiver.empty() ||
            EqualNoCase(Receiver, FrameworkResources().String(QxStr::ReceiverPrompt)))
            return StayOrClose(QxStr::NeedReceiver);
        event.CmdParams = MessageText;
        event.UserToNotify = Receiver;
        // A message event always gets the normal window type, whatever the disabled window list
        // shows.
        event.WindowType = WindowType::Normal;
        // A new receiver is stored in the settings and also added to the list, so a later apply
        // finds it and does not store it again.
        if (!ReceiverListed(Receiver)) {
            auto* list = Item<QComboBox>(QxCtl::EventReceiver);
            Scheduler_WriteINIReceiverListBox(list->count() + 1, Receiver.c_str());
            list->addItem(QString::fromStdString(Receiver));
        }
        return IDOK;
    }
    default:
        // The scan type gets a fixed command line.
        event.CmdLine = "ntnorrik.exe";
        return IDOK;
    }
}
