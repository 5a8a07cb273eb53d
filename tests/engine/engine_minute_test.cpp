// The real engine program against a real schedule file and the real minute: each test here
// waits for a whole minute of the wall clock (but the one that starts a second engine), so
// there are only these few, and CTest runs them side by side with the rest.

#include "compiled_zone.h"
#include "console_engine.h"
#include "datagram_sink.h"
#include "dispatch_fixtures.h"
#include "schedule_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

using namespace qx_test;

namespace {

// The first whole minute at least `margin` seconds away, so that the test's own writes never
// meet the engine's tick.
TimeValue NextMinuteAfter(int margin) {
    const auto now = static_cast<TimeValue>(std::time(nullptr)) + margin;
    return (now / 60 + 1) * 60;
}

class EngineMinuteTest : public ::testing::Test {
protected:
    EngineMinuteTest()
        : Schedule(Work.Path / "qx_sched.sdf"), RunLog(Work.Path / "qx_sched.log"),
          Fifo(Work.Path / "started.fifo"), Syslog((Work.Path / "log.sock").string()) {
        mkfifo(Fifo.c_str(), 0600);
        // Held open for reading and writing, so the program's write never blocks and the
        // test can wait on it with a time limit.
        FifoFd = open(Fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        WriteText(Work.Path / "stamp_start", "#!/bin/sh\ndate +%s.%N > '" + Fifo.string() + "'\n");
        fs::permissions(Work.Path / "stamp_start", fs::perms(0755));
    }
    ~EngineMinuteTest() override {
        StopEngine();
        close(FifoFd);
    }

    void WriteSchedule(const std::string& status, const std::string& events) const {
        const fs::path fresh = Work.Path / "qx_sched.new";
        WriteText(fresh, "[SchedulerSetup]\nLogFile=" + RunLog.string() + "\nFileStatus=" + status +
                             "\n\n" + events);
        chmod(fresh.c_str(), 0644);
        fs::rename(fresh, Schedule);
    }
    std::string StartEvent(const std::string& name, TimeValue at) const {
        return "[Event:" + name + "]\nStartTime=" + FormatScheduleTime(at) +
               "\nEndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=DAY\n"
               "PeriodValue=1\nEventType=SPAWN\nStartDirectory=" +
               Work.Path.string() + "\nCmdLine=" + (Work.Path / "stamp_start").string() +
               "\nCmdParams= \nWindowType=HIDDEN\nLogAction=ALWAYS\n\n";
    }

    // Starts qxschnts in console mode with the test's directory as its Windows directory.
    void StartEngine(const std::vector<std::string>& arguments = {}) {
        Engine = qx_test::StartConsoleEngine(
            std::string(QX_BIN_DIR) + "/qxschnts",
            {"QX_WINDIR=" + Work.Path.string(), "QX_SYSLOG_SOCKET=" + Syslog.Path},
            (Work.Path / "console.txt").string(), (Work.Path / "errors.txt").string(), arguments);
        ASSERT_GT(Engine, 0);
    }
    // Asks the engine to stop and waits for it; kills it if it does not end in time.
    void StopEngine() {
        if (Engine <= 0)
            return;
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, Engine, 0));
        kill(Engine, SIGTERM);
        pollfd wait{handle, POLLIN, 0};
        if (handle < 0 || poll(&wait, 1, 20000) <= 0)
            kill(Engine, SIGKILL);
        int status = 0;
        waitpid(Engine, &status, 0);
        if (handle >= 0)
            close(handle);
        Engine = -1;
    }
    // The start time the program wrote, or 0 when none came within `seconds`.
    double WaitForProgramStart(int seconds) const {
        pollfd wait{FifoFd, POLLIN, 0};
        if (poll(&wait, 1, seconds * 1000) <= 0)
            return 0;
        char buffer[64] = {};
        const ssize_t got = read(FifoFd, buffer, sizeof buffer - 1);
        return got > 0 ? std::strtod(buffer, nullptr) : 0;
    }
    std::string Status() const {
        const std::string text = ReadText(Schedule);
        const auto at = text.find("FileStatus=");
        return at == std::string::npos ? "" : text.substr(at + 11, text.find('\n', at) - at - 11);
    }

    CTempDirectory Work;
    fs::path Schedule;
    fs::path RunLog;
    fs::path Fifo;
    // The engine's system log, received on a socket of the test's own.
    CDatagramSink Syslog;
    int FifoFd = -1;
    pid_t Engine = -1;
};

} // namespace

TEST_F(EngineMinuteTest, RunsADueProgramOnItsWholeMinuteAndLogsIt) {
    const TimeValue minute = NextMinuteAfter(3);
    WriteSchedule("CHANGES_MADE", StartEvent("Minute probe", minute));
    StartEngine();
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";
    EXPECT_EQ(Status(), "CHANGES_SEEN");

    const double started = WaitForProgramStart(150);
    ASSERT_NE(started, 0) << "the program did not start";
    EXPECT_GE(started, static_cast<double>(minute)) << "started before its minute";
    EXPECT_LT(started, static_cast<double>(minute) + 5);
    StopEngine();

    const std::string log = ReadText(RunLog);
    EXPECT_NE(log.find("Minute probe"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(Status(), "CHANGES_SEEN");
    EXPECT_NE(Syslog.NextHolding("1004", 5000), "<none>");
}

TEST_F(EngineMinuteTest, PicksUpAnEventAddedWhileRunningAtTheNextMinute) {
    WriteSchedule("CHANGES_MADE", "");
    StartEngine();
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";

    // Edit the file as a person with a text editor would, and set CHANGES_MADE.
    const TimeValue minute = NextMinuteAfter(5);
    WriteSchedule("CHANGES_MADE", StartEvent("Added later", minute));
    const double started = WaitForProgramStart(150);
    ASSERT_NE(started, 0) << "the added event did not run";
    EXPECT_GE(started, static_cast<double>(minute));
    EXPECT_LT(started, static_cast<double>(minute) + 5);
    StopEngine();
    EXPECT_NE(ReadText(RunLog).find("Added later"), std::string::npos);
    EXPECT_EQ(Status(), "CHANGES_SEEN");
}

// What a newcomer sees in the console: an event that cannot be read, with the key and value,
// and a program that cannot be started, with the system's own words for why; the system log
// gets the same records. Names and command lines are schedule text: their escape sequences
// and other control characters reach neither the console nor the run log (each shows as
// '?'), while UTF-8 stays as it is.
TEST_F(EngineMinuteTest, TheConsoleSaysWhyAnEventDidNotRun) {
    const TimeValue minute = NextMinuteAfter(3);
    const std::string missing = (Work.Path / "does-not-exist\x1b]0;owned\x07").string();
    std::string event = StartEvent("Missing \x1b[31mprogram Zo\xc3\xab\xc2\x9b"
                                   "2J",
                                   minute);
    const std::string program = (Work.Path / "stamp_start").string();
    event.replace(event.find(program), program.size(), missing);
    WriteSchedule("CHANGES_MADE", event + "[Event:Wrong \x1b[2J\x7f date]\nStartTime=2026-12-14 "
                                          "09:00\nPeriodUnits=DAY\nCmdLine=true\n");
    StartEngine();
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";
    const std::string reason = "Event \"Wrong ?[2J? date\" of the schedule file is not a valid "
                               "event and was skipped. Cannot read StartTime=2026-12-14 09:00 (it "
                               "takes a time written day-month-year hour:minute, e.g. 05-06-2026 "
                               "14:30).";
    EXPECT_TRUE(std::any_of(Syslog.Received.begin(), Syslog.Received.end(),
                            [&](const std::string& m) { return m.ends_with(reason); }));
    EXPECT_NE(ReadText(Work.Path / "errors.txt").find(reason), std::string::npos)
        << ReadText(Work.Path / "errors.txt");

    const std::string shownMissing = (Work.Path / "does-not-exist?]0;owned?").string();
    EXPECT_TRUE(WaitForTextInFile(
        Work.Path / "console.txt",
        "<" + shownMissing + " > - Error = 2 (No such file or directory)\n", 150000))
        << ReadText(Work.Path / "console.txt");
    StopEngine();
    EXPECT_NE(ReadText(RunLog).find("\"Missing ?[31mprogram Zo\xc3\xab?2J\""), std::string::npos)
        << ReadText(RunLog);
    for (const fs::path& shown : {Work.Path / "console.txt", Work.Path / "errors.txt", RunLog}) {
        const std::string text = ReadText(shown);
        EXPECT_EQ(text.find_first_of("\x1b\x07\x7f"), std::string::npos) << shown << ": " << text;
        EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << shown << ": " << text;
    }
    for (const std::string& record : Syslog.Received)
        EXPECT_EQ(record.find_first_of("\x1b\x07\x7f"), std::string::npos) << record;
}

// The newcomer's first step: "-demo" on a machine with no schedule, and the run log has the
// demo's line at the next whole minute, at the latest a minute and a bit later.
TEST_F(EngineMinuteTest, TheDemoEventRunsAtTheNextMinuteAndIsLogged) {
    WriteText(RunLog, ""); // there to be watched; the engine appends to it
    StartEngine({"-demo"});
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";
    const TimeValue started = static_cast<TimeValue>(std::time(nullptr));
    const std::string line = "Event \"Demo (delete to stop)\" ran.\n";
    EXPECT_TRUE(WaitForTextInFile(RunLog, line, 75000)) << ReadText(Work.Path / "console.txt");
    EXPECT_LE(static_cast<TimeValue>(std::time(nullptr)), (started / 60 + 1) * 60 + 5);
    StopEngine();
    EXPECT_EQ(ReadText(Work.Path / "errors.txt").find("Event 1003"), std::string::npos)
        << ReadText(Work.Path / "errors.txt");
}

namespace {

// Hours and minutes of a run-log line ("13-Dec-2026 13:05:00 Event ..."), as minutes of the
// day; -1 when the line has no such field.
int LoggedMinuteOfDay(const std::string& line) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos || line.size() < blank + 6 || line[blank + 3] != ':')
        return -1;
    return std::stoi(line.substr(blank + 1, 2)) * 60 + std::stoi(line.substr(blank + 4, 2));
}

int UtcMinuteOfDay(double instant) {
    const auto seconds = static_cast<long long>(instant);
    return static_cast<int>(seconds % 86400 / 60);
}

} // namespace

// The system's zone (/etc/localtime, TZ unset, as the installed engine runs) changes under a
// running engine: the next pass keeps its run log in the new zone. The engine runs in a
// mount namespace of its own where /etc/localtime is a private file of the test, rewritten
// in place (a new modification time, as a package upgrade gives it).
TEST_F(EngineMinuteTest, FollowsAChangeOfTheSystemZoneAtTheNextPass) {
    if (geteuid() != 0 || !fs::exists("/usr/bin/unshare") || !fs::exists("/etc/localtime"))
        GTEST_SKIP() << "needs root, unshare and an /etc/localtime to mount over";
    const CCompiledZone zero("Test/Zero", "Zone Test/Zero 0:00 - ZZ\n");
    const CCompiledZone five("Test/Five", "Zone Test/Five 5:00 - FV\n");
    ASSERT_FALSE(zero.Path.empty() || five.Path.empty()) << "zic could not compile the zones";
    const fs::path zone = Work.Path / "localtime";
    fs::copy_file(zero.Path, zone);

    WriteSchedule("CHANGES_MADE",
                  "[Event:Zone probe]\nStartTime=01-01-2020 00:00\nEndTime= \n"
                  "WeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=MINUTE\nPeriodValue=1\n"
                  "EventType=SPAWN\nStartDirectory=" +
                      Work.Path.string() + "\nCmdLine=" + (Work.Path / "stamp_start").string() +
                      "\nCmdParams= \nWindowType=HIDDEN\nLogAction=ALWAYS\n\n");
    Engine = qx_test::StartEngineProcess(
        "/usr/bin/unshare",
        {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QX_WINDIR=" + Work.Path.string(),
         "QX_SYSLOG_SOCKET=" + Syslog.Path},
        (Work.Path / "console.txt").string(), (Work.Path / "errors.txt").string(),
        {"--mount", "--propagation", "private", "/bin/sh", "-c",
         "mount --bind \"$0\" /etc/localtime && exec \"$1\"", zone.string(),
         std::string(QX_BIN_DIR) + "/qxschnts"});
    ASSERT_GT(Engine, 0);
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << ReadText(Work.Path / "errors.txt");

    const double first = WaitForProgramStart(90);
    ASSERT_NE(first, 0) << "the event did not run";
    ASSERT_TRUE(WaitForTextInFile(RunLog, "ran.", 5000));
    // The zone moves five hours east: same inode, new contents, another modification time.
    const std::string fiveHoursEast = ReadText(five.Path);
    {
        std::ofstream out(zone, std::ios::binary | std::ios::trunc);
        out << fiveHoursEast;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(first) + 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, zone.c_str(), times, 0), 0);

    const double second = WaitForProgramStart(90);
    ASSERT_NE(second, 0) << "the event did not run again";
    StopEngine();
    std::vector<std::string> lines;
    std::istringstream log(ReadText(RunLog));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2U) << ReadText(RunLog);
    EXPECT_EQ(LoggedMinuteOfDay(lines[0]), UtcMinuteOfDay(first)) << lines[0];
    EXPECT_EQ(LoggedMinuteOfDay(lines[1]), (UtcMinuteOfDay(second) + 300) % 1440) << lines[1];
}

// One engine per schedule file: a second one started on the same file says which process
// runs it and ends with a non-zero status, while the first goes on; once the first has
// ended, the lock has gone with it and another starts.
TEST_F(EngineMinuteTest, ASecondEngineOnTheSameScheduleRefusesToStart) {
    WriteSchedule("CHANGES_MADE", "");
    StartEngine();
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";

    const fs::path errors = Work.Path / "second_errors.txt";
    const pid_t second =
        StartConsoleEngine(std::string(QX_BIN_DIR) + "/qxschnts",
                           {"QX_WINDIR=" + Work.Path.string(), "QX_SYSLOG_SOCKET=" + Syslog.Path},
                           (Work.Path / "second_console.txt").string(), errors.string());
    ASSERT_GT(second, 0);
    const int status = WaitForEngineExit(second, 20000);
    ASSERT_TRUE(WIFEXITED(status)) << "the second engine did not end by itself";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = "nother engine (process id " + std::to_string(Engine) +
                             ") already runs the schedule file " + Schedule.string();
    EXPECT_NE(ReadText(errors).find(said), std::string::npos) << ReadText(errors);
    EXPECT_EQ(kill(Engine, 0), 0) << "the first engine goes on";

    // Killed, not stopped: the system drops the lock with the process.
    kill(Engine, SIGKILL);
    StopEngine();
    StartEngine();
    EXPECT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "no engine started after the first one had ended";
}

// A program that holds the schedule file LOCKED and the lock of its rewrites, and is stopped
// there (a suspended editor), holds up no job: the engine, started meanwhile, reads the
// last complete version without the lock and starts the job on its minute, and writes
// nothing over the holder's status.
TEST_F(EngineMinuteTest, AStoppedHolderOfTheFileDelaysNoJob) {
    const TimeValue minute = NextMinuteAfter(5);
    WriteSchedule("CHANGES_MADE", StartEvent("Held", minute));
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = QX_SCHEDULE_FILE_PEER;
    std::string mode = "stop";
    std::string file = Schedule.string();
    char* argv[] = {program.data(), mode.data(), file.data(), nullptr};
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char said[7] = {};
    ASSERT_EQ(read(out[0], said, 6), 6);
    close(out[0]);
    ASSERT_STREQ(said, "locked");
    int stopped = 0;
    ASSERT_EQ(waitpid(holder, &stopped, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(stopped));
    ASSERT_EQ(Status(), "LOCKED");

    StartEngine();
    ASSERT_NE(Syslog.NextHolding("1001", 30000), "<none>")
        << "the engine did not start its schedule";
    const double started = WaitForProgramStart(150);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_NE(started, 0) << "the job did not run while the file was held";
    EXPECT_GE(started, static_cast<double>(minute));
    EXPECT_LT(started, static_cast<double>(minute) + 2) << "the job waited for the holder";
    StopEngine();
    EXPECT_NE(ReadText(RunLog).find("Held"), std::string::npos);
}
