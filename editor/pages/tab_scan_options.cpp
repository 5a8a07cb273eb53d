/*
 * Edits the scanner options of one scan event (event sheet) or the ScanDefaults settings (options
 * sheet) through a single CScanOptions held in Values. The drive list shows one "[-x-]" token per
 * letter, and each check box is tied to a stored key and to a Values member through kFlags. In the
 * event sheet, SetEvent runs before the page is made and fills Values from the event's command
 * line. OnInitDialog then fills the drive list and pushes Values into the controls. Exchange(true)
 * must run before Values is read once the page exists; Save and BuildCommandLine both do this
 * first.
 */
#include "pages/tab_scan_options.h"

#include "pages/folder_dialog.h"

#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "framework/wait_cursor.h"
#include "resource_ids.h"

#include "ascii_text.h"
#include "drive_map.h"
#include "qx_sch32.h"
#include "schedule_app.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// The settings section that every read and write in this file uses.
constexpr char kScanDefaults[] = "ScanDefaults";

// The options kept as flags in ScanDefaults, with their keys and check boxes.
struct CFlagSetting {
    const char* Key;
    unsigned Control;
    // A member pointer, so that one loop over kFlags can move each flag between control, Values
    // and store.
    bool CScanOptions::*Option;
};

// Save writes the flags in this order and stops at the first failed write, so the keys before that
// write are already stored.
constexpr CFlagSetting kFlags[] = {
    {"Boot Sectors", QxCtl::ScanBoot, &CScanOptions::BootSectors},
    {"Data files", QxCtl::ScanAllFiles, &CScanOptions::AllFiles},
    {"Partition Sectors", QxCtl::ScanPartition, &CScanOptions::PartitionSectors},
    {"PKLite", QxCtl::ScanPacked, &CScanOptions::PackedFiles},
    {"ZIP", QxCtl::ScanArchives, &CScanOptions::Archives},
    {"Beep", QxCtl::ScanBeep, &CScanOptions::Beep},
    {"Alarm", QxCtl::ScanMessages, &CScanOptions::Messages},
    {"Event Logging", QxCtl::ScanEventLog, &CScanOptions::EventLog},
    {"Heuristics", QxCtl::ScanHeuristics, &CScanOptions::Heuristics},
    {"Repair", QxCtl::ScanRepair, &CScanOptions::Repair},
    {"Reporting Enabled", QxCtl::ScanReporting, &CScanOptions::Reporting},
};

// The buffer starts zeroed, so if the call copies nothing the result is an empty string.
std::string ReadString(const char* key) {
    char text[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kScanDefaults, key, text);
    return text;
}

// A value saved as a single blank stands for an empty one.
std::string Unblanked(std::string text) {
    // This undoes the blankWhenEmpty step in Save: an empty Destination is stored as " " and read
    // back as "".
    return text == " " ? std::string() : text;
}

bool PlatformHasEventLog() {
    const int platform = GetWindowsPlatform();
    // Only these two platform values keep the event log check box enabled and visible.
    return platform == QXSCH32_PLATFORM_SERVER_OLD || platform == QXSCH32_PLATFORM_SERVER;
}

// For 'c' this gives "[-c-]"; LetterOf reverses it.
QString DriveToken(char letter) {
    return QStringLiteral("[-%1-]").arg(QChar::fromLatin1(letter));
}

// The report location broken into lines at '/' so that each fits `width` pixels.
QString BrokenPath(const QString& path, const QFontMetrics& metrics, int width) {
    QString rest = path;
    QStringList lines;
    // Each pass cuts the longest prefix that fits at its last '/', and the slash starts the next
    // line. With a monospace font, width fitting 10 chars and "/data/reports/scan": fits=10, the
    // cut at 5 gives "/data"; rest "/reports/scan" has fits=10 and a cut at 8, giving "/reports";
    // the result is "/data\n/reports\n/scan".
    while (metrics.horizontalAdvance(rest) > width) {
        qsizetype fits = 0;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        const qsizetype cut = rest.lastIndexOf('/', fits - 1);
        // A cut at 0 would leave rest unchanged and loop forever, so a slash at the start also
        // ends the loop.
        if (cut <= 0)
            break; // no separator to break at: the label cuts it
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines.join('\n');
}

} // namespace

// The help topic depends on the sheet. SchedulePath comes from the running app if there is one,
// and SetSchedulePath can replace it before FillDriveList reads it.
CTabScanOptions::CTabScanOptions(int sheetMode)
    : CPropertyPage(QxRes::ScanOptionsPage,
                    sheetMode == kEventSheet ? QxHelp::ScanOptions : QxHelp::Options),
      Mode(sheetMode) {
    if (const CScheduleApp* app = CScheduleApp::Instance())
        SchedulePath = app->SchedulePath;
}

void CTabScanOptions::SetEvent(int sheetMode, const CScheduleEvent* event) {
    // Both flags are reset on each call, so nothing from an earlier event carries over. A null
    // event leaves the page on the defaults and enabled.
    Mode = sheetMode;
    UseDefaults = true;
    Enabled = true;
    if (event == nullptr)
        return;
    // Only a named event of the Norrik type has its CmdParams parsed into Values.
    if (!event->Name.empty() && event->EventType == EventType::Norrik) {
        UseDefaults = false;
        ParseCommandLine(event->CmdParams);
    } else {
        Enabled = false;
    }
}

void CTabScanOptions::OnSetActive() {
    CHelp::SetContext(Mode == kEventSheet ? QxHelp::ScanOptions : QxHelp::Options);
}

void CTabScanOptions::ParseCommandLine(const std::string& text) {
    ParseScanCommandLine(text, Values);
}

// Exactly five characters in the "[-x-]" shape give the third one; callers skip the 0 returned for
// anything else.
char CTabScanOptions::LetterOf(const QString& token) {
    if (token.size() != 5 || !token.startsWith("[-") || !token.endsWith("-]"))
        return 0;
    return token[2].toLatin1();
}

void CTabScanOptions::OnInitDialog() {
    const CWaitCursor wait;
    QWidget& page = *Window();
    page.setEnabled(false);
    // The list must be filled before any selection step, because those steps look up the tokens.
    FillDriveList();
    Item(QxCtl::ScanClearDrives)->setEnabled(false);
    // The button text matches BrowseReport: a file in the event sheet, a folder in the options
    // sheet.
    Item<QPushButton>(QxCtl::ScanReportBrowse)
        ->setText(FrameworkResources().Text(Mode == kEventSheet ? QxStr::ReportFileButton
                                                                : QxStr::ReportFolderButton));
    // Pushes Values (possibly parsed by SetEvent) into the controls. Drives are not part of
    // Exchange and are selected just below.
    Exchange(false);
    if (UseDefaults) {
        if (!ReadScanDefaults())
            SelectDrivesOfType(DriveType::Fixed);
    } else {
        SelectDrives(Values.Drives);
    }
    auto* memory = Item<QCheckBox>(QxCtl::ScanMemory);
    // Memory is always checked and locked. It is not in kFlags, so it is never read or saved.
    memory->setChecked(true);
    memory->setEnabled(false);
    auto* eventLog = Item<QCheckBox>(QxCtl::ScanEventLog);
    eventLog->setEnabled(PlatformHasEventLog());
    eventLog->setVisible(PlatformHasEventLog());
    FollowChecks();

    auto* drives = Item<QListWidget>(QxCtl::ScanDrives);
    auto followSelection = [this] {
        Item(QxCtl::ScanClearDrives)
            ->setEnabled(!Item<QListWidget>(QxCtl::ScanDrives)->selectedItems().isEmpty());
    };
    QObject::connect(drives, &QListWidget::itemSelectionChanged, &page, followSelection);
    QObject::connect(Item<QPushButton>(QxCtl::ScanSelectLocal), &QPushButton::clicked, &page,
                     [this] { SelectDrivesOfType(DriveType::Fixed); });
    QObject::connect(Item<QPushButton>(QxCtl::ScanSelectNetwork), &QPushButton::clicked, &page,
                     [this] { SelectDrivesOfType(DriveType::Remote); });
    QObject::connect(Item<QPushButton>(QxCtl::ScanClearDrives), &QPushButton::clicked, &page,
                     [this] { Item<QListWidget>(QxCtl::ScanDrives)->clearSelection(); });
    // These two checks gate other controls, so FollowChecks reruns on each toggle.
    for (const unsigned id : {QxCtl::ScanReporting, QxCtl::ScanMessages})
        QObject::connect(Item<QCheckBox>(id), &QCheckBox::toggled, &page,
                         [this] { FollowChecks(); });
    QObject::connect(Item<QPushButton>(QxCtl::ScanReportBrowse), &QPushButton::clicked, &page,
                     [this] { BrowseReport(); });
    // Sets Clear from the selection that the steps above produced.
    followSelection();
    page.setEnabled(Enabled);
}

void CTabScanOptions::FillDriveList() {
    auto* list = Item<QListWidget>(QxCtl::ScanDrives);
    list->clear();
    // A schedule on a network drive belongs to the server that holds it: its drives are
    // offered, and since its shares cannot be listed here, every letter c to z.
    if (!SchedulePath.empty() && DriveTypeOfPath(SchedulePath) == DriveType::Remote) {
        for (char letter = 'c'; letter <= 'z'; ++letter)
            list->addItem(DriveToken(letter));
        Item(QxCtl::ScanSelectNetwork)->setEnabled(false);
        return;
    }
    for (const char letter : MappedDrives()) {
        // Letters a and b are never offered.
        if (letter != 'a' && letter != 'b')
            list->addItem(DriveToken(letter));
    }
}

// Sets the selection of every item, so listed items missing from `drives` are deselected. For
// "CD", lower becomes "cd": [-c-] and [-d-] are selected and all others cleared. Letters with no
// token are ignored.
void CTabScanOptions::SelectDrives(const std::string& drives) {
    auto* list = Item<QListWidget>(QxCtl::ScanDrives);
    std::string lower = drives;
    for (char& c : lower)
        c = LowerAscii(c);
    for (int i = 0; i < list->count(); ++i) {
        const char letter = LetterOf(list->item(i)->text());
        list->item(i)->setSelected(letter != 0 && lower.find(letter) != std::string::npos);
    }
}

void CTabScanOptions::SelectDrivesOfType(DriveType type) {
    auto* list = Item<QListWidget>(QxCtl::ScanDrives);
    for (int i = 0; i < list->count(); ++i) {
        const char letter = LetterOf(list->item(i)->text());
        // Only selects. It never clears a drive of another type.
        if (letter != 0 && DriveTypeOfLetter(letter) == type)
            list->item(i)->setSelected(true);
    }
}

// Letters come in list order: with [-c-] and [-e-] selected the result is "ce".
std::string CTabScanOptions::SelectedDrives() const {
    std::string drives;
    const auto* list = Item<QListWidget>(QxCtl::ScanDrives);
    for (int i = 0; i < list->count(); ++i) {
        const char letter = LetterOf(list->item(i)->text());
        if (letter != 0 && list->item(i)->isSelected())
            drives += letter;
    }
    return drives;
}

void CTabScanOptions::Exchange(bool save) {
    QWidget& page = *Window();
    for (const CFlagSetting& flag : kFlags) {
        int checked = Values.*flag.Option ? 1 : 0;
        ExchangeCheck(page, flag.Control, checked, save);
        Values.*flag.Option = checked != 0;
    }
    ExchangeText(page, QxCtl::ScanDestination, Values.Destination, save);
    ExchangeText(page, QxCtl::ScanMessageText, Values.MessageText, save);
    ExchangeText(page, QxCtl::ScanExtraSwitches, Values.ExtraSwitches, save);
    // Drives go only from the list into Values here. Loading them back is done by SelectDrives.
    if (save)
        Values.Drives = SelectedDrives();
    else
        ShowReportLocation();
}

void CTabScanOptions::ShowReportLocation() {
    auto* label = Item<QLabel>(QxCtl::ScanReportLocation);
    // Returns without effect when the label control is absent.
    if (label == nullptr)
        return;
    const QString path = QString::fromStdString(Values.ReportLocation);
    label->setToolTip(path);
    // The tooltip keeps the whole path. The text is broken to the label's width at the time of the
    // call.
    label->setText(BrokenPath(path, QFontMetrics(label->font()), label->width()));
}

void CTabScanOptions::FollowChecks() {
    // Reporting gates the browse button and the location label. Messages gates the destination and
    // text boxes and their labels.
    const bool reporting = Item<QCheckBox>(QxCtl::ScanReporting)->isChecked();
    Item(QxCtl::ScanReportBrowse)->setEnabled(reporting);
    Item(QxCtl::ScanReportLocation)->setEnabled(reporting);
    const bool messages = Item<QCheckBox>(QxCtl::ScanMessages)->isChecked();
    for (const unsigned id : {QxCtl::ScanDestination, QxCtl::ScanMessageText,
                              QxCtl::ScanDestinationLabel, QxCtl::ScanMessageTextLabel})
        Item(id)->setEnabled(messages);
}

void CTabScanOptions::BrowseReport() {
    // The event sheet asks for a file, starting in ReportStartDirectory. The options sheet asks
    // for a folder, starting at the current location. Cancelling either leaves Values and the
    // label unchanged.
    if (Mode == kEventSheet) {
        const auto path = AskFileName(FrameworkResources().String(QxStr::ReportBrowseTitle),
                                      FrameworkResources().String(QxStr::ReportBrowseFilter),
                                      ReportStartDirectory, Window());
        if (!path)
            return;
        Values.ReportLocation = *path;
    } else {
        CFolderDialog dialog(Values.ReportLocation, Window());
        if (dialog.DoModal() != IDOK)
            return;
        Values.ReportLocation = dialog.Path();
    }
    ShowReportLocation();
}

bool CTabScanOptions::ReadScanDefaults() {
    // Returns false with Values unchanged when the section is absent.
    if (Scheduler_SectionPresent(kScanDefaults) == 0)
        return false;
    for (const CFlagSetting& flag : kFlags) {
        const unsigned value = Scheduler_ReadINIVal(kScanDefaults, flag.Key);
        // A missing key keeps the flag's current value in Values.
        if (value != QXSCH32_VALUE_MISSING)
            Values.*flag.Option = value != 0;
    }
    Values.ExtraSwitches = Unblanked(ReadString("Command Line"));
    Values.Destination = Unblanked(ReadString("Network Message Destination"));
    Values.MessageText = Unblanked(ReadString("Network Message Text"));
    // In the event sheet the stored location only presets the report browse: every event
    // names its own report.
    if (Mode == kEventSheet)
        ReportStartDirectory = Unblanked(ReadString("Report Location"));
    else
        Values.ReportLocation = Unblanked(ReadString("Report Location"));
    // Taken as stored, without Unblanked: Save never writes a blank for drives.
    Values.Drives = ReadString("SelectedDrives");
    // Once the page exists, the controls are refreshed as well: flags and texts, then drives, then
    // the enabled states.
    if (WasCreated()) {
        Exchange(false);
        SelectDrives(Values.Drives);
        FollowChecks();
    }
    return true;
}

// A page never shown has read nothing from ScanDefaults: writing its built-in options would
// replace what the user set there before, so it writes nothing.
bool CTabScanOptions::Save() {
    if (!WasCreated())
        return true;
    const CWaitCursor wait;
    // Copies the controls into Values before anything is written.
    Exchange(true);
    for (const CFlagSetting& flag : kFlags) {
        if (Scheduler_WriteINIString(kScanDefaults, flag.Key,
                                     Values.*flag.Option ? "True" : "False") == 0)
            return false;
    }
    auto blankWhenEmpty = [](const std::string& text) { return text.empty() ? " " : text; };
    const std::pair<const char*, std::string> texts[] = {
        {"Report Location", blankWhenEmpty(Values.ReportLocation)},
        {"Command Line", blankWhenEmpty(Values.ExtraSwitches)},
        {"Network Message Destination", blankWhenEmpty(Values.Destination)},
        {"Network Message Text", blankWhenEmpty(Values.MessageText)},
    };
    for (const auto& [key, text] : texts) {
        if (Scheduler_WriteINIString(kScanDefaults, key, text.c_str()) == 0)
            return false;
    }
    // An empty drive selection writes nothing, so the stored SelectedDrives stays. At most 26
    // letters are written.
    if (!Values.Drives.empty())
        return Scheduler_WriteINIString(kScanDefaults, "SelectedDrives",
                                        Values.Drives.substr(0, 26).c_str()) != 0;
    return true;
}

int CTabScanOptions::BuildCommandLine(CScheduleEvent& event) {
    // Chooses the source of the options. If the page exists, the controls are used. If the event
    // keeps its own switches, it returns at once and CmdParams is unchanged. Otherwise it uses the
    // built-in options with the ScanDefaults drives, or every fixed drive when none are stored.
    CScanOptions options;
    if (WasCreated()) {
        Exchange(true);
        options = Values;
    } else if (!UseDefaults) {
        return IDOK; // the stored switches stand
    } else {
        // The page was never shown: the built-in options with the default drives.
        if (Scheduler_SectionPresent(kScanDefaults) != 0)
            options.Drives = ReadString("SelectedDrives");
        if (options.Drives.empty()) {
            for (char letter = 'a'; letter <= 'z'; ++letter) {
                if (DriveTypeOfLetter(letter) == DriveType::Fixed)
                    options.Drives += letter;
            }
        }
    }
    // Yes goes on with no drives. No returns IDRETRY.
    if (options.Drives.empty() &&
        ShowMessage(QxStr::NoDriveChosen, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return IDRETRY;
    // Letters are lowercased before the remote check and the formatting.
    for (char& c : options.Drives)
        c = LowerAscii(c);
    // Only the first remote drive asks. Yes stops the loop and goes on.
    for (const char letter : options.Drives) {
        if (DriveTypeOfLetter(letter) != DriveType::Remote)
            continue;
        const int answer = ShowMessage(QxStr::DriveOnNetwork, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO)
            return IDRETRY;
        if (answer == IDCANCEL)
            return IDCANCEL;
        break;
    }
    if (options.Reporting) {
        // The location checks run only when reporting is on. An empty location asks OK/Cancel, and
        // anything but OK stays in the sheet.
        if (!options.ReportLocation.empty()) {
            // A drive letter is written as the directory it stands for, which the scanner
            // here can open.
            options.ReportLocation = PathThroughDriveMap(options.ReportLocation);
            // The remote check applies to the path after the drive mapping.
            if (DriveTypeOfPath(options.ReportLocation) == DriveType::Remote &&
                ShowMessage(QxStr::ReportOnNetwork, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return IDRETRY;
        } else if (ShowMessage(QxStr::NoReportLocation, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
            return IDRETRY;
        }
    }
    event.CmdParams = FormatScanCommandLine(options, true);
    return IDOK;
}
