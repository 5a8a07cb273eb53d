/*
 * Builds the schedule editor's main window around the application's document, combining a view, a
 * tool bar and a status bar. It restores its placement and bar settings from the "WindowDefaults"
 * section when constructed and writes them back when destroyed. Three sources feed RefreshPanes,
 * which updates the date, time, read-only and last-run panes and the command states: a 15-second
 * timer, the document's Changed signal and a file-system watcher on the schedule file. Closing the
 * window goes through the document's save prompt. Reactivating it offers again to reload a
 * schedule that another program changed.
 */
#include "main_frame.h"

#include "controls/column_list_box.h"
#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "framework/resources.h"
#include "locale_date_time.h"
#include "options_container_dialog.h"
#include "profile_file.h"
#include "resource_ids.h"
#include "run_history_dialog.h"
#include "run_recorder.h"
#include "save_change_dialog.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_file.h"
#include "schedule_view.h"
#include "tool_tip_bar.h"

#include "clock.h"

#include "qx_sch32.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStatusBar>

#include <cerrno>
#include <cstdio>

namespace {

// Every placement read and write below uses this section, so RestorePlacement and SavePlacement
// round-trip through the same keys.
constexpr const char* kWindowDefaults = "WindowDefaults";

// The tool bar: commands in order, 0 for a separator; the buttons take the images of the
// tool-bar strip in order.
constexpr unsigned kToolBarButtons[] = {QxCmd::FileOpen,
                                        QxCmd::FileSave,
                                        0,
                                        0,
                                        QxCmd::EditCut,
                                        QxCmd::EditCopy,
                                        QxCmd::EditPaste,
                                        0,
                                        0,
                                        QxCmd::EventNew,
                                        QxCmd::EventDelete,
                                        QxCmd::EventEnable,
                                        QxCmd::EventDisable,
                                        0,
                                        0,
                                        QxCmd::HelpEditor};
// Each button's image is a kButtonWidth-wide slice of the strip. A command with no action consumes
// no slice, so the slices are used in order by the buttons actually added.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// The buffer is zero-filled, so if the call stores nothing the result is an empty string, which
// ParsePosition rejects.
std::string ReadSetting(const char* key) {
    char buffer[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString(kWindowDefaults, key, buffer);
    return buffer;
}

// "l,t,r,b": exactly four decimal numbers, else nothing.
std::optional<QRect> ParsePosition(std::string text) {
    // A trailing comma makes every item, the last included, end at a comma the loop can find. For
    // example, "10,20,300,400" becomes "10,20,300,400,".
    if (text.empty() || text.back() != ',')
        text += ',';
    std::vector<int> numbers;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', start)) {
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        // One leading minus is allowed and skipped by the digit check, so "-5" passes while "5-"
        // and "--5" fail.
        const std::size_t digits = item.rfind('-', 0) == 0 ? 1 : 0;
        // This rejects an empty item (from ",,") or a lone "-", anything over seven characters
        // (which keeps std::stoi from overflowing), and any non-digit.
        if (item.size() <= digits || item.size() > 7 ||
            item.find_first_not_of("0123456789", digits) != std::string::npos)
            return std::nullopt;
        numbers.push_back(std::stoi(item));
    }
    // There must be exactly four numbers, with right past left and bottom past top; zero or
    // negative sizes give nothing.
    if (numbers.size() != 4 || numbers[2] <= numbers[0] || numbers[3] <= numbers[1])
        return std::nullopt;
    // The stored right and bottom are exclusive, but QRect corners are inclusive. So
    // "10,20,300,400" becomes a 290x380 rectangle at (10,20), and SavePlacement adds the 1 back.
    return QRect(QPoint(numbers[0], numbers[1]), QPoint(numbers[2] - 1, numbers[3] - 1));
}

} // namespace

CMainFrame::CMainFrame(CScheduleApp& app) : App(app) {
    setObjectName("MainFrame");
    setWindowIcon(FrameworkResources().ApplicationIcon());
    LoadMenu(QxRes::MainMenu);
    // Commands are registered before the tool bar is built, because CreateToolBar skips any
    // command for which Action returns no action.
    RegisterCommands();
    CreateToolBar();
    CreateStatusBar();
    ViewWidget = new CScheduleView(*App.Document(), this);
    setCentralWidget(ViewWidget);
    // The view adds its own handlers to this frame only once it exists, after the frame's and the
    // document's.
    ViewWidget->RegisterCommands(*this);
    connect(ViewWidget->List(), &CColumnListBox::SelectionChanged, this,
            &CMainFrame::RefreshLastRun);
    // This size stays in effect when there are no saved settings or the stored position fails to
    // parse.
    resize(1024, 560);
    RestorePlacement();

    // The commands follow the document, the bars and the schedule file as they change.
    UpdateCommandsOn(App.Document(), &CDocument::Changed);
    // The tool-tips command is enabled only while the tool bar is shown, so visibility changes
    // must re-evaluate the commands.
    UpdateCommandsOn(Tools, &QToolBar::visibilityChanged);
    connect(App.Document(), &CDocument::Changed, this, &CMainFrame::RefreshPanes);
    WatchScheduleFile();

    // Every 15 seconds the clock panes advance and the caption is rebuilt. While minimized, the
    // caption is left alone so the plain title set in changeEvent stays.
    connect(&CaptionTimer, &QTimer::timeout, this, [this] {
        if (!Minimized)
            App.SetMainCaption(false);
        RefreshPanes();
    });
    CaptionTimer.start(15000);
    // One initial pass sets menu and button states before any signal fires.
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    SavePlacement();
}

void CMainFrame::CreateToolBar() {
    Tools = new CToolTipBar(*this);
    Tools->setObjectName(QString::number(QxPane::ToolBar));
    // The bar's title is the menu text of its toggle command with the accelerator ampersands
    // stripped.
    Tools->setWindowTitle(QString::fromStdString(MenuText(QxCmd::ViewToolBar)).remove('&'));
    Tools->setIconSize(QSize(kButtonWidth, kButtonHeight));
    Tools->setMovable(false);
    addToolBar(Tools);
    const QPixmap strip = FrameworkResources().Bitmap(QxRes::ToolBarImages);
    int image = 0;
    for (unsigned command : kToolBarButtons) {
        if (command == 0) {
            Tools->addSeparator();
            continue;
        }
        QAction* action = Action(command);
        if (action == nullptr)
            continue;
        // The slice starts at image times the button width; for example, the third image button
        // takes x = 32 to 47.
        action->setIcon(QIcon(strip.copy(image * kButtonWidth, 0, kButtonWidth, strip.height())));
        ++image;
        Tools->AddButton(action);
    }
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    // The message pane: the idle text, covered by prompts while they are shown.
    auto* message = new QLabel(FrameworkResources().Text(QxStr::Ready), bar);
    message->setObjectName("MessagePane");
    // The stretch factor of 1 lets the message pane take all the width the permanent panes on the
    // right leave free.
    bar->addWidget(message, 1);
    LastRunPane = new QLabel(bar);
    LastRunPane->setObjectName("LastRun");
    bar->addPermanentWidget(LastRunPane);
    ReadOnlyPane = new QLabel(FrameworkResources().Text(QxStr::ReadOnlyPane), bar);
    ReadOnlyPane->setObjectName("ReadOnly");
    ReadOnlyPane->setVisible(false);
    bar->addPermanentWidget(ReadOnlyPane);
    for (unsigned pane : {QxPane::CapsLock, QxPane::NumLock, QxPane::ScrollLock}) {
        auto* label = new QLabel(FrameworkResources().Text(pane), bar);
        label->setObjectName(QString::number(pane));
        // The key states are not known to a program here; the indicators stay greyed.
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
    DatePane = new QLabel(bar);
    DatePane->setObjectName(QString::number(QxPane::Date));
    TimePane = new QLabel(bar);
    TimePane->setObjectName(QString::number(QxPane::Time));
    bar->addPermanentWidget(DatePane);
    bar->addPermanentWidget(TimePane);
}

void CMainFrame::RegisterCommands() {
    // The document's handlers are registered first, then the frame's own.
    App.Document()->RegisterCommands(*this);
    OnCommand(QxCmd::AppExit, [this] { close(); });
    OnCommand(QxCmd::AppAbout, [this] { App.ShowAbout(); });
    OnCommand(
        QxCmd::ViewToolBar, [this] { Tools->setVisible(Tools->isHidden()); },
        [this](CCmdUI& state) { state.Checked = !Tools->isHidden(); });
    OnCommand(
        QxCmd::ViewStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
        [this](CCmdUI& state) { state.Checked = !statusBar()->isHidden(); });
    // The tips toggle is greyed while the tool bar is hidden and checked from the bar's own tips
    // state.
    OnCommand(
        QxCmd::ViewToolTips, [this] { Tools->SetTipsOn(!Tools->TipsOn()); },
        [this](CCmdUI& state) {
            state.Enabled = !Tools->isHidden();
            state.Checked = Tools->TipsOn();
        });
    OnCommand(QxCmd::ViewRunLog, [this] { OnViewRunLog(); });
    OnCommand(QxCmd::RunLogLocation, [this] { OnRunLogLocation(); });
    OnCommand(QxCmd::Options, [this] {
        COptionsContainerDialog sheet(FrameworkResources().Text(QxStr::OptionsCaption), this);
        sheet.DoModal();
    });
    OnCommand(QxCmd::HelpEditor, [] { CHelp::Open(QxHelp::Editor); });
    OnCommand(QxCmd::HelpContents, [] { CHelp::Open(QxHelp::Contents); });
    // Index, finder and using-help all open the contents page.
    for (unsigned command : {QxCmd::HelpIndex, QxCmd::HelpFinder, QxCmd::HelpUsing})
        OnCommand(command, [] { CHelp::Open(QxHelp::Contents); });
    for (unsigned command : {QxCmd::ContextHelp, QxCmd::Help})
        OnCommand(command, [] { CHelp::Open(CHelp::Context()); });
}

void CMainFrame::RestorePlacement() {
    // With no saved section, the window keeps the default size and the bars stay visible.
    if (Scheduler_SectionPresent(kWindowDefaults) == 0)
        return;
    if (const auto place = ParsePosition(ReadSetting("WindowPosition")))
        setGeometry(*place);
    // This is only remembered here; ShowAsPlaced applies it, because the window is not yet shown
    // during construction.
    StartMaximized = Scheduler_ReadINIVal(kWindowDefaults, "Maximized") == 1;
    // Only a stored 0 hides a bar; any other value leaves it visible.
    if (Scheduler_ReadINIVal(kWindowDefaults, "StatusBar") == 0)
        statusBar()->hide();
    if (Scheduler_ReadINIVal(kWindowDefaults, "Toolbar") == 0)
        Tools->hide();
    const bool tips = Scheduler_ReadINIVal(kWindowDefaults, "ToolTips") != 0;
    Tools->SetTipsOn(tips);
    // The menu check is set directly so it agrees with the bar before the first UpdateCommands.
    if (QAction* action = Action(QxCmd::ViewToolTips))
        action->setChecked(tips);
}

void CMainFrame::SavePlacement() {
    // The flags written below are read from the actions' checks, so those checks are refreshed
    // from the bars first.
    UpdateCommands(); // the checks follow the bars
    // When maximized or minimized, the normal rectangle is saved, so a later normal show restores
    // a usable size.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    char position[QXSCH32_BUFFER_SIZE];
    std::snprintf(position, sizeof position, "%d,%d,%d,%d", normal.left(), normal.top(),
                  normal.right() + 1, normal.bottom() + 1);
    auto flag = [](bool on) { return on ? "TRUE" : "FALSE"; };
    auto checked = [this](unsigned command) {
        const QAction* action = Action(command);
        return action != nullptr && action->isChecked();
    };
    Scheduler_WriteINIString(kWindowDefaults, "WindowPosition", position);
    Scheduler_WriteINIString(kWindowDefaults, "Maximized", flag(isMaximized()));
    Scheduler_WriteINIString(kWindowDefaults, "StatusBar", flag(checked(QxCmd::ViewStatusBar)));
    Scheduler_WriteINIString(kWindowDefaults, "Toolbar", flag(checked(QxCmd::ViewToolBar)));
    Scheduler_WriteINIString(kWindowDefaults, "ToolTips", flag(checked(QxCmd::ViewToolTips)));
}

// The owner calls this instead of show() so the saved maximized state takes effect.
void CMainFrame::ShowAsPlaced() {
    if (StartMaximized)
        showMaximized();
    else
        show();
}

void CMainFrame::WatchScheduleFile() {
    // Whether the file may be written decides most commands: follow it as it changes. A
    // rewrite replaces the file, so its directory is watched as well.
    auto follow = [this] {
        const QString path = QString::fromStdString(App.SchedulePath);
        WatchedSchedule = path;
        // Every file and directory path is dropped before re-adding, so the watcher only follows
        // the current schedule file and its directory.
        if (!ScheduleWatcher.files().isEmpty())
            ScheduleWatcher.removePaths(ScheduleWatcher.files());
        if (!ScheduleWatcher.directories().isEmpty())
            ScheduleWatcher.removePaths(ScheduleWatcher.directories());
        // A missing file cannot be watched, but its directory always is. Creating or replacing the
        // file then fires directoryChanged, and follow runs again to pick the file up.
        if (QFileInfo::exists(path))
            ScheduleWatcher.addPath(path);
        ScheduleWatcher.addPath(QFileInfo(path).absolutePath());
        RefreshPanes();
        UpdateCommands();
        // Another program's change is offered for loading as soon as it lands.
        App.Document()->OfferReload();
    };
    connect(&ScheduleWatcher, &QFileSystemWatcher::fileChanged, this, follow);
    connect(&ScheduleWatcher, &QFileSystemWatcher::directoryChanged, this, follow);
    // Another file opened or saved as: the watcher moves to it.
    connect(App.Document(), &CDocument::Changed, this, [this, follow] {
        if (WatchedSchedule != QString::fromStdString(App.SchedulePath))
            follow();
    });
    // The first call starts watching, fills the panes and may already offer a reload.
    follow();
}

std::optional<std::pair<std::string, std::string>> CMainFrame::StatusPanes() {
    // The current time is formatted with the locale settings and day-name resources, then split
    // into date and time. If the split fails, RefreshPanes leaves both panes as they were.
    const CIntlSettings intl = ReadIntlSettings();
    const std::string text =
        FormatLocaleDateTime(CurrentTime(), intl, CResources::Instance().Lines(QxStr::DayNames));
    return SplitDateAndTime(text, intl);
}

void CMainFrame::RefreshPanes() {
    if (const auto panes = StatusPanes()) {
        DatePane->setText(QString::fromStdString(panes->first));
        TimePane->setText(QString::fromStdString(panes->second));
    }
    const bool readOnly = !App.Document()->IsScheduleWritable();
    // isVisibleTo ignores whether the status bar itself is hidden. The caption is rebuilt only
    // when the read-only state actually flips.
    if (ReadOnlyPane->isVisibleTo(statusBar()) != readOnly) {
        ReadOnlyPane->setVisible(readOnly);
        App.SetMainCaption(true);
    }
    RefreshLastRun();
}

void CMainFrame::RefreshLastRun() {
    // Without a view or a selected event the pane is hidden rather than left showing a stale run.
    const auto name = ViewWidget != nullptr ? ViewWidget->SelectedName() : std::nullopt;
    if (!name) {
        LastRunPane->clear();
        LastRunPane->setVisible(false);
        return;
    }
    const auto last = LastRecordedRun(App.SchedulePath, *name);
    // The last-run text replaces "%s" with the run summary, or shows the never-run text. The
    // tooltip carries the full log message only when a run exists.
    LastRunPane->setText(last ? FrameworkResources()
                                    .Text(QxStr::LastRunPane)
                                    .replace("%s", QString::fromStdString(RunSummary(*last)))
                              : FrameworkResources().Text(QxStr::NeverRunPane));
    LastRunPane->setToolTip(last ? QString::fromStdString(RunLogMessage(*last)) : QString());
    LastRunPane->setVisible(true);
}

std::string CMainFrame::RunLogViewer() {
    CProfileFile profile(SystemProfilePath());
    std::string viewer = profile.ReadSection("Extensions").Get("txt", "xdg-open", 260);
    // Only the program name is kept: "viewer --new %1" becomes "viewer". A value beginning with a
    // blank becomes empty and falls back to xdg-open.
    viewer = viewer.substr(0, viewer.find(' '));
    return viewer.empty() ? "xdg-open" : viewer;
}

void CMainFrame::OnViewRunLog() {
    std::string log;
    {
        // The scope closes the schedule file before the viewer is started; only its log path is
        // needed.
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.Reopen()) {
            ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
            return;
        }
        log = schedule.LogFile;
    }
    const std::string caption = FrameworkResources().String(QxStr::RunLogCaption);
    // A log that does not exist yet gets an explanatory message naming the path instead of a
    // viewer launch.
    if (Scheduler_DoesFileExist(log.c_str()) == 0) {
        ShowMessage(FrameworkResources().String(QxStr::NoRunLogYet) + " " + log + ".\n" +
                        FrameworkResources().String(QxStr::RunLogWrittenLater),
                    MB_OK | MB_ICONEXCLAMATION, caption);
        return;
    }
    // errno is cleared so a value left from an earlier call cannot select the out-of-memory
    // message.
    errno = 0;
    if (!QProcess::startDetached(QString::fromStdString(RunLogViewer()),
                                 {QString::fromStdString(log)})) {
        ShowMessage(FrameworkResources().String(errno == ENOMEM ? QxStr::ViewerNoMemory
                                                                : QxStr::ViewerFailed),
                    MB_OK | MB_ICONEXCLAMATION, caption);
    }
}

void CMainFrame::OnRunLogLocation() {
    // The dialog starts in the directory of the working copy's current log file.
    CScheduleFile work(App.WorkingCopyPath);
    if (!work.Reopen()) {
        ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
        return;
    }
    const std::string directory =
        QFileInfo(QString::fromStdString(work.LogFile)).absolutePath().toStdString();
    const auto chosen =
        AskFileName(FrameworkResources().String(QxStr::RunLogDialogTitle),
                    FrameworkResources().String(QxStr::RunLogFilter), directory, this);
    // A cancelled or empty choice sets nothing new in the working copy, but the current log path
    // may still be written to the schedule file below.
    const bool given = chosen && !chosen->empty();
    // If the working copy refuses the new path, nothing further happens.
    if (given && !work.SetLogFile(*chosen))
        return;
    const std::string path = given ? *chosen : work.LogFile;
    // Save option 0 writes straight to the schedule file, 2 asks the user, and any other value
    // keeps the change in the working copy only.
    const int option = Scheduler_ReadSaveOption();
    bool toSchedule = option == 0;
    if (option == 2) {
        CSaveChangeDialog ask(this);
        toSchedule = ask.Ask();
    }
    bool written = false;
    if (toSchedule) {
        CScheduleFile schedule(App.SchedulePath);
        if (!schedule.Reopen()) {
            ShowMessage(QxStr::CannotOpenSchedule, MB_OK | MB_ICONSTOP);
            return;
        }
        // This is captured before the write. The editor's own write then counts as known content
        // only if the file was already known, so an earlier outside change is still offered for
        // reload.
        const bool known = App.Document()->Schedule().KnowsSchedule();
        // The write counts only if the file also closes successfully.
        written = schedule.SetLogFile(path) && schedule.Close();
        if (written)
            App.Document()->Schedule().NoteOwnScheduleChange(known);
    }
    // A new location that did not reach the schedule file waits in the working copy for
    // Save.
    if (given && !written)
        App.Document()->SetModifiedFlag(true);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A false result keeps the window open, with any unsaved changes still in the document.
    if (!App.Document()->SaveModified()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::changeEvent(QEvent* event) {
    // An offer put off while a modal window was open comes when the frame is active again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QMetaObject::invokeMethod(
            this, [this] { App.Document()->OfferReload(); }, Qt::QueuedConnection);
    if (event->type() == QEvent::WindowStateChange) {
        // While minimized, the title is the plain application title, and the timer leaves it
        // alone. Restoring the window rebuilds the full caption.
        if (isMinimized()) {
            Minimized = true;
            setWindowTitle(QString::fromStdString(App.Title));
        } else if (Minimized) {
            Minimized = false;
            App.SetMainCaption(true);
        }
    }
    // The base class still sees every change event after the handling above.
    CFrameWnd::changeEvent(event);
}
