// The real engine records how each run ended: programs that print and exit 3, are killed by a
// signal, cannot start, and run past the next minute, all at one whole minute of the wall
// clock; a Run Now request answered within seconds; the run log as it always was. Then the
// command line shows the same: -history, -output and -run. About two minutes of wall clock.

#include "console_engine.h"
#include "datagram_sink.h"
#include "engine_presence.h"
#include "run_history.h"
#include "run_requests.h"
#include "schedule_time.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

using namespace qx_test;

namespace {

std::string Event(const std::string& name, TimeValue at, const std::string& units,
                  const std::string& program, const std::string& parameters,
                  const std::string& directory) {
    return "[Event:" + name + "]\nStartTime=" + FormatScheduleTime(at) +
           "\nEndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=" + units +
           "\nPeriodValue=1\nEventType=SPAWN\nStartDirectory=" + directory +
           "\nCmdLine=" + program + "\nCmdParams=" + parameters +
           "\nWindowType=HIDDEN\nLogAction=ALWAYS\n\n";
}

// Runs qxschnts with `arguments` and the test's Windows directory; its status, standard
// output and standard error.
struct CCommandResult {
    int Status = -1;
    std::string Output;
    std::string Errors;
};

CCommandResult RunCommand(const CTempDirectory& work, const std::vector<std::string>& arguments) {
    const std::string out = work.File("command.out");
    const std::string err = work.File("command.err");
    const pid_t pid = StartConsoleEngine(std::string(QX_BIN_DIR) + "/qxschnts",
                                         {"QX_WINDIR=" + work.Path.string()}, out, err, arguments);
    const int status = WaitForEngineExit(pid, 30000);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

const CRunRecord* Find(const std::vector<CRunRecord>& runs, const std::string& event) {
    for (const CRunRecord& run : runs)
        if (run.Event == event)
            return &run;
    return nullptr;
}

} // namespace

TEST(EngineRunRecord, EveryRunIsRecordedWithHowItEndedAndTheRunLogStaysAsItWas) {
    CTempDirectory work;
    const fs::path schedule = work.Path / "qx_sched.sdf";
    const fs::path runLog = work.Path / "qx_sched.log";
    const std::string history = HistoryPathFor(runLog.string());
    CDatagramSink syslog(work.File("log.sock"));
    ASSERT_TRUE(syslog.IsValid());

    const auto now = static_cast<TimeValue>(std::time(nullptr));
    // At least three seconds away, so that the test's writes never meet the tick.
    const TimeValue minute = ((now + 3) / 60 + 1) * 60;
    const std::string dir = work.Path.string();
    const std::string events =
        Event("Prints", minute, "DAY", "/bin/sh", "-c 'echo found 2; echo warn >&2; exit 3'", dir) +
        Event("Killed", minute, "DAY", "/bin/sh", "-c 'kill -KILL $$'", dir) +
        Event("Missing", minute, "DAY", work.File("no-such-scanner"), "", dir) +
        // Still running when the next minute comes, which must not wait for it.
        Event("Long", minute, "DAY", "/bin/sleep", "63", dir) +
        Event("Every minute", minute, "MINUTE", "/bin/echo", "tick", dir);
    WriteText(schedule, "[SchedulerSetup]\nLogFile=" + runLog.string() +
                            "\nFileStatus=CHANGES_MADE\n\n" + events);
    chmod(schedule.c_str(), 0644);
    WriteText(runLog, "");
    chmod(runLog.c_str(), 0640);

    const pid_t engine = StartConsoleEngine(std::string(QX_BIN_DIR) + "/qxschnts",
                                            {"QX_WINDIR=" + dir, "QX_SYSLOG_SOCKET=" + syslog.Path},
                                            work.File("console.txt"), work.File("errors.txt"));
    ASSERT_GT(engine, 0);
    ASSERT_NE(syslog.NextHolding("1001", 30000), "<none>") << "the engine did not start";

    // Run Now, before the minute: the engine runs the event within seconds.
    ASSERT_TRUE(RunningEngine(schedule.string()).has_value());
    std::string error;
    ASSERT_TRUE(SendRunRequest(schedule.string(), "Every minute", error)) << error;
    EXPECT_TRUE(WaitForTextInFile(history, "Every minute", 5000));

    // The minute: the long run ends a minute and three seconds after it.
    EXPECT_TRUE(WaitForTextInFile(history, "\tLong\n", 150000)) << ReadText(history);
    kill(engine, SIGTERM);
    WaitForEngineExit(engine, 20000);

    const auto runs = ReadRunHistory(history, "", error);
    ASSERT_TRUE(runs.has_value()) << error;
    const struct {
        const char* event;
        RunEnd end;
        int code;
        const char* output;
    } expected[] = {
        {"Prints", RunEnd::Exited, 3, "found 2\nwarn\n"},
        {"Killed", RunEnd::Signalled, SIGKILL, ""},
        {"Missing", RunEnd::NotStarted, ENOENT, nullptr},
        {"Long", RunEnd::Exited, 0, ""},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.event);
        const CRunRecord* run = Find(*runs, want.event);
        ASSERT_NE(run, nullptr) << ReadText(history);
        EXPECT_EQ(run->End, want.end);
        EXPECT_EQ(run->Code, want.code);
        EXPECT_GE(run->StartMs / 1000, minute);
        EXPECT_LT(run->StartMs / 1000, minute + 5);
        const auto output = ReadRunOutput(runLog.string(), *run, error);
        EXPECT_EQ(output.has_value(), want.output != nullptr);
        if (want.output != nullptr) {
            EXPECT_EQ(output.value_or(""), want.output);
        }
        const std::string record = "Run of event \"" + std::string(want.event) + "\"";
        EXPECT_TRUE(std::any_of(syslog.Received.begin(), syslog.Received.end(),
                                [&](const std::string& m) {
                                    return m.find(record) != std::string::npos &&
                                           m.find(RunResultText(*run)) != std::string::npos;
                                }) ||
                    syslog.NextHolding(record, 2000).find(RunResultText(*run)) !=
                        std::string::npos);
    }
    const CRunRecord* longRun = Find(*runs, "Long");
    ASSERT_NE(longRun, nullptr);
    EXPECT_GE(longRun->DurationMs, 63000);
    // The minute after was not held up by the run still going: the every-minute event ran
    // at it, on time, and its record came before the long run's.
    std::vector<std::int64_t> everyMinute;
    for (const CRunRecord& run : *runs)
        if (run.Event == "Every minute")
            everyMinute.push_back(run.StartMs / 1000);
    ASSERT_GE(everyMinute.size(), 3u) << ReadText(history);
    EXPECT_LT(everyMinute[0], minute) << "the Run Now request";
    EXPECT_GE(everyMinute[2], minute + 60);
    EXPECT_LT(everyMinute[2], minute + 65);

    // The run log: one line per run as always, nothing of what the programs printed.
    const std::string log = ReadText(runLog);
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        ASSERT_GT(end - at, 21u);
        texts.push_back(log.substr(at + 21, end - at - 21));
        at = end + 1;
    }
    const std::vector<std::string> lines(texts.begin(), texts.begin() + 5);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Event \"Every minute\" ran.", "Event \"Prints\" ran.",
                                        "Event \"Killed\" ran.", "Event \"Missing\" FAILED to run.",
                                        "Event \"Long\" ran."}))
        << log;

    // The command line reads the same records.
    const CCommandResult shown = RunCommand(work, {"-history"});
    EXPECT_EQ(shown.Status, 0) << shown.Errors;
    EXPECT_NE(shown.Output.find("  Prints        exit 3"), std::string::npos) << shown.Output;
    EXPECT_NE(shown.Output.find("  Killed        signal 9 (Killed)"), std::string::npos);
    EXPECT_NE(shown.Output.find("  Missing       not started (No such file or directory)\n"),
              std::string::npos);
    const CCommandResult printed = RunCommand(work, {"-output", "prints"});
    EXPECT_EQ(printed.Status, 0);
    EXPECT_EQ(printed.Output, "found 2\nwarn\n");
    EXPECT_EQ(RunCommand(work, {"-history", "nothing such"}).Status, 1);
}

// -run: the event's program now, in the foreground, with its output and its status; the
// history is not touched.
TEST(EngineRunRecord, RunStartsTheEventInTheForegroundAndExitsWithItsStatus) {
    CTempDirectory work;
    const std::string dir = work.Path.string();
    WriteText(work.Path / "qx_sched.sdf",
              "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n\n" +
                  Event("Prints", 1000000000, "DAY", "/bin/sh",
                        "-c 'pwd; echo to err >&2; test -t 0 || echo no terminal; exit 3'", dir) +
                  Event("Killed", 1000000000, "DAY", "/bin/sh", "-c 'kill -TERM $$'", dir) +
                  Event("Missing", 1000000000, "DAY", work.File("absent"), "", dir));
    chmod((work.Path / "qx_sched.sdf").c_str(), 0644);
    const struct {
        const char* event;
        int status;
        const char* output;
        const char* said;
    } cases[] = {
        {"prints", 3, "to err\nno terminal\n", "\"prints\": exit 3 after"},
        {"Killed", 128 + SIGTERM, "", "\"Killed\": signal 15 (Terminated)"},
        {"Missing", 127, "", "No such file or directory"},
        {"Unknown", 1, "", "has no event \"Unknown\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const CCommandResult result = RunCommand(work, {"-run", c.event});
        EXPECT_EQ(result.Status, c.status);
        std::string output = result.Output;
        if (std::string(c.event) == "prints") {
            // The start directory comes first.
            EXPECT_TRUE(output.starts_with(dir + "\n")) << output;
            output.erase(0, dir.size() + 1);
        }
        EXPECT_EQ(output, c.output);
        EXPECT_NE(result.Errors.find(c.said), std::string::npos) << result.Errors;
    }
    EXPECT_FALSE(fs::exists(HistoryPathFor(work.File("qx_sched.log"))));
}
