// The plan-and-run cycle as a user goes through it, with the real programs: the editor, driven
// through its real sheets, plans two programs due at the same coming minute, one saved at once
// and one kept until Save; the real engine, already running on the same directory, picks the
// changes up at its next tick and starts both at their minute; the editor's view-run-log command
// opens the run log that holds both runs; the schedule file is left CHANGES_SEEN. The engine runs
// once in the console and once as the service manager starts it.

#include "console_engine.h"
#include "datagram_sink.h"
#include "editor_fixture.h"
#include "test_files.h"

#include "framework/dialog.h"
#include "main_frame.h"
#include "options_container_dialog.h"
#include "pages/event_container_dialog.h"
#include "resource_ids.h"
#include "schedule_app.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The programs lie beside this test (also when it runs from a copy, as another user).
fs::path ProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::tm LocalTime(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    return local;
}

// Numbers put into a short text, as printf puts them.
template <typename... Numbers> std::string Printed(const char* format, Numbers... numbers) {
    char text[64];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}

// How the run log begins a line written in the minute `at`: "13-Dec-2026 08:15:".
std::string RunLogMinute(std::time_t at) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm local = LocalTime(at);
    return Printed("%02d-", local.tm_mday) + kMonths[local.tm_mon] +
           Printed("-%04d %02d:%02d:", local.tm_year + 1900, local.tm_hour, local.tm_min);
}

// The line of the run log that begins with `start` and holds `text`, or "".
std::string LogLine(const std::string& log, const std::string& start, const std::string& text) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(start) && line.find(text) != std::string::npos)
            return line;
    return {};
}

// A word of a shell command line, in single quotes.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A value of a unit file as the manager reads it: quotes removed, escapes undone.
std::string UnitValue(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string value;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if ((text[i] == '\\' || (text[i] == '%' && text[i + 1] == '%') ||
             (text[i] == '$' && text[i + 1] == '$')) &&
            i + 2 < text.size())
            ++i;
        value += text[i];
    }
    return value;
}

// How the engine's service unit has the manager start it: the command of its ExecStart line,
// its Environment assignments, and every other line of its [Service] section.
struct CUnitStart {
    std::string Command;
    std::vector<std::string> Environment;
    std::vector<std::string> Settings;
};

// The unit the install step writes for the engine beside this test, read back.
CUnitStart EngineUnit(const fs::path& directory) {
    CUnitStart start;
    const std::string write = Quoted(QX_WRITE_SERVICE_UNIT) + " " +
                              Quoted((ProgramDirectory() / "qxschnts").string()) + " " +
                              Quoted(directory.string());
    if (std::system(write.c_str()) != 0)
        return start;
    std::istringstream unit(qx_test::ReadText(directory / "ZandrelScheduler.service"));
    bool inService = false;
    for (std::string line; std::getline(unit, line);) {
        if (line.starts_with("["))
            inService = line == "[Service]";
        else if (!inService || line.empty())
            continue;
        else if (line.starts_with("ExecStart="))
            start.Command = UnitValue(line.substr(10));
        else if (line.starts_with("Environment="))
            start.Environment.push_back(UnitValue(line.substr(12)));
        else
            start.Settings.push_back(line);
    }
    return start;
}

// A system service manager runs here and this test may start units with it.
bool SystemManagerRuns() {
    return geteuid() == 0 && fs::exists("/run/systemd/system") &&
           std::system("systemctl show-environment >/dev/null 2>&1") == 0;
}

// A started engine process, stopped and reaped when the test ends early.
class CRunningEngine {
public:
    explicit CRunningEngine(pid_t pid) : Pid(pid) {}
    ~CRunningEngine() {
        if (Pid > 0)
            Stop();
    }
    CRunningEngine(const CRunningEngine&) = delete;
    CRunningEngine& operator=(const CRunningEngine&) = delete;

    bool Started() const { return Pid > 0; }
    // Sends SIGTERM, as the manager's stop does; the wait status, -1 when it did not end.
    int Stop() {
        if (Pid <= 0)
            return -1;
        kill(Pid, SIGTERM);
        const int status = qx_test::WaitForEngineExit(Pid, 20000);
        Pid = -1;
        return status;
    }

private:
    pid_t Pid;
};

// The process's umask for the life of the object.
class CUmask {
public:
    explicit CUmask(mode_t mask) : Previous(umask(mask)) {}
    ~CUmask() { umask(Previous); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t Previous;
};

// A unit started for the test by the system's service manager, stopped when the test ends.
class CTransientUnit {
public:
    explicit CTransientUnit(std::string name) : Name(std::move(name)) {}
    ~CTransientUnit() {
        std::system(("systemctl stop " + Name + " >/dev/null 2>&1; systemctl reset-failed " + Name +
                     " >/dev/null 2>&1")
                        .c_str());
    }
    CTransientUnit(const CTransientUnit&) = delete;
    CTransientUnit& operator=(const CTransientUnit&) = delete;
    const std::string Name;
};

// The command the editor starts for each event: it records when it ran, as whom, and whether
// any of the service manager's own variables reached it.
constexpr const char* kJob = R"(#!/bin/sh
{ date +%s; id -u; echo "manager:${NOTIFY_SOCKET}${INVOCATION_ID}"; } > "$1.part" && mv "$1.part" "$1"
)";

// The text viewer of the system profile: it keeps what it was asked to show, and the text.
constexpr const char* kViewer = R"(#!/bin/sh
{ echo "$1"; cat "$1"; } > "$0.part" && mv "$0.part" "$0.shown"
)";

class PlanAndRunCycleTest : public testing::Test {
protected:
    void SetUp() override {
        // As root the engine runs only a schedule in a directory nobody else may write.
        fs::permissions(World.WinDir(), fs::perms(0755));
        Work = World.Path("work");
        for (const auto& [name, text] : {std::pair{"job.sh", kJob}, std::pair{"viewer", kViewer}}) {
            qx_test::WriteText(Work / name, text);
            fs::permissions(Work / name, fs::perms(0755));
        }
        // Dates and times typed as dd/MM/yyyy and 24-hour hh:mm; the run log shown by the
        // stand-in viewer.
        fs::create_directories(World.Path("cfg/quorvex"));
        fs::permissions(World.Path("cfg/quorvex"), fs::perms(0755));
        qx_test::WriteText(World.Path("cfg/quorvex/win.ini"),
                           "[intl]\nsShortDate=dd/MM/yyyy\nsDate=/\nsTime=:\niTime=1\n"
                           "iTLzero=1\n\n[Extensions]\ntxt=" +
                               (Work / "viewer").string() + " ^.txt\n");
        fs::permissions(World.Path("cfg/quorvex/win.ini"), fs::perms(0644));
    }

    // The first start: there is no schedule yet, and the user lets the editor make one.
    void StartEditor() {
        Answers.Messages = {IDYES};
        ASSERT_TRUE(App.InitInstance({}));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(App.Frame()));
        ASSERT_EQ(Answers.Shown.size(), 1u);
        Answers.Shown.clear();
        Schedule = App.SchedulePath;
        ASSERT_EQ(Schedule, World.WinDir() + "/qx_sched.sdf");
    }

    // The save option chosen on the options sheet: 0 at once, 1 only with Save.
    void ChooseSaveOption(int option) {
        Answers.Dialogs.push_back([option](QDialog& dialog) {
            auto& sheet = dynamic_cast<COptionsContainerDialog&>(dialog);
            sheet.General.Item<QRadioButton>(QxCtl::GenSaveAtOnce + option)->click();
            Control<QPushButton>(sheet, QxCtl::Ok)->click();
        });
        // Options that cannot be saved are asked about with Retry first: give up at once.
        Answers.Messages = {IDCANCEL};
        App.Frame()->Action(QxCmd::Options)->trigger();
        Answers.Messages.clear();
        EXPECT_TRUE(Answers.Shown.empty()) << Answers.Shown.front().Text;
    }

    static void Retype(QLineEdit* edit, const std::string& text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    // A new program event through the event sheet: it runs `job.sh <work>/<evidence>` every day
    // from the minute `due`, the weekend included.
    void PlanProgram(const std::string& name, const std::string& evidence, std::time_t due) {
        Answers.Dialogs.push_back([&](QDialog& dialog) {
            auto& sheet = dynamic_cast<CEventContainerDialog&>(dialog);
            Retype(Control<QLineEdit>(sheet, QxCtl::EventName), name);
            auto* types = Control<QComboBox>(sheet, QxCtl::EventType);
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down); // a program
            Retype(Control<QLineEdit>(sheet, QxCtl::EventCommand),
                   (Work / "job.sh").string() + " " + (Work / evidence).string());
            Retype(Control<QLineEdit>(sheet, QxCtl::EventStartIn), Work.string());

            sheet.Tabs()->setCurrentIndex(2);
            CTabEventFrequency& frequency = sheet.FrequencyPage();
            const std::tm local = LocalTime(due);
            Retype(
                frequency.Item<QLineEdit>(QxCtl::FreqStartDate),
                Printed("%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900));
            Retype(frequency.Item<QLineEdit>(QxCtl::FreqStartTime),
                   Printed("%02d:%02d", local.tm_hour, local.tm_min));
            auto* skipWeekends = frequency.Item<QCheckBox>(QxCtl::FreqSkipWeekends);
            if (skipWeekends->isChecked())
                QTest::mouseClick(skipWeekends, Qt::LeftButton);
            QTest::mouseClick(Control<QPushButton>(sheet, QxCtl::Ok), Qt::LeftButton);
        });
        App.Frame()->Action(QxCmd::EventNew)->trigger();
        EXPECT_TRUE(Answers.Shown.empty()) << Answers.Shown.front().Text;
    }

    std::string Key(const std::string& section, const std::string& key) const {
        return KeyOf(qx_test::ReadText(Schedule), section, key);
    }

    // Plans both programs for the coming minute, far enough away for the editor to finish
    // first; the minute they are due.
    std::time_t PlanBothPrograms() {
        const std::time_t start = std::time(nullptr);
        const std::time_t due = (start + 15) / 60 * 60 + 60;
        ChooseSaveOption(0);
        PlanProgram("First program", "first.ran", due);
        EXPECT_EQ(Key("Event:First program", "CmdLine"),
                  (Work / "job.sh").string() + " " + (Work / "first.ran").string());

        ChooseSaveOption(1);
        PlanProgram("Second program", "second.ran", due);
        EXPECT_EQ(Key("Event:Second program", "EventType"), "") << "kept until Save";
        App.Frame()->Action(QxCmd::FileSave)->trigger();
        EXPECT_EQ(Key("Event:Second program", "EventType"), "SPAWN");
        EXPECT_EQ(Key("Event:Second program", "WeekendDisable"), "FALSE");
        // Until the engine's next tick the file waits for it with the news.
        if (std::time(nullptr) < (start / 60 + 1) * 60) {
            EXPECT_EQ(Key("SchedulerSetup", "FileStatus"), "CHANGES_MADE");
        }
        EXPECT_LT(std::time(nullptr), due) << "the editor took until the minute it planned for";
        return due;
    }

    // Both programs ran in the minute `due` as the engine's user `uid`, without the manager's
    // variables, and the run log has a line for each; `engineOutput` tells why when not.
    void ExpectBothRan(std::time_t due, uid_t uid,
                       const std::function<std::string()>& engineOutput) {
        const auto waitMs = static_cast<int>(due - std::time(nullptr) + 30) * 1000;
        for (const char* evidence : {"first.ran", "second.ran"}) {
            ASSERT_TRUE(qx_test::WaitForTextInFile(Work / evidence, "manager:", waitMs))
                << evidence << " never ran; engine said:\n"
                << engineOutput() << "\nschedule:\n"
                << qx_test::ReadText(Schedule);
            std::istringstream ran(qx_test::ReadText(Work / evidence));
            long long at = 0;
            uid_t as = 0;
            std::string manager;
            ran >> at >> as >> manager;
            EXPECT_GE(at, due) << evidence;
            EXPECT_LT(at, due + 60) << evidence;
            EXPECT_EQ(as, uid) << evidence;
            EXPECT_EQ(manager, "manager:") << evidence;
        }
        RunLog = Key("SchedulerSetup", "LogFile");
        EXPECT_EQ(RunLog, World.WinDir() + "/qx_sched.log");
        for (const char* name : {"First program", "Second program"}) {
            EXPECT_TRUE(qx_test::WaitForTextInFile(
                RunLog, "Event \"" + std::string(name) + "\" ran.", 20000))
                << qx_test::ReadText(RunLog);
        }
    }

    // The view-run-log command opens the run log in the viewer, which shows both lines.
    void ExpectTheViewerShowsBothRuns(std::time_t due) {
        App.Frame()->Action(QxCmd::ViewRunLog)->trigger();
        EXPECT_TRUE(Answers.Shown.empty()) << Answers.Shown.front().Text;
        const fs::path shown = Work / "viewer.shown";
        ASSERT_TRUE(qx_test::WaitForTextInFile(shown, "\n", 20000)) << "the viewer never ran";
        const std::string text = qx_test::ReadText(shown);
        EXPECT_TRUE(text.starts_with(RunLog + "\n")) << text;
        for (const char* name : {"First program", "Second program"}) {
            EXPECT_NE(LogLine(text, RunLogMinute(due), "Event \"" + std::string(name) + "\" ran."),
                      "")
                << text;
        }
    }

    CEditorWorld World;
    CModalAnswers Answers;
    CScheduleApp App;
    fs::path Work;
    std::string Schedule;
    std::string RunLog;
};

// Under a umask that lets the group write, as some systems give every user, root included: the
// schedule file the editor makes must still be one that a root engine accepts.
TEST_F(PlanAndRunCycleTest, TheEngineInTheConsoleRunsWhatTheEditorPlanned) {
    const CUmask groupMayWrite(002);
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    const std::string console = (Work / "console.txt").string();
    CRunningEngine engine(qx_test::StartConsoleEngine(
        (ProgramDirectory() / "qxschnts").string(),
        {"QX_SYSLOG_SOCKET=" + (Work / "no-syslog.sock").string()}, console, console));
    ASSERT_TRUE(engine.Started());
    const auto output = [&] { return qx_test::ReadText(console); };
    ASSERT_TRUE(qx_test::WaitForTextInFile(console, "Event 1001", 20000)) << output();

    const std::time_t due = PlanBothPrograms();
    ExpectBothRan(due, geteuid(), output);
    ExpectTheViewerShowsBothRuns(due);

    const int status = engine.Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output();
    EXPECT_EQ(Key("SchedulerSetup", "FileStatus"), "CHANGES_SEEN");
}

// The engine started the way its service unit has the manager start it: by the real manager
// where one runs, else by this test playing it (the unit's command and environment, the
// manager's notification socket, SIGTERM to stop).
TEST_F(PlanAndRunCycleTest, TheEngineAsAServiceRunsWhatTheEditorPlanned) {
    ASSERT_NO_FATAL_FAILURE(StartEditor());
    const CUnitStart unit = EngineUnit(World.Path("work"));
    ASSERT_EQ(unit.Command, (ProgramDirectory() / "qxschnts").string());
    // The install step gives the service the Windows directory it was installed with.
    std::vector<std::string> environment = unit.Environment;
    environment.push_back("QX_WINDIR=" + World.WinDir());
    qx_test::CDatagramSink syslog((Work / "syslog.sock").string());
    ASSERT_TRUE(syslog.IsValid());
    environment.push_back("QX_SYSLOG_SOCKET=" + syslog.Path);
    // The manager's processes keep the machine's zone; so does this test's, named or not.
    if (const char* zone = std::getenv("TZ"))
        environment.push_back(std::string("TZ=") + zone);

    if (SystemManagerRuns()) {
        CTransientUnit service("qx-cycle-test-" + std::to_string(getpid()));
        std::string start = "systemd-run --quiet --unit=" + service.Name;
        for (const std::string& setting : unit.Settings)
            start += " --property=" + Quoted(setting);
        for (const std::string& assignment : environment)
            start += " --setenv=" + Quoted(assignment);
        start += " " + Quoted(unit.Command);
        // The manager's start returns once the engine has said READY=1.
        ASSERT_EQ(std::system(start.c_str()), 0) << start;
        ASSERT_NE(syslog.NextHolding("Event 1001"), "<none>");
        const auto journal = [&] { return "see journalctl -u " + service.Name; };
        const std::time_t due = PlanBothPrograms();
        ExpectBothRan(due, geteuid(), journal);
        ExpectTheViewerShowsBothRuns(due);
        EXPECT_EQ(std::system(("systemctl stop " + service.Name).c_str()), 0);
        EXPECT_NE(std::system(("systemctl --quiet is-failed " + service.Name).c_str()), 0)
            << "the service did not end cleanly";
    } else {
        qx_test::CDatagramSink manager((Work / "notify.sock").string());
        ASSERT_TRUE(manager.IsValid());
        environment.insert(environment.end(),
                           {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                            "NOTIFY_SOCKET=" + manager.Path,
                            "INVOCATION_ID=0123456789abcdef0123456789abcdef"});
        const std::string out = (Work / "service-output.txt").string();
        CRunningEngine engine(qx_test::StartEngineProcess(unit.Command, environment, out, out));
        ASSERT_TRUE(engine.Started());
        const auto output = [&] { return qx_test::ReadText(out); };
        ASSERT_NE(manager.NextHolding("READY=1"), "<none>") << output();
        ASSERT_NE(syslog.NextHolding("Event 1001"), "<none>");

        const std::time_t due = PlanBothPrograms();
        ExpectBothRan(due, geteuid(), output);
        ExpectTheViewerShowsBothRuns(due);

        const int status = engine.Stop();
        EXPECT_NE(manager.NextHolding("STOPPING=1"), "<none>");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << output();
    }
    EXPECT_NE(syslog.NextHolding("Event 1004"), "<none>") << "no stop in the system log";
    EXPECT_EQ(Key("SchedulerSetup", "FileStatus"), "CHANGES_SEEN");
}

} // namespace
