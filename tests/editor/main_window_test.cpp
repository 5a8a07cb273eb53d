// The editor's main window as a user works it: real clicks and keys on the list, the tool
// bar and the menus, with the real document, working copy, schedule file and settings.

#include "editor_fixture.h"

#include "controls/column_list_box.h"
#include "framework/dialog.h"
#include "framework/help.h"
#include "main_frame.h"
#include "options_container_dialog.h"
#include "pages/event_container_dialog.h"
#include "pages/tab_event_frequency.h"
#include "resource_ids.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"
#include "tool_tip_bar.h"

#include "clock.h"
#include "qx_sch32.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Three events in the order Backup, Scan, Notice; start times are written day-month-year, and
// %LOG% is replaced in SetUp by a path inside the test world. Scan has an end time a year after
// its start, which the paste test runs into.
const char* const kThreeEvents =
    "[SchedulerSetup]\nLogFile=%LOG%\nFileStatus=CHANGES_SEEN\n"
    "\n[Event:Backup]\nDescription=Copy the shares\nStartTime=05-06-2030 23:00\n"
    "PeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\nCmdLine=/bin/true\nEnabled=TRUE\n"
    "\n[Event:Scan]\nDescription=Weekly scan\nStartTime=07-06-2030 02:00\n"
    "EndTime=07-06-2031 02:00\nPeriodUnits=WEEK\nPeriodValue=2\nEventType=NORRIK\n"
    "Enabled=TRUE\n"
    "\n[Event:Notice]\nDescription=Tell the team\nStartTime=09-06-2030 09:30\n"
    "PeriodUnits=ONCE\nEventType=MESSAGE\nEnabled=FALSE\n";

// The editor started on a schedule of three events, two enabled and one disabled.
class CMainWindowTest : public ::testing::Test {
protected:
    // The schedule goes under the world's WinDir, where the application is started on it; save
    // option 0 makes each change reach the schedule file at once, which most tests check by
    // reading the file.
    void SetUp() override {
        Schedule = World.WinDir() + "/qx_sched.sdf";
        std::string text = kThreeEvents;
        // 5 is the length of "%LOG%".
        text.replace(text.find("%LOG%"), 5, World.Path("work/run.log"));
        WriteFile(Schedule, text);
        Scheduler_WriteSaveOption(0);
    }
    // Kept apart from SetUp so a test can change the settings or the schedule before the
    // application reads them.
    void Start() {
        ASSERT_TRUE(App.InitInstance({}));
        Frame = App.Frame();
        List = Frame->View()->List();
        // Waits until the frame is on screen so clicks land on laid-out rows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame));
    }
    // The centre of the row's cell in column 3, used as the point for every click on that row.
    QPoint RowPoint(int row) const {
        return List->visualRect(List->model()->index(row, 3)).center();
    }
    void Click(int row, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(List->viewport(), Qt::LeftButton, keys, RowPoint(row));
    }
    // Reads the menu action's state; the tool bar button is checked apart through Button, so the
    // two can be compared.
    bool Enabled(unsigned command) const { return Frame->Action(command)->isEnabled(); }
    // Null when the command has no button on the tool bar, which callers test before use where
    // that can happen.
    QToolButton* Button(unsigned command) const {
        return qobject_cast<QToolButton*>(
            Frame->ToolBar()->widgetForAction(Frame->Action(command)));
    }
    // Names are read back from the row text through CScheduleView::RowName, so comparing them with
    // DocumentNames checks the list's order against the document.
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < List->Count(); ++row)
            names.push_back(CScheduleView::RowName(List->Text(row)));
        return names;
    }
    std::vector<std::string> DocumentNames() const {
        std::vector<std::string> names;
        for (const auto& event : App.Document()->Events())
            names.push_back(event->Name);
        return names;
    }

    // World is declared first, so it is built before, and destroyed after, the application that
    // works on its paths.
    CEditorWorld World;
    CModalAnswers Answers;
    CScheduleApp App;
    std::string Schedule;
    CMainFrame* Frame = nullptr;
    CColumnListBox* List = nullptr;
};

TEST_F(CMainWindowTest, RowsShowTheEventsInDocumentOrder) {
    Start();
    EXPECT_EQ(RowNames(), DocumentNames());
    ASSERT_EQ(List->Count(), 3);
    const QStringList backup = List->Text(0).split('\t');
    // Six tab-separated columns; column 1, the next run, is only checked as non-empty because it
    // depends on the current time.
    ASSERT_EQ(backup.size(), 6);
    // Column 0 holds a bullet (U+2022) for an enabled event; a disabled event's row starts with
    // the tab, an empty first column.
    EXPECT_EQ(backup[0], QString(QChar(0x2022)));
    EXPECT_FALSE(backup[1].isEmpty());
    EXPECT_EQ(backup[2], "Program");
    EXPECT_EQ(backup[4], "1 Days");
    EXPECT_EQ(backup[5], "Copy the shares");
    // The NORRIK event type shows as "Virus scan", and a two-week period as "2 Weeks".
    EXPECT_EQ(List->Text(1).section('\t', 2, 2), "Virus scan");
    EXPECT_EQ(List->Text(1).section('\t', 4, 4), "2 Weeks");
    EXPECT_TRUE(List->Text(2).startsWith('\t')); // disabled
    EXPECT_EQ(List->Text(2).section('\t', 2, 2), "Message");
    EXPECT_EQ(List->Text(2).section('\t', 4, 4), "Once");
    EXPECT_EQ(List->model()->headerData(1, Qt::Horizontal).toString(), "Next run");
}

TEST_F(CMainWindowTest, MenuToolBarAndContextMenuAgreeOnTheCommandsAtEveryMoment) {
    Start();
    // Nothing changed yet: Save is greyed in the menu and on the tool bar alike.
    EXPECT_FALSE(Enabled(QxCmd::FileSave));
    EXPECT_FALSE(Button(QxCmd::FileSave)->isEnabled());
    // Nothing selected: only New (and Paste once something was copied) is possible.
    EXPECT_TRUE(Enabled(QxCmd::EventNew));
    // With nothing selected, every command that needs a row is greyed, and Paste too because
    // nothing has been copied yet.
    for (unsigned command :
         {QxCmd::EventEdit, QxCmd::EventDelete, QxCmd::EventEnable, QxCmd::EventDisable,
          QxCmd::EditCopy, QxCmd::EditCut, QxCmd::EditPaste})
        EXPECT_FALSE(Enabled(command)) << command;

    // Two rows, an enabled and the disabled one: Delete, Enable, Disable; not Edit, Cut, Copy.
    Click(0);
    // Control-click adds row 2 to row 0 without dropping it, so one enabled and one disabled event
    // are selected.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(List->SelectedRows(), (std::vector<int>{0, 2}));
    // Edit, Cut and Copy need exactly one row; Enable and Disable are both possible because the
    // selection holds an event of each state.
    const std::map<unsigned, bool> two = {{QxCmd::EventEdit, false},  {QxCmd::EditCut, false},
                                          {QxCmd::EditCopy, false},   {QxCmd::EventDelete, true},
                                          {QxCmd::EventEnable, true}, {QxCmd::EventDisable, true},
                                          {QxCmd::EventNew, true}};
    for (const auto& [command, enabled] : two) {
        EXPECT_EQ(Enabled(command), enabled) << command;
        // Only commands that have a tool bar button are compared with it.
        if (QToolButton* button = Button(command)) {
            EXPECT_EQ(button->isEnabled(), enabled) << command;
        }
    }

    // A right press on the disabled row selects it alone and opens the pop-up menu.
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(2));
    EXPECT_EQ(List->SelectedRows(), (std::vector<int>{2}));
    QMenu* menu = Frame->View()->ContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    std::vector<unsigned> items;
    // Separators are recorded as 0 and every other item by its command number, taken from the
    // action's object name.
    for (QAction* action : menu->actions())
        items.push_back(action->isSeparator() ? 0 : action->objectName().toUInt());
    EXPECT_EQ(items, (std::vector<unsigned>{QxCmd::EditCut, QxCmd::EditCopy, 0, QxCmd::EventEdit,
                                            QxCmd::EventDelete, QxCmd::EventEnable, 0,
                                            QxCmd::EventHistory, QxCmd::EventRunNow}));
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const unsigned command = action->objectName().toUInt();
        EXPECT_TRUE(action->isEnabled()) << command; // one row, writable file
        EXPECT_EQ(action->text().contains('\t'), false);
    }
    // With the disabled row alone selected, the tool bar offers Enable and not Disable.
    EXPECT_TRUE(Button(QxCmd::EventEnable)->isEnabled());
    EXPECT_FALSE(Button(QxCmd::EventDisable)->isEnabled());
    menu->close();
    QTest::mouseRelease(List->viewport(), Qt::RightButton, {}, RowPoint(2));

    // Copy makes Paste possible at once.
    QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Enabled(QxCmd::EditPaste));
    EXPECT_TRUE(Button(QxCmd::EditPaste)->isEnabled());
    // The copy took the single selected row, the disabled Notice.
    EXPECT_EQ(App.Document()->Clipboard().Name, "Notice");
}

TEST_F(CMainWindowTest, AReadOnlyScheduleFileShowsItselfAndKeepsOnlyCopy) {
    Start();
    Click(1);
    QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
    // New is confirmed enabled first, so the wait below can only succeed because the file's mode
    // changed.
    ASSERT_TRUE(Enabled(QxCmd::EventNew));
    ::chmod(Schedule.c_str(), 0444);
    // The window follows the file as it changes, without anyone touching it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Enabled(QxCmd::EventNew); }, 5000));
    for (unsigned command : {QxCmd::EventNew, QxCmd::EventEdit, QxCmd::EventDelete,
                             QxCmd::EventDisable, QxCmd::EditPaste, QxCmd::EditCut})
        EXPECT_FALSE(Enabled(command)) << command;
    // Copy stays on because it doesn't change the file, while Paste is off although the clipboard
    // holds Scan.
    EXPECT_TRUE(Enabled(QxCmd::EditCopy));
    EXPECT_TRUE(Frame->windowTitle().endsWith("(read-only)"));
    auto* pane = Frame->statusBar()->findChild<QLabel*>("ReadOnly");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // The pop-up menu grays what changes the file.
    QTest::mousePress(List->viewport(), Qt::RightButton, {}, RowPoint(1));
    ASSERT_NE(Frame->View()->ContextMenu(), nullptr);
    EXPECT_FALSE(Frame->Action(QxCmd::EventEdit)->isEnabled());
    EXPECT_TRUE(Frame->Action(QxCmd::EditCopy)->isEnabled());
    Frame->View()->ContextMenu()->close();
    // Keys do nothing either.
    QTest::keyClick(List, Qt::Key_Delete);
    // No confirmation was asked, so Delete never reached the delete command, and all three rows
    // remain.
    EXPECT_TRUE(Answers.Shown.empty());
    EXPECT_EQ(List->Count(), 3);

    ::chmod(Schedule.c_str(), 0644);
    // Making the file writable again brings the commands back with no user action, within the same
    // 5-second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Enabled(QxCmd::EventNew); }, 5000));
    EXPECT_FALSE(Frame->windowTitle().endsWith("(read-only)"));
}

TEST_F(CMainWindowTest, DeleteAsksAndRemovesEverySelectedEvent) {
    Start();
    Click(0);
    // Shift-click extends the selection from row 0 to row 1, Backup and Scan.
    Click(1, Qt::ShiftModifier);
    // Queued answers are used in turn: the first Delete is refused with IDNO, the second accepted
    // with IDYES.
    Answers.Messages.push_back(IDNO);
    QTest::keyClick(List, Qt::Key_Delete);
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, CResources::Instance().String(QxStr::ConfirmDelete));
    EXPECT_EQ(List->Count(), 3);

    Answers.Messages.push_back(IDYES);
    QTest::keyClick(List, Qt::Key_Delete);
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"Notice"}));
    EXPECT_EQ(RowNames(), DocumentNames());
    // Under save option 0 both events are already gone from the schedule file, and the working
    // copy still holds the one that remains.
    const std::string file = ReadFile(Schedule);
    EXPECT_FALSE(HasSection(file, "Event:Backup"));
    EXPECT_FALSE(HasSection(file, "Event:Scan"));
    EXPECT_TRUE(HasSection(ReadFile(App.WorkingCopyPath), "Event:Notice"));
}

TEST_F(CMainWindowTest, EnableAndDisableFromTheToolBarChangeTheRowsAndTheFile) {
    Start();
    Click(0);
    // Disabling writes FALSE into the event's section of the schedule file straight away.
    QTest::mouseClick(Button(QxCmd::EventDisable), Qt::LeftButton);
    EXPECT_TRUE(List->Text(0).startsWith('\t'));
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "Event:Backup", "Enabled"), "FALSE");
    // The refresh empties the selection: nothing to enable until a row is chosen again.
    EXPECT_FALSE(Button(QxCmd::EventEnable)->isEnabled());
    // Reselecting the same row, now disabled, offers Enable and not Disable.
    Click(0);
    EXPECT_TRUE(Button(QxCmd::EventEnable)->isEnabled());
    EXPECT_FALSE(Button(QxCmd::EventDisable)->isEnabled());
    QTest::mouseClick(Button(QxCmd::EventEnable), Qt::LeftButton);
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "Event:Backup", "Enabled"), "TRUE");
    // After enabling, the bullet is back in the first column and TRUE in the file.
    EXPECT_EQ(List->Text(0).section('\t', 0, 0), QString(QChar(0x2022)));
}

TEST_F(CMainWindowTest, CutTakesTheEventAwayAndPasteChecksInOrder) {
    Start();
    Click(1);
    // Cut takes Scan out of the document and puts it on the clipboard, leaving Backup and Notice.
    QTest::keyClick(List, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"Backup", "Notice"}));
    ASSERT_EQ(App.Document()->Clipboard().Name, "Scan");

    // Sets all three fields and presses OK; the dialog's own checks then decide whether it closes.
    auto fill = [](QDialog& dialog, const QString& name, const QString& date, const QString& time) {
        Control<QLineEdit>(dialog, QxCtl::PasteName)->setText(name);
        Control<QLineEdit>(dialog, QxCtl::PasteDate)->setText(date);
        Control<QLineEdit>(dialog, QxCtl::PasteTime)->setText(time);
        QTest::mouseClick(Control<QPushButton>(dialog, QxCtl::Ok), Qt::LeftButton);
    };
    std::vector<std::string> shownNames;
    // One answer handles the whole paste: after each failing fill a message comes up and the same
    // dialog stays open for the next fill.
    Answers.Dialogs.push_back([&](QDialog& dialog) {
        // It opens with the copied event's name and start.
        shownNames.push_back(Control<QLineEdit>(dialog, QxCtl::PasteName)->text().toStdString());
        // The date shows in the default dd/MM/yy pattern, taken from Scan's start 07-06-2030.
        EXPECT_EQ(Control<QLineEdit>(dialog, QxCtl::PasteDate)->text(), "07/06/30");
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_paste.png");
        fill(dialog, "", "07/06/30", "2:00");       // no name: stays open
        fill(dialog, "Backup", "07/06/30", "2:00"); // taken: OK returns to the dialog
        fill(dialog, "Scan 2", "31/02/30", "2:00"); // no such date: OK returns
        fill(dialog, "Scan 2", "08/06/30", "2:75"); // no such time: OK returns
        fill(dialog, "Scan 2", "08/06/32", "3:15"); // after the end: Cancel returns
        fill(dialog, "Scan 2", "08/06/30", "3:15");
    });
    // The queued answers go to the messages in the order they appear; the last is IDCANCEL.
    Answers.Messages = {IDOK, IDOK, IDOK, IDCANCEL};
    QTest::keyClick(List, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Answers.Shown.size(), 5u);
    const unsigned expected[] = {QxStr::NeedName, QxStr::NameTaken, QxStr::BadDate, QxStr::BadTime,
                                 QxStr::PasteAfterEnd};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(Answers.Shown[i].Text, CResources::Instance().String(expected[i])) << i;
    // The answer ran once, so every failing OK came back to the same dialog instead of opening a
    // new one.
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Scan"}));
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"Backup", "Notice", "Scan 2"}));
    EXPECT_EQ(RowNames(), DocumentNames());
    // The entered 08/06/30 3:15 is written back day-month-year with a four-digit year and a
    // two-digit hour: 08-06-2030 03:15.
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "Event:Scan 2", "StartTime"), "08-06-2030 03:15");

    // A taken name answered with Cancel closes the dialog and adds nothing.
    Answers.Shown.clear();
    // Backup is a taken name; answering that message with IDCANCEL ends the paste with nothing
    // added.
    Answers.Dialogs.push_back([&](QDialog& dialog) { fill(dialog, "Backup", "07/06/30", "2:00"); });
    Answers.Messages = {IDCANCEL};
    Frame->Action(QxCmd::EditPaste)->trigger();
    EXPECT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(DocumentNames().size(), 3u);
}

TEST_F(CMainWindowTest, DoubleClickEditsTheEventOfTheRowInTheSheet) {
    Start();
    QString caption;
    Answers.Dialogs.push_back([&](QDialog& sheet) {
        caption = sheet.windowTitle();
        // The name field is found by its object name, the control id 1007 as text.
        auto* name = sheet.findChild<QLineEdit*>(QString::number(1007));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "Scan");
        name->setText("Scan weekly");
        sheet.accept();
    });
    // Row 1 is Scan, the middle event in document order.
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(caption, CResources::Instance().Text(QxStr::EditEventCaption));
    // The renamed event moves to the end of the document.
    EXPECT_EQ(DocumentNames(), (std::vector<std::string>{"Backup", "Notice", "Scan weekly"}));
    // The event's other keys, its type among them, carry over under the new section name.
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "Event:Scan weekly", "EventType"), "NORRIK");
}

// An existing one-time event edited: the frequency page shows its own date and time (an
// afternoon one with PM), and OK without a change saves them as they were.
TEST_F(CMainWindowTest, EditingAOneTimeEventShowsItsMomentAndOkKeepsIt) {
    // Appended after Notice so Reminder is the last row; its 21:30 start is what the 12-hour page
    // must show as 9:30 with the afternoon chosen.
    WriteFile(Schedule, ReadFile(Schedule) +
                            "\n[Event:Reminder]\nStartTime=09-06-2030 21:30\nPeriodUnits=ONCE\n"
                            "EventType=SPAWN\nCmdLine=/bin/true\nEnabled=TRUE\n");
    Start();
    ASSERT_EQ(RowNames().back(), "Reminder");
    Answers.Dialogs.push_back([&](QDialog& dialog) {
        auto* sheet = dynamic_cast<CEventContainerDialog*>(&dialog);
        ASSERT_NE(sheet, nullptr);
        sheet->Tabs()->setCurrentIndex(2);
        CTabEventFrequency& page = sheet->FrequencyPage();
        ASSERT_TRUE(page.WasCreated());
        EXPECT_TRUE(page.Item<QRadioButton>(QxCtl::FreqOnce)->isChecked());
        EXPECT_EQ(page.Item<QLineEdit>(QxCtl::FreqOnceDate)->text(), "09/06/30");
        EXPECT_EQ(page.Item<QLineEdit>(QxCtl::FreqOnceTime)->text(), "9:30");
        // Index 1 of the half-day box is the afternoon, as the 21:30 start calls for.
        EXPECT_EQ(page.Item<QComboBox>(QxCtl::FreqOnceHalf)->currentIndex(), 1);
        QTest::mouseClick(Control<QPushButton>(dialog, QxCtl::Ok), Qt::LeftButton);
    });
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, RowPoint(List->Count() - 1));
    // The answer was used and no message came up, so OK accepted the unchanged values.
    EXPECT_TRUE(Answers.Dialogs.empty());
    EXPECT_TRUE(Answers.Shown.empty());
    const std::string text = ReadFile(Schedule);
    EXPECT_EQ(KeyOf(text, "Event:Reminder", "StartTime"), "09-06-2030 21:30");
    EXPECT_EQ(KeyOf(text, "Event:Reminder", "PeriodUnits"), "ONCE");
}

TEST_F(CMainWindowTest, TheFontDialogSetsTheListsFont) {
    Start();
    Answers.Dialogs.push_back([](QDialog& dialog) {
        auto& fonts = static_cast<QFontDialog&>(dialog);
        QFont font("DejaVu Serif", 12);
        font.setBold(true);
        fonts.setCurrentFont(font);
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_font.png");
        dialog.accept();
    });
    Frame->Action(QxCmd::ViewFont)->trigger();
    CScheduleDoc& doc = *App.Document();
    EXPECT_EQ(doc.Font().Face, "DejaVu Serif");
    EXPECT_EQ(doc.Font().Size, 12);
    // The bold font is stored as weight 700.
    EXPECT_EQ(doc.Font().Weight, 700);
    EXPECT_EQ(List->font().family(), "DejaVu Serif");
    // The list's row height follows the new font's metrics.
    EXPECT_EQ(List->TextHeight(), QFontMetrics(List->font()).height());
}

TEST_F(CMainWindowTest, ColumnWidthsAreReadAsExactlySixNumbersAndWrittenBack) {
    // Trace: six numbers are taken, and a trailing comma after them is allowed; five or seven
    // numbers, a non-number or an empty text are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"10,20,30,40,50,60", true},     {"10,20,30,40,50,60,", true}, {"10,20,30,40,50", false},
        {"10,20,30,40,50,60,70", false}, {"10,x,30,40,50,60", false},  {"", false}};
    for (const auto& [text, taken] : cases) {
        // Each text is written to the settings and read back through StoredWidths before any
        // window exists.
        Scheduler_WriteINIString("WindowDefaults", "ColumnWidths", text.c_str());
        const auto widths = CScheduleView::StoredWidths();
        EXPECT_EQ(widths.has_value(), taken) << text;
        if (taken) {
            // The sixth width is checked to show that the trailing comma neither shifted nor
            // dropped a value.
            EXPECT_EQ((*widths)[5], 60);
        }
    }
    Scheduler_WriteINIString("WindowDefaults", "ColumnWidths", "70,120,90,140,80,200");
    Start();
    EXPECT_EQ(List->header()->sectionSize(1), 120);
    // The press is one pixel inside column 1's right edge (70 + 120 - 1 = 189); dragging to 220
    // moves the border by 31, so column 1 grows from 120 to 151.
    QTest::mousePress(List->header()->viewport(), Qt::LeftButton, {},
                      QPoint(70 + 120 - 1, List->header()->height() / 2));
    QTest::mouseMove(List->header()->viewport(), QPoint(70 + 150, List->header()->height() / 2));
    QTest::mouseRelease(List->header()->viewport(), Qt::LeftButton, {},
                        QPoint(70 + 150, List->header()->height() / 2));
    // ExitInstance writes the widths back; only the second one changed.
    App.ExitInstance();
    char buffer[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString("WindowDefaults", "ColumnWidths", buffer);
    EXPECT_STREQ(buffer, "70,151,90,140,80,200");
}

TEST_F(CMainWindowTest, PlacementAndBarsAreRestoredAndSaved) {
    Scheduler_WriteINIString("WindowDefaults", "WindowPosition", "40,30,840,530");
    Scheduler_WriteINIString("WindowDefaults", "StatusBar", "FALSE");
    Scheduler_WriteINIString("WindowDefaults", "ToolTips", "FALSE");
    Start();
    // The stored position is left, top, right, bottom: 40,30,840,530 gives an 800 by 500 window at
    // (40, 30).
    EXPECT_EQ(Frame->geometry(), QRect(40, 30, 800, 500));
    EXPECT_TRUE(Frame->statusBar()->isHidden());
    // With no stored tool bar setting the bar shows, while ToolTips FALSE leaves its tips off.
    EXPECT_FALSE(Frame->ToolBar()->isHidden());
    EXPECT_FALSE(Frame->ToolBar()->TipsOn());
    EXPECT_FALSE(Frame->Action(QxCmd::ViewToolTips)->isChecked());
    Frame->Action(QxCmd::ViewToolTips)->trigger();
    EXPECT_TRUE(Frame->ToolBar()->TipsOn());
    EXPECT_TRUE(Frame->Action(QxCmd::ViewToolTips)->isChecked());
    // Tips follow the tool bar: hidden bar, no tips command.
    Frame->Action(QxCmd::ViewToolBar)->trigger();
    // The tool bar is now hidden, so the tips command is greyed although the tips stay on, and the
    // tips are saved as TRUE below.
    EXPECT_FALSE(Enabled(QxCmd::ViewToolTips));
    Frame->setGeometry(60, 50, 700, 400);
    App.ExitInstance();
    auto read = [](const char* key) {
        char buffer[QXSCH32_BUFFER_SIZE] = {};
        Scheduler_ReadINIString("WindowDefaults", key, buffer);
        return std::string(buffer);
    };
    // Left 60 and top 50 with width 700 and height 400 give right 760 and bottom 450.
    EXPECT_EQ(read("WindowPosition"), "60,50,760,450");
    EXPECT_EQ(read("Maximized"), "FALSE");
    EXPECT_EQ(read("StatusBar"), "FALSE");
    EXPECT_EQ(read("Toolbar"), "FALSE");
    EXPECT_EQ(read("ToolTips"), "TRUE");
}

TEST_F(CMainWindowTest, APositionOfOtherThanFourNumbersLeavesThePlacementAlone) {
    Scheduler_WriteINIString("WindowDefaults", "WindowPosition", "40,30,840");
    Start();
    // Three numbers are ignored, so the frame keeps its 1024 by 560 size, and the status bar and
    // tips keep their defaults.
    EXPECT_EQ(Frame->size(), QSize(1024, 560));
    EXPECT_FALSE(Frame->statusBar()->isHidden());
    EXPECT_TRUE(Frame->ToolBar()->TipsOn());
}

TEST_F(CMainWindowTest, ATipAppearsAfterTheDelayAndThePromptAtOnce) {
    Start();
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame));
    CToolTipBar& bar = *Frame->ToolBar();
    QToolButton* button = Button(QxCmd::EventNew);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseMove(button, button->rect().center());
    // The status bar shows the first line of the command's resource text as soon as the pointer
    // arrives, before any tip.
    EXPECT_EQ(Frame->statusBar()->currentMessage(),
              CResources::Instance().Text(QxCmd::EventNew).section('\n', 0, 0));
    EXPECT_FALSE(bar.TipWindow()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.TipWindow()->isVisible(); }, 5000));
    // The tip shows no sooner than the bar's delay after the pointer arrived.
    EXPECT_GE(clock.elapsed(), bar.DelayMilliseconds());
    EXPECT_EQ(bar.TipWindow()->Text(), "New Event");
    EXPECT_EQ(bar.TipWindow()->font().pointSize(), 8);
    EXPECT_EQ(bar.TipWindow()->Command(), QxCmd::EventNew);
    const QPoint pointer = button->mapToGlobal(button->rect().center());
    // The tip sits at the pointer's x and below it.
    EXPECT_EQ(bar.TipWindow()->x(), pointer.x());
    EXPECT_GT(bar.TipWindow()->y(), pointer.y());
    bar.TipWindow()->grab().save(QString(QX_BIN_DIR) + "/../qx_sched_tip.png");

    // A press hides it; a pointer that moved on before the delay shows none.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_FALSE(bar.TipWindow()->isVisible());
    QTest::mouseRelease(button, Qt::LeftButton);
    Answers.Dialogs.clear();
    QToolButton* other = Button(QxCmd::EventDelete);
    QTest::mouseMove(other, other->rect().center());
    QTest::mouseMove(other, other->rect().center() + QPoint(1, 0));
    // Waiting the delay plus 200 ms leaves time for a tip that was going to show.
    QTest::qWait(bar.DelayMilliseconds() + 200);
    EXPECT_FALSE(bar.TipWindow()->isVisible());
}

TEST_F(CMainWindowTest, TheRunLogIsShownWithTheViewerOfTheSystemProfile) {
    Start();
    // No run log yet: the message names the path and nothing starts.
    Frame->Action(QxCmd::ViewRunLog)->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    // The message must hold the log's path followed by a full stop.
    EXPECT_NE(Answers.Shown[0].Text.find(World.Path("work/run.log") + "."), std::string::npos);
    EXPECT_EQ(Answers.Shown[0].Caption, CResources::Instance().String(QxStr::RunLogCaption));

    // A viewer named with a pattern after it: only the program is used.
    WriteFile(World.Path("work/run.log"), "ran\n");
    // The script writes its arguments to a file beside itself, so the test can see what it was
    // started with.
    const std::string viewer = World.Path("work/viewer.sh");
    WriteFile(viewer, "#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
    ::chmod(viewer.c_str(), 0755);
    ::mkdir(World.Path("cfg/quorvex").c_str(), 0755);
    // The viewer is the program of the [Extensions] txt entry; the " ^.txt" pattern after it is
    // dropped, so the script gets the log's path alone.
    WriteFile(World.Path("cfg/quorvex/win.ini"), "[Extensions]\ntxt=" + viewer + " ^.txt\n");
    EXPECT_EQ(CMainFrame::RunLogViewer(), viewer);
    Frame->Action(QxCmd::ViewRunLog)->trigger();
    // The viewer runs as its own process, so the test waits for its args file instead of checking
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadFile(viewer + ".args").empty(); }, 5000));
    EXPECT_EQ(ReadFile(viewer + ".args"), World.Path("work/run.log") + "\n");
    // Still one message: a viewer that starts adds none.
    EXPECT_EQ(Answers.Shown.size(), 1u);

    // A viewer that cannot start says so.
    WriteFile(World.Path("cfg/quorvex/win.ini"), "[Extensions]\ntxt=/no/such/viewer\n");
    Frame->Action(QxCmd::ViewRunLog)->trigger();
    ASSERT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(Answers.Shown[1].Text, CResources::Instance().String(QxStr::ViewerFailed));
}

TEST_F(CMainWindowTest, TheRunLogLocationGoesToTheWorkingCopyAndAsTheSaveOptionSays) {
    Start();
    const std::string chosen = World.Path("work/elsewhere.log");
    // Answers.Files gives the path the file dialog returns.
    Answers.Files.push_back(chosen);
    Frame->Action(QxCmd::RunLogLocation)->trigger();
    EXPECT_EQ(KeyOf(ReadFile(App.WorkingCopyPath), "SchedulerSetup", "LogFile"), chosen);
    // Under option 0, set in SetUp, the new location goes to both the working copy and the
    // schedule file.
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "SchedulerSetup", "LogFile"), chosen);

    // Kept for Save: only the working copy changes and Save becomes possible.
    Scheduler_WriteSaveOption(1);
    // With option 1 set, the schedule file keeps the earlier location and Save becomes possible.
    const std::string later = World.Path("work/later.log");
    Answers.Files.push_back(later);
    Frame->Action(QxCmd::RunLogLocation)->trigger();
    EXPECT_EQ(KeyOf(ReadFile(App.WorkingCopyPath), "SchedulerSetup", "LogFile"), later);
    EXPECT_EQ(KeyOf(ReadFile(Schedule), "SchedulerSetup", "LogFile"), chosen);
    EXPECT_TRUE(Enabled(QxCmd::FileSave));
    EXPECT_TRUE(Button(QxCmd::FileSave)->isEnabled());
}

// Save option 2 asks where the new location goes: "save now" writes both files, "keep"
// the working copy alone. A cancelled file dialog with option 0 writes the working copy's
// location into the schedule file.
TEST_F(CMainWindowTest, TheRunLogLocationAsksWithOptionTwoAndCancelKeepsTheWorkingCopysLog) {
    Start();
    auto answerSaveChange = [](bool saveNow) {
        return [saveNow](QDialog& dialog) {
            // Control 1107 is chosen for "save now" and 1108 for "keep", as the argument picks.
            Control<QRadioButton>(dialog, saveNow ? 1107 : 1108)->setChecked(true);
            Control<QPushButton>(dialog, QxCtl::Ok)->click();
        };
    };
    auto logFiles = [&] {
        return std::make_pair(KeyOf(ReadFile(App.WorkingCopyPath), "SchedulerSetup", "LogFile"),
                              KeyOf(ReadFile(Schedule), "SchedulerSetup", "LogFile"));
    };
    Scheduler_WriteSaveOption(2);
    const std::string now = World.Path("work/now.log");
    Answers.Files.push_back(now);
    Answers.Dialogs.push_back(answerSaveChange(true));
    Frame->Action(QxCmd::RunLogLocation)->trigger();
    EXPECT_EQ(logFiles(), std::make_pair(now, now));
    // Saving now leaves nothing to save, so Save stays greyed.
    EXPECT_FALSE(Enabled(QxCmd::FileSave));

    const std::string kept = World.Path("work/kept.log");
    Answers.Files.push_back(kept);
    Answers.Dialogs.push_back(answerSaveChange(false));
    Frame->Action(QxCmd::RunLogLocation)->trigger();
    EXPECT_EQ(logFiles(), std::make_pair(kept, now));
    EXPECT_TRUE(Enabled(QxCmd::FileSave));
    // Both queued dialog answers were used.
    EXPECT_TRUE(Answers.Dialogs.empty());

    Scheduler_WriteSaveOption(0);
    // nullopt makes the file dialog return as cancelled.
    Answers.Files.push_back(std::nullopt);
    Frame->Action(QxCmd::RunLogLocation)->trigger();
    EXPECT_EQ(logFiles(), std::make_pair(kept, kept));
    // One file dialog was shown for each of the three commands, and nothing shown went without a
    // queued answer.
    EXPECT_EQ(Answers.FileTitles.size(), 3u);
    EXPECT_EQ(Answers.Unanswered, 0);
}

// A session that ended maximised starts maximised, its normal placement kept; minimised, the
// caption is the application's title alone, and restored it is the full caption again.
TEST_F(CMainWindowTest, AMaximisedSessionStartsMaximisedAndAMinimisedOneShowsTheTitle) {
    Scheduler_WriteINIString("WindowDefaults", "WindowPosition", "40,30,840,530");
    Scheduler_WriteINIString("WindowDefaults", "Maximized", "TRUE");
    const CFixedClock clock(CurrentTime()); // the caption's minute stands still
    Start();
    EXPECT_TRUE(Frame->isMaximized());
    // normalGeometry keeps the stored 800 by 500 placement behind the maximised window.
    EXPECT_EQ(Frame->normalGeometry(), QRect(40, 30, 800, 500));
    const QString full = Frame->windowTitle();
    EXPECT_TRUE(full.contains(QString::fromStdString(Schedule))) << full.toStdString();

    Frame->showMinimized();
    EXPECT_TRUE(Frame->isMinimized());
    EXPECT_EQ(Frame->windowTitle().toStdString(), CResources::Instance().String(QxStr::AppTitle));
    Frame->showMaximized();
    // Back from minimised, the caption equals the one read before, which the fixed clock makes
    // possible.
    EXPECT_EQ(Frame->windowTitle(), full);
    App.ExitInstance();
    char stored[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString("WindowDefaults", "Maximized", stored);
    // The maximised state is written back at exit.
    EXPECT_STREQ(stored, "TRUE");
}

TEST_F(CMainWindowTest, HelpCommandsOpenTheirPages) {
    Start();
    CHelpRecorder recorder;
    Frame->Action(QxCmd::HelpEditor)->trigger();
    Frame->Action(QxCmd::HelpContents)->trigger();
    QTest::mouseClick(Button(QxCmd::HelpEditor), Qt::LeftButton);
    // The Editor help command, from the menu and from the tool bar alike, opens 150 and Contents
    // opens 100, recorded in the order triggered.
    EXPECT_EQ(recorder.Opened, (std::vector<std::uint16_t>{150, 100, 150}));
}

// The options command opens the options sheet; what is chosen there is what the next new
// event starts with (period, weekends, run log, the programs offered), and the save option
// chosen there is the one the document follows: kept in the editor until Save.
TEST_F(CMainWindowTest, TheOptionsCommandSetsWhatANewEventGetsAndHowItIsSaved) {
    Start();
    // The sheet's answer changes the general page, then adds a program on the spawn page through a
    // nested dialog before pressing OK.
    Answers.Dialogs.push_back([&](QDialog& dialog) {
        auto& sheet = dynamic_cast<COptionsContainerDialog&>(dialog);
        EXPECT_EQ(sheet.windowTitle(), CResources::Instance().Text(QxStr::OptionsCaption));
        CTabGeneralOptions& general = sheet.General;
        auto* value = general.Item<QLineEdit>(QxCtl::GenValue);
        value->selectAll();
        // With the text selected, typing 3 replaces the period value.
        QTest::keyClicks(value, "3");
        general.Item<QComboBox>(QxCtl::GenUnit)->setCurrentIndex(1);   // hours
        general.Item<QCheckBox>(QxCtl::GenSkipWeekends)->click();      // weekends too
        general.Item<QRadioButton>(QxCtl::GenLogAlways + 1)->click();  // on failure only
        general.Item<QRadioButton>(QxCtl::GenSaveAtOnce + 1)->click(); // only with Save
        sheet.Tabs()->setCurrentIndex(2);
        // Queued from inside the sheet's answer, so it is waiting when the Add click opens the
        // program dialog.
        Answers.Dialogs.push_front([](QDialog& program) {
            Control<QLineEdit>(program, QxCtl::ProgramCommand)->setText("/opt/archive.sh");
            Control<QLineEdit>(program, QxCtl::ProgramDescription)->setText("Archive");
            Control<QPushButton>(program, QxCtl::Ok)->click();
        });
        sheet.Spawn.Item<QPushButton>(QxCtl::SpawnProgramAdd)->click();
        Control<QPushButton>(sheet, QxCtl::Ok)->click();
    });
    Frame->Action(QxCmd::Options)->trigger();
    ASSERT_EQ(Answers.DialogsShown.size(), 2u); // the sheet and the program dialog
    // The save option chosen on the sheet is written at once as 1.
    EXPECT_EQ(Scheduler_ReadSaveOption(), 1);

    // Kept to show that the New below leaves the schedule file untouched under option 1.
    const std::string stored = ReadFile(Schedule);
    Answers.Dialogs.push_back([](QDialog& sheet) {
        Control<QLineEdit>(sheet, QxCtl::EventName)->setText("Added");
        auto* types = Control<QComboBox>(sheet, QxCtl::EventType);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down); // a program
        auto* programs = Control<QComboBox>(sheet, QxCtl::EventProgram);
        // The program added on the options sheet is the only one offered.
        ASSERT_EQ(programs->count(), 1);
        programs->setFocus();
        QTest::keyClick(programs, Qt::Key_Down); // the one offered
        Control<QPushButton>(sheet, QxCtl::Ok)->click();
    });
    Frame->Action(QxCmd::EventNew)->trigger();
    EXPECT_EQ(Answers.Shown.size(), 0u); // no question: the option is not "ask each time"
    EXPECT_EQ(ReadFile(Schedule), stored);
    const std::string working = ReadFile(App.WorkingCopyPath);
    // The new event takes its command line and defaults from the options: 3 hours, weekends not
    // skipped, logging on failure only.
    EXPECT_EQ(KeyOf(working, "Event:Added", "CmdLine"), "/opt/archive.sh");
    EXPECT_EQ(KeyOf(working, "Event:Added", "PeriodUnits"), "HOUR");
    EXPECT_EQ(KeyOf(working, "Event:Added", "PeriodValue"), "3");
    EXPECT_EQ(KeyOf(working, "Event:Added", "WeekendDisable"), "FALSE");
    EXPECT_EQ(KeyOf(working, "Event:Added", "LogAction"), "FAIL_ONLY");
    EXPECT_TRUE(Enabled(QxCmd::FileSave));
}

} // namespace
