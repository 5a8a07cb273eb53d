// What each run did, in the editor: the selected event's last run in the status bar, the
// History dialog with the runs and their output, and Run Now, which asks a real running
// engine and never runs anything itself.

#include "editor_fixture.h"

#include "console_engine.h"
#include "controls/column_list_box.h"
#include "engine_presence.h"
#include "framework/dialog.h"
#include "main_frame.h"
#include "resource_ids.h"
#include "run_history.h"
#include "run_history_dialog.h"
#include "schedule_app.h"
#include "schedule_view.h"
#include "test_files.h"

#include "qx_sch32.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <csignal>

namespace {

// Fixture: a schedule in WinDir with two events, Scan and Backup, whose run log lies under work/;
// the app is started on demand by Start, runs are recorded directly through CRunHistory, and an
// engine, if a test started one, is ended in TearDown.
class CRunHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Schedule = World.WinDir() + "/qx_sched.sdf";
        RunLog = World.Path("work/run.log");
        // Scan runs /bin/sh printing "found 2" and exiting with 3, which is the output and result
        // the engine test expects.
        WriteFile(Schedule,
                  "[SchedulerSetup]\nLogFile=" + RunLog +
                      "\nFileStatus=CHANGES_SEEN\n"
                      "\n[Event:Scan]\nStartTime=05-06-2030 23:00\nPeriodUnits=DAY\n"
                      "PeriodValue=1\nEventType=SPAWN\nCmdLine=/bin/sh\n"
                      "CmdParams=-c 'echo found 2; exit 3'\nEnabled=TRUE\nLogAction=NEVER\n"
                      "\n[Event:Backup]\nStartTime=05-06-2030 23:30\nPeriodUnits=DAY\n"
                      "PeriodValue=1\nEventType=SPAWN\nCmdLine=/bin/true\nEnabled=TRUE\n");
        Scheduler_WriteSaveOption(0);
    }
    void TearDown() override {
        // Engine stays -1 unless a test started one; it gets SIGTERM and up to 20 seconds to exit,
        // so no engine outlives the test.
        if (Engine > 0) {
            kill(Engine, SIGTERM);
            qx_test::WaitForEngineExit(Engine, 20000);
        }
    }
    // InitInstance with no arguments opens the schedule in WinDir; the frame and list pointers are
    // kept for Select and LastRunPane.
    void Start() {
        ASSERT_TRUE(App.InitInstance({}));
        Frame = App.Frame();
        List = Frame->View()->List();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame));
    }
    // Clicks the centre of column 3 of `row`, as a user selecting an event would.
    void Select(int row) {
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {},
                          List->visualRect(List->model()->index(row, 3)).center());
    }
    // Text of the status bar label whose object name is "LastRun".
    QString LastRunPane() const {
        return Frame->statusBar()->findChild<QLabel*>("LastRun")->text();
    }
    // Appends a run of `event` to the history beside the run log, with `output` printed.
    void Record(const std::string& event, std::int64_t startMs, RunEnd end, int code,
                const std::string& output) {
        // Fields in order: start in milliseconds, a duration of 1250 ms (shown as "1.25 s" in the
        // dialog), how the run ended, its code, the output file path filled in below, and the
        // event name.
        CRunRecord record{startMs, 1250, end, code, {}, event};
        // The output file is made beside the run log and its name stored in record.Output before
        // Append adds the record to the history of that log.
        const int fd = History.CreateOutputFile(RunLog, record.Output);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, output.data(), output.size()), static_cast<ssize_t>(output.size()));
        close(fd);
        ASSERT_TRUE(History.Append(RunLog, record));
    }

    CEditorWorld World;
    CModalAnswers Answers;
    CScheduleApp App;
    CRunHistory History;
    std::string Schedule;
    std::string RunLog;
    CMainFrame* Frame = nullptr;
    CColumnListBox* List = nullptr;
    pid_t Engine = -1;
};

} // namespace

TEST_F(CRunHistoryTest, TheLastRunShowsAtAGlanceAndHistoryListsTheRunsWithTheirOutput) {
    ::mkdir(World.Path("work").c_str(), 0755);
    // A fixed start in milliseconds; the later runs are 1, 60 and 120 seconds after it.
    const std::int64_t start = 1891000000000; // 2029-12-02, a minute of the local day
    Record("Scan", start, RunEnd::Exited, 0, "clean\n");
    Record("Backup", start + 1000, RunEnd::Exited, 0, "copied\n");
    Record("Scan", start + 60000, RunEnd::Signalled, SIGKILL, "half a report\n");
    // Lower-case "scan" still counts as Scan: Scan's dialog lists 3 runs, and this newest one is
    // what the pane and the dialog show first.
    Record("scan", start + 120000, RunEnd::Exited, 3, "found 2\n");
    Start();

    // Row 0 is Scan and row 1 Backup; each pane shows the newest run of the selected event, with
    // its start and "exit" code.
    Select(0);
    EXPECT_EQ(LastRunPane().toStdString(), "Last run: " + StartText(start + 120000) + ", exit 3");
    Select(1);
    EXPECT_EQ(LastRunPane().toStdString(), "Last run: " + StartText(start + 1000) + ", exit 0");

    Select(0);
    bool shown = false;
    // Answers.Dialogs holds a callback that stands in for the user when the next modal dialog
    // opens; this one checks the dialog and then rejects it.
    Answers.Dialogs.push_back([&](QDialog& dialog) {
        shown = true;
        EXPECT_EQ(dialog.windowTitle(), "Run History of Scan");
        auto* runs = Control<QTreeWidget>(dialog, QxCtl::HistoryRuns);
        auto* output = Control<QPlainTextEdit>(dialog, QxCtl::HistoryOutput);
        ASSERT_NE(runs, nullptr);
        ASSERT_NE(output, nullptr);
        // Newest first, with their results; the newest is chosen and its output shown.
        ASSERT_EQ(runs->topLevelItemCount(), 3);
        EXPECT_EQ(runs->topLevelItem(0)->text(1), "exit 3");
        // A run ended by SIGKILL shows the signal number with its name instead of an exit code.
        EXPECT_EQ(runs->topLevelItem(1)->text(1), "signal 9 (Killed)");
        EXPECT_EQ(runs->topLevelItem(2)->text(1), "exit 0");
        EXPECT_EQ(runs->topLevelItem(0)->text(2), "1.25 s");
        EXPECT_EQ(output->toPlainText(), "found 2\n");
        // Choosing another run shows what it printed.
        QTest::mouseClick(runs->viewport(), Qt::LeftButton, {},
                          runs->visualItemRect(runs->topLevelItem(1)).center());
        EXPECT_EQ(output->toPlainText(), "half a report\n");
        // A picture of the dialog is saved next to the build directory to look at.
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_history.png");
        dialog.reject();
    });
    EXPECT_TRUE(Frame->Action(QxCmd::EventHistory)->isEnabled());
    Frame->Action(QxCmd::EventHistory)->trigger();
    EXPECT_TRUE(shown);
}

// Run Now with no engine says so and runs nothing; with the real engine running, the event
// runs within seconds, and its run is in the History.
TEST_F(CRunHistoryTest, RunNowAsksTheRunningEngineAndTheRunAppearsInTheHistory) {
    // First without any engine: Run Now must show one message and run nothing.
    Start();
    Select(0);
    Answers.Messages.push_back(IDOK);
    Frame->Action(QxCmd::EventRunNow)->trigger();
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_NE(Answers.Shown[0].Text.find("No Quorvex Scheduler engine is running"),
              std::string::npos);
    // Nothing was run or recorded, so no history file exists for the run log.
    EXPECT_FALSE(qx_test::fs::exists(HistoryPathFor(RunLog)));

    ::mkdir(World.Path("work").c_str(), 0755);
    Engine = qx_test::StartConsoleEngine(std::string(QX_BIN_DIR) + "/qxschnts", {},
                                         World.Path("engine.out"), World.Path("engine.err"));
    ASSERT_GT(Engine, 0);
    // The engine counts as running once its process id is written to the schedule's ".engine"
    // file; RunningEngine must then find it.
    ASSERT_TRUE(
        qx_test::WaitForTextInFile(Schedule + ".engine", std::to_string(Engine), 30000))
        << ReadFile(World.Path("engine.err"));
    ASSERT_TRUE(RunningEngine(Schedule).has_value());

    Answers.Messages.push_back(IDOK);
    Frame->Action(QxCmd::EventRunNow)->trigger();
    ASSERT_EQ(Answers.Shown.size(), 2u);
    // This time the message says the engine was asked, and the run appears as a line ending in
    // "\tScan\n" in the history within 10 seconds.
    EXPECT_NE(Answers.Shown[1].Text.find("was asked to run \"Scan\" now"), std::string::npos);
    ASSERT_TRUE(qx_test::WaitForTextInFile(HistoryPathFor(RunLog), "\tScan\n", 10000))
        << ReadFile(World.Path("engine.err"));

    // The run the engine made gives "exit 3", from the event's command.
    const auto last = LastRecordedRun(Schedule, "Scan");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(RunResultText(*last), "exit 3");
    // RefreshPanes makes the status bar read the history again without selecting anew.
    Frame->RefreshPanes();
    EXPECT_TRUE(LastRunPane().endsWith(", exit 3"));
    Answers.Dialogs.push_back([&](QDialog& dialog) {
        auto* runs = Control<QTreeWidget>(dialog, QxCtl::HistoryRuns);
        ASSERT_EQ(runs->topLevelItemCount(), 1);
        EXPECT_EQ(Control<QPlainTextEdit>(dialog, QxCtl::HistoryOutput)->toPlainText(),
                  "found 2\n");
        dialog.reject();
    });
    Frame->Action(QxCmd::EventHistory)->trigger();
    // The queued callback is used up when the dialog opens, so an empty queue shows the dialog was
    // shown.
    EXPECT_TRUE(Answers.Dialogs.empty());
}
