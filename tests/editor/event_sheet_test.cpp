// The event sheet as a user works it from the main window: new program, message and scan
// events written to the schedule file with exactly the keys the engine reads, a
// verification event edited into a scan, the questions of the OK command, the tab guard, and
// the real engine starting the scanner with the words the scan page built.

#include "console_engine.h"
#include "editor_fixture.h"

#include "controls/column_list_box.h"
#include "framework/help.h"
#include "main_frame.h"
#include "pages/event_container_dialog.h"
#include "resource_ids.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include "process_start.h"
#include "qx_sch32.h"
#include "schedule_time.h"
#include "test_files.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Two events are stored: a daily program named Backup and a weekly CALPEX verification named
// Verify, which the list shows in row 1; the message test reuses the name Backup.
const char* const kSchedule =
    "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n"
    "\n[Event:Backup]\nStartTime=05-06-2030 23:00\nPeriodUnits=DAY\nPeriodValue=1\n"
    "EventType=SPAWN\nCmdLine=/bin/true\nEnabled=TRUE\n"
    "\n[Event:Verify]\nStartTime=07-06-2030 02:00\nPeriodUnits=WEEK\nPeriodValue=1\n"
    "EventType=CALPEX\nCmdLine=calpex.exe\nCmdParams=/ALL\nEnabled=TRUE\n";

// World is declared first, so the private directories and environment exist before the application
// starts, and the application is destroyed before they are restored.
class EventSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The schedule must sit in the Windows directory before InitInstance, which opens it from
        // there.
        Schedule = World.WinDir() + "/qx_sched.sdf";
        WriteFile(Schedule, kSchedule);
        Scheduler_WriteSaveOption(0); // every change reaches the schedule file at once
        ASSERT_TRUE(App.InitInstance({}));
        // Clicks on the list and its actions need the main window exposed on the offscreen screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(App.Frame()));
    }

    // Runs a command of the main window whose sheet `fill` works on.
    void Run(unsigned command, const std::function<void(CEventContainerDialog&)>& fill) {
        // The sheet is a dialog that runs inside the trigger, so its handler has to be queued
        // before the action fires; an ASSERT in the handler ends only the handler.
        Answers.Dialogs.push_back([fill](QDialog& dialog) {
            auto* sheet = dynamic_cast<CEventContainerDialog*>(&dialog);
            ASSERT_NE(sheet, nullptr);
            fill(*sheet);
        });
        App.Frame()->Action(command)->trigger();
    }
    template <typename T> static T* Control(QDialog& sheet, unsigned id) {
        // Each control is found by an object name equal to its decimal id.
        T* control = sheet.findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    static void Type(QWidget& parent, unsigned id, const char* text) {
        QWidget* edit = parent.findChild<QWidget*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        // Keys for an editable combo box must go to its line edit, or they would only change the
        // selection.
        if (auto* combo = qobject_cast<QComboBox*>(edit))
            edit = combo->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // Chooses an event type the way the keyboard does.
    static void ChooseType(QDialog& sheet, int index) {
        auto* types = Control<QComboBox>(sheet, QxCtl::EventType);
        types->setFocus();
        // Each Down moves one entry as the keyboard does; nothing is pressed when the box is
        // already at or past the index.
        while (types->currentIndex() < index)
            QTest::keyClick(types, Qt::Key_Down);
    }
    void ClickRow(int row) {
        auto* list = App.Frame()->View()->List();
        // A click at the centre of the row's cell in column 3 selects the row as a user would, so
        // the Edit command works on it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 3)).center());
    }
    static void PressOk(QDialog& sheet) {
        QTest::mouseClick(Control<QPushButton>(sheet, QxCtl::Ok), Qt::LeftButton);
    }
    std::string Key(const std::string& event, const std::string& key) const {
        return KeyOf(ReadFile(Schedule), "Event:" + event, key);
    }
    std::vector<std::string> Receivers() const {
        std::vector<std::string> names;
        char buffer[QXSCH32_BUFFER_SIZE] = {};
        // Receivers are numbered from 1, and the list ends at the first index for which the read
        // returns 0.
        for (int i = 1; Scheduler_ReadINIReceiverListBox(i, buffer) != 0; ++i)
            names.emplace_back(buffer);
        return names;
    }

    CEditorWorld World;
    CModalAnswers Answers;
    CScheduleApp App;
    std::string Schedule;
};

// Types run scan, program, message at indexes 0 to 2, so choosing index 1 shows the command field
// and hides the message field.
TEST_F(EventSheetTest, ANewProgramEventIsWrittenAsTheEngineReadsIt) {
    ASSERT_NE(Scheduler_WriteINIProgramListBox(1, "Archive", "/opt/Tools/Archive.SH", ""), 0);
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), CResources::Instance().Text(QxStr::NewEventCaption));
        // The pages in order, the captions of the buttons, no Apply.
        ASSERT_EQ(sheet.Tabs()->count(), 3);
        EXPECT_EQ(sheet.Tabs()->tabText(1), "Scan Options");
        EXPECT_EQ(sheet.Tabs()->tabText(2), "Frequency");
        EXPECT_EQ(Control<QPushButton>(sheet, QxCtl::Ok)->text(), "OK");
        EXPECT_EQ(sheet.Buttons()->button(QDialogButtonBox::Apply), nullptr);
        EXPECT_EQ(Control<QComboBox>(sheet, QxCtl::EventType)->count(), 3);
        EXPECT_EQ(Control<QComboBox>(sheet, QxCtl::EventWindow)->count(), 4);
        EXPECT_FALSE(Control<QWidget>(sheet, QxCtl::EventCommand)->isVisible());
        EXPECT_EQ(sheet.focusWidget(), Control<QLineEdit>(sheet, QxCtl::EventName));

        Type(sheet, QxCtl::EventName, "Nightly archive");
        ChooseType(sheet, 1);
        EXPECT_TRUE(Control<QWidget>(sheet, QxCtl::EventCommand)->isVisible());
        EXPECT_FALSE(Control<QWidget>(sheet, QxCtl::EventMessage)->isVisible());

        // The scan page is for scans only: its tab beeps and stays where it was.
        sheet.Tabs()->setCurrentIndex(1);
        // The scan page refuses the tab change while the type is not a scan, and the first page
        // stays current.
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);

        // Choosing a program of the list fills command and start directory; Browse
        // replaces them with the chosen file and its directory.
        auto* programs = Control<QComboBox>(sheet, QxCtl::EventProgram);
        programs->setFocus();
        // Down moves from the prompt to the first program, Archive, which fills the command.
        QTest::keyClick(programs, Qt::Key_Down);
        EXPECT_EQ(Control<QLineEdit>(sheet, QxCtl::EventCommand)->text(), "/opt/Tools/Archive.SH");
        // The queued name is the Browse dialog's answer, and its directory becomes the start
        // directory.
        Answers.Files.push_back("/srv/Jobs/Nightly.SH");
        QTest::mouseClick(Control<QPushButton>(sheet, QxCtl::EventBrowse), Qt::LeftButton);
        EXPECT_EQ(Control<QLineEdit>(sheet, QxCtl::EventStartIn)->text(), "/srv/Jobs");
        // Help opens the page of the page shown.
        CHelpRecorder help;
        QTest::mouseClick(Control<QPushButton>(sheet, QxCtl::HelpButton), Qt::LeftButton);
        EXPECT_EQ(help.Opened, std::vector<std::uint16_t>{QxHelp::MainEvent});
        PressOk(sheet);
    });
    EXPECT_EQ(Key("Nightly archive", "EventType"), "SPAWN");
    EXPECT_EQ(Key("Nightly archive", "CmdLine"), "/srv/Jobs/Nightly.SH"); // case kept
    EXPECT_EQ(Key("Nightly archive", "StartDirectory"), "/srv/Jobs");
    // The description stays that of the program chosen from the list, even though Browse replaced
    // the command afterwards.
    EXPECT_EQ(Key("Nightly archive", "ProgDescription"), "Archive");
    EXPECT_EQ(Key("Nightly archive", "WindowType"), "NORMAL");
    EXPECT_EQ(Key("Nightly archive", "LogAction"), "ALWAYS");
    EXPECT_EQ(Key("Nightly archive", "Enabled"), "TRUE");
    EXPECT_EQ(Key("Nightly archive", "PeriodUnits"), "DAY");
    // The sheet showed no box or dialog beyond the answers the test queued.
    EXPECT_EQ(Answers.Unanswered, 0);
}

TEST_F(EventSheetTest, ANewMessageEventStoresItsReceiverEvenWhenTheSheetIsCancelledLater) {
    // The name "backup" differs from the stored Backup only by case, yet OK treats it as taken.
    ASSERT_NE(Scheduler_WriteINIReceiverListBox(1, "alice"), 0);
    // A name already in the schedule: asked at OK, and Cancel closes the sheet.
    Answers.Messages = {IDCANCEL};
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        auto* receivers = Control<QComboBox>(sheet, QxCtl::EventReceiver);
        EXPECT_EQ(receivers->count(), 2); // the prompt and alice
        Type(sheet, QxCtl::EventName, "backup");
        ChooseType(sheet, 2);
        EXPECT_TRUE(receivers->isVisible());
        EXPECT_FALSE(Control<QWidget>(sheet, QxCtl::EventWindow)->isEnabled());
        Type(sheet, QxCtl::EventMessage, "Backup done");
        receivers->setEditText("");
        Type(sheet, QxCtl::EventReceiver, "bob");
        PressOk(sheet);
    });
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, CResources::Instance().String(QxStr::NameTaken));
    EXPECT_EQ(Key("backup", "EventType"), "");
    // bob was already added to the receiver list before the name question, so the cancelled sheet
    // still leaves it behind.
    EXPECT_EQ(Receivers(), (std::vector<std::string>{"alice", "bob"}));

    Answers.Shown.clear();
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        // The list now holds the prompt, alice and bob.
        EXPECT_EQ(Control<QComboBox>(sheet, QxCtl::EventReceiver)->count(), 3);
        Type(sheet, QxCtl::EventName, "Tell Bob");
        ChooseType(sheet, 2);
        Type(sheet, QxCtl::EventMessage, "Backup done");
        Control<QComboBox>(sheet, QxCtl::EventReceiver)->setEditText("BOB");
        PressOk(sheet);
    });
    EXPECT_TRUE(Answers.Shown.empty());
    EXPECT_EQ(Key("Tell Bob", "EventType"), "MESSAGE");
    EXPECT_EQ(Key("Tell Bob", "CmdParams"), "Backup done");
    // BOB is stored exactly as typed, but the list does not take it again because it differs from
    // bob only by case.
    EXPECT_EQ(Key("Tell Bob", "UserToNotify"), "BOB");
    EXPECT_EQ(Key("Tell Bob", "WindowType"), "NORMAL");
    EXPECT_EQ(Receivers(), (std::vector<std::string>{"alice", "bob"})); // listed already
}

TEST_F(EventSheetTest, WithoutNetworkMessagesOnlyScansAndProgramsAreOffered) {
    // With this variable set, the type list loses its message entry; it is unset before the check
    // so that later tests see the normal list.
    setenv("QX_WINDOWS_PLATFORM", "2", 1);
    int types = 0;
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        types = Control<QComboBox>(sheet, QxCtl::EventType)->count();
    });
    unsetenv("QX_WINDOWS_PLATFORM");
    EXPECT_EQ(types, 2);
}

TEST_F(EventSheetTest, TheOkCommandKeepsTheSheetOpenForEachCorrection) {
    const auto text = [](unsigned id) { return CResources::Instance().String(id); };
    // Each of the five boxes gets OK, and after every one the sheet stays open for the next
    // correction.
    Answers.Messages = {IDOK, IDOK, IDOK, IDOK, IDOK};
    bool stayed = false;
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        // The type is still a scan here, so the name is the first thing checked.
        PressOk(sheet); // no name
        ChooseType(sheet, 1);
        Type(sheet, QxCtl::EventName, "Job");
        PressOk(sheet); // no command: OK stays
        ChooseType(sheet, 2);
        PressOk(sheet); // no message text
        Type(sheet, QxCtl::EventMessage, "hello");
        // Index 0 is the prompt, which fails the receiver check even though a message text is
        // typed.
        Control<QComboBox>(sheet, QxCtl::EventReceiver)->setCurrentIndex(0);
        PressOk(sheet); // the prompt is no receiver
        Type(sheet, QxCtl::EventDescription, std::string(257, 'd').c_str());
        PressOk(sheet); // the description is too long
        stayed = sheet.isVisible();
    });
    EXPECT_TRUE(stayed);
    std::vector<std::string> asked;
    for (const auto& shown : Answers.Shown)
        asked.push_back(shown.Text);
    std::string tooLong = text(QxStr::TextTooLong);
    // The box's %d becomes 256, the longest description allowed, which the 257 characters typed
    // exceed.
    tooLong.replace(tooLong.find("%d"), 2, "256");
    EXPECT_EQ(asked, (std::vector<std::string>{text(QxStr::NeedName), text(QxStr::NeedCommand),
                                               text(QxStr::NeedMessageText),
                                               text(QxStr::NeedReceiver), tooLong}));
    // Every OK was refused, so nothing of Job reached the file.
    EXPECT_EQ(Key("Job", "EventType"), "");

    // Cancel on the missing command closes the sheet as cancelled.
    Answers.Shown.clear();
    Answers.Messages = {IDCANCEL};
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        Type(sheet, QxCtl::EventName, "Job");
        ChooseType(sheet, 1);
        PressOk(sheet);
        stayed = sheet.isVisible();
    });
    EXPECT_FALSE(stayed);
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, text(QxStr::NeedCommand));
    EXPECT_EQ(Key("Job", "EventType"), "");
}

TEST_F(EventSheetTest, AProgramOnANetworkDriveIsAskedAbout) {
    const std::string share = World.Path("share");
    fs::create_directories(share);
    // The mount table lists the share directory as a cifs mount, so a program under it is taken as
    // lying on a network drive.
    qx_test::WriteText(World.Path("mountinfo"), "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                "2 1 0:9 / " +
                                                    share + " rw - cifs //files/tools rw\n");
    setenv("QX_MOUNT_TABLE", World.Path("mountinfo").c_str(), 1);
    // No keeps the sheet open at the first OK; Yes at the second accepts the program and writes
    // the event.
    Answers.Messages = {IDNO, IDYES};
    bool stayed = false;
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        Type(sheet, QxCtl::EventName, "Remote tool");
        ChooseType(sheet, 1);
        Type(sheet, QxCtl::EventCommand, (share + "/Tool.sh").c_str());
        PressOk(sheet); // No: stay
        stayed = sheet.isVisible();
        PressOk(sheet); // Yes: take it
    });
    unsetenv("QX_MOUNT_TABLE");
    EXPECT_TRUE(stayed);
    ASSERT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(Answers.Shown[0].Text, CResources::Instance().String(QxStr::ProgramOnNetwork));
    EXPECT_EQ(Key("Remote tool", "CmdLine"), share + "/Tool.sh");
}

TEST_F(EventSheetTest, AVerificationEventEditedBecomesAScan) {
    // Row 1 holds Verify, the CALPEX event.
    ClickRow(1);
    Run(QxCmd::EventEdit, [&](CEventContainerDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), CResources::Instance().Text(QxStr::EditEventCaption));
        EXPECT_EQ(Control<QLineEdit>(sheet, QxCtl::EventName)->text(), "Verify");
        // A verification event opens with type index 0, the scan.
        EXPECT_EQ(Control<QComboBox>(sheet, QxCtl::EventType)->currentIndex(), 0);
        // Its stored switches are no scanner's: the scan page shows the defaults, disabled.
        sheet.Tabs()->setCurrentIndex(1);
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
        // The scan page opens because the type is a scan, but its controls stay disabled.
        EXPECT_FALSE(sheet.ScanPage().Window()->isEnabled());
        PressOk(sheet);
    });
    // Saved, the event becomes a NORRIK scan with the default switches, and its timing is kept.
    EXPECT_EQ(Key("Verify", "EventType"), "NORRIK");
    EXPECT_EQ(Key("Verify", "CmdLine"), " "); // the file keeps a program for SPAWN only
    EXPECT_EQ(Key("Verify", "CmdParams"), " /D=c /BEEP /NOMSG ");
    EXPECT_EQ(Key("Verify", "PeriodUnits"), "WEEK"); // its timing as it was
}

// A scan event made through the sheet, then the real engine on the schedule file: the stand-in
// scanner receives exactly the words of the line the scan page built.
TEST_F(EventSheetTest, TheEngineStartsTheScannerWithTheWordsThePageBuilt) {
    const fs::path scanners = World.Path("scanners");
    const fs::path record = World.Path("work/scanner_words.txt");
    fs::create_directories(scanners);
    qx_test::WriteText(scanners / "WNorrik32.exe",
                       "#!/bin/sh\n{ for word in \"$@\"; do printf '[%s]\\n' \"$word\"; done; "
                       "echo END; } > '" +
                           record.string() + "'\n");
    fs::permissions(scanners / "WNorrik32.exe", fs::perms(0755));
    // The space, the apostrophe and the quotes in the report path test the quoting of the switch
    // it ends up in.
    const std::string report = World.Path("work/scan reports/today's \"scan\".txt");

    // Made new, a scan takes the defaults; edited, its scan page is open to changes.
    Run(QxCmd::EventNew, [&](CEventContainerDialog& sheet) {
        Type(sheet, QxCtl::EventName, "Full scan");
        PressOk(sheet);
    });
    // A new event keeps the default type, the scan, and takes the default switches.
    EXPECT_EQ(Key("Full scan", "CmdParams"), " /D=c /BEEP /NOMSG ");
    ClickRow(2);
    Run(QxCmd::EventEdit, [&](CEventContainerDialog& sheet) {
        // The tab is clicked rather than set, so the page changes as it does for a user.
        QTest::mouseClick(sheet.Tabs()->tabBar(), Qt::LeftButton, {},
                          sheet.Tabs()->tabBar()->tabRect(1).center());
        ASSERT_EQ(sheet.Tabs()->currentIndex(), 1);
        QWidget& page = *sheet.ScanPage().Window();
        ASSERT_TRUE(page.isEnabled());
        QTest::mouseClick(page.findChild<QWidget*>("1036"), Qt::LeftButton);
        QTest::mouseClick(page.findChild<QWidget*>("1116"), Qt::LeftButton);
        // The queued file name answers the file dialog opened by control 1030, and it becomes the
        // /REPORT path.
        Answers.Files.push_back(report);
        QTest::mouseClick(page.findChild<QWidget*>("1030"), Qt::LeftButton);
        Type(page, QxCtl::ScanMessageText, "scan  done $HOME");
        Type(page, QxCtl::ScanExtraSwitches, "/LOG=x");
        // It runs on every day, the weekend included.
        sheet.Tabs()->setCurrentIndex(2);
        // The weekend box starts out checked; this click clears it, which the file records as
        // WeekendDisable=FALSE.
        QTest::mouseClick(sheet.FrequencyPage().Item(QxCtl::FreqSkipWeekends), Qt::LeftButton);
        PressOk(sheet);
    });
    const std::string params = Key("Full scan", "CmdParams");
    EXPECT_EQ(Key("Full scan", "EventType"), "NORRIK");
    EXPECT_EQ(Key("Full scan", "WeekendDisable"), "FALSE");
    // Inside /REPORT the quotes of the path are escaped with backslashes and the whole path is
    // quoted; the message keeps its double space and its $HOME as typed.
    EXPECT_EQ(params, " /D=c /REPORT=\"" +
                          World.Path("work/scan reports/today's \\\"scan\\\".txt") +
                          "\" /BEEP /MSG=\"scan  done $HOME\" /LOG=x");

    // The event is due at the next whole minute at least five seconds away.
    const auto at = (static_cast<TimeValue>(std::time(nullptr)) + 5) / 60 * 60 + 60;
    std::string text = ReadFile(Schedule);
    const std::string start = "[Event:Full scan]";
    const auto section = text.find(start);
    ASSERT_NE(section, std::string::npos);
    // The search starts at the event's own section, so only its StartTime is replaced.
    const auto key = text.find("StartTime=", section);
    text.replace(key, text.find('\n', key) - key, "StartTime=" + FormatScheduleTime(at));
    // 11 is the length of "FileStatus=", so only the value after it changes, to CHANGES_MADE.
    text.replace(text.find("FileStatus=") + 11,
                 text.find('\n', text.find("FileStatus=")) - text.find("FileStatus=") - 11,
                 "CHANGES_MADE");
    WriteFile(Schedule, text);
    ::chmod(Schedule.c_str(), 0644);

    const char* path = std::getenv("PATH");
    const std::string console = World.Path("work/console.txt");
    const pid_t pid = qx_test::StartConsoleEngine(
        std::string(QX_BIN_DIR) + "/qxschnts",
        {"PATH=" + scanners.string() + ":" + (path != nullptr ? path : ""),
         "QX_SYSLOG_SOCKET=" + World.Path("work/no.sock")},
        console, console);
    ASSERT_GT(pid, 0);
    // The record is emptied so that only this run's END can end the wait, which lasts up to 80
    // seconds.
    qx_test::WriteText(record, "");
    const bool ran = qx_test::WaitForTextInFile(record, "END\n", 80000);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(ran) << ReadFile(console);

    // The words the page built, as the engine's splitting reads them.
    const auto words = SplitCommandLine("WNorrik32.exe /!LFS" + params);
    ASSERT_TRUE(words.has_value());
    std::string expected;
    for (std::size_t i = 1; i < words->size(); ++i)
        expected += "[" + (*words)[i] + "]\n";
    expected += "END\n";
    EXPECT_EQ(ReadFile(record.string()), expected);
    // The splitter removes the quotes and the escaping, so the report path arrives as one whole
    // word, and $HOME arrives unexpanded.
    EXPECT_NE(expected.find("[/REPORT=" + report + "]\n"), std::string::npos);
    EXPECT_NE(expected.find("[/MSG=scan  done $HOME]\n"), std::string::npos);
}

} // namespace
