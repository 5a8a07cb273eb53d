// The record of each run as the engine's start path makes it: real programs started by the
// event actions, their end seen by the recorder, the history and the output beside the run
// log, the system-log record on a socket of the test's own.

#include "run_recorder.h"

#include "datagram_sink.h"
#include "event_actions.h"
#include "event_log_source.h"
#include "run_history.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

using namespace qx_test;

namespace {

CScheduleEvent ShellEvent(const std::string& name, const std::string& script) {
    CScheduleEvent event;
    event.Name = name;
    event.EventType = EventType::Spawn;
    event.CmdLine = "/bin/sh";
    event.CmdParams = "-c '" + script + "'";
    event.WindowType = WindowType::Hidden;
    event.LogAction = LogAction::Never;
    return event;
}

class RunRecorderTest : public ::testing::Test {
protected:
    RunRecorderTest()
        : RunLog(Work.File("qx_sched.log")), Syslog(Work.File("log.sock")),
          SyslogSetting((setenv("QX_SYSLOG_SOCKET", Syslog.Path.c_str(), 1), Syslog.Path)),
          SystemLog("Quorvex", 2, nullptr), Recorder(History, &SystemLog),
          Actions(nullptr, {}, nullptr) {
        WriteText(RunLog, "");
        chmod(RunLog.c_str(), 0640);
        Actions.RecordRuns(&Recorder, [this] { return RunLog; });
    }
    ~RunRecorderTest() override { unsetenv("QX_SYSLOG_SOCKET"); }

    std::vector<CRunRecord> History1(const std::string& event = {}) const {
        std::string error;
        auto records = ReadRunHistory(HistoryPathFor(RunLog), event, error);
        EXPECT_TRUE(records.has_value()) << error;
        return records.value_or(std::vector<CRunRecord>{});
    }

    CTempDirectory Work;
    std::string RunLog;
    CDatagramSink Syslog;
    std::string SyslogSetting;
    CEventLogSource SystemLog;
    CRunHistory History;
    CRunRecorder Recorder;
    CEventActions Actions;
};

} // namespace

// How each run ended, in the history, the output and the system log: an exit status with
// what it printed on both streams, a signal, and a program that is not there.
TEST_F(RunRecorderTest, RecordsHowEachRunEndedWithItsOutput) {
    ASSERT_TRUE(Syslog.IsValid());
    EXPECT_TRUE(Actions.RunEvent(ShellEvent("Prints", "echo found 2; echo bad >&2; exit 3")));
    EXPECT_TRUE(Actions.RunEvent(ShellEvent("Killed", "kill -KILL $$")));
    CScheduleEvent missing = ShellEvent("Missing", "");
    missing.CmdLine = Work.File("no-such-program");
    EXPECT_FALSE(Actions.RunEvent(missing));
    ASSERT_TRUE(Recorder.WaitUntilRecorded(20000));

    const std::vector<CRunRecord> runs = History1();
    ASSERT_EQ(runs.size(), 3u);
    // The system-log records, in the order the runs ended.
    while (Syslog.Next(1000) != "<none>") {
    }
    const struct {
        const char* event;
        RunEnd end;
        int code;
        const char* result;
        const char* output;
    } expected[] = {
        {"Prints", RunEnd::Exited, 3, "exit 3", "found 2\nbad\n"},
        {"Killed", RunEnd::Signalled, SIGKILL, "signal 9 (Killed)", ""},
        {"Missing", RunEnd::NotStarted, ENOENT, "not started (No such file or directory)", nullptr},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.event);
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&](const CRunRecord& r) { return r.Event == want.event; });
        ASSERT_NE(run, runs.end());
        EXPECT_EQ(run->End, want.end);
        EXPECT_EQ(run->Code, want.code);
        EXPECT_EQ(RunResultText(*run), want.result);
        EXPECT_GT(run->StartMs, 0);
        std::string error;
        const auto output = ReadRunOutput(RunLog, *run, error);
        if (want.output == nullptr)
            EXPECT_FALSE(output.has_value());
        else
            EXPECT_EQ(output.value_or("<none>"), want.output) << error;
        const std::string record = "Run of event \"" + std::string(want.event) + "\" started " +
                                   StartText(run->StartMs) + ": " + want.result;
        EXPECT_EQ(std::count_if(
                      Syslog.Received.begin(), Syslog.Received.end(),
                      [&](const std::string& m) { return m.find(record) != std::string::npos; }),
                  1);
    }
    // The history has the run log's owner and mode; the outputs are their owner's alone.
    struct stat history {};
    ASSERT_EQ(stat(HistoryPathFor(RunLog).c_str(), &history), 0);
    EXPECT_EQ(history.st_mode & 0777, 0640u);
    struct stat outputs {};
    ASSERT_EQ(stat(OutputDirectoryFor(RunLog).c_str(), &outputs), 0);
    EXPECT_EQ(outputs.st_mode & 0777, 0700u);
    // Nothing of the programs went into the run log.
    EXPECT_EQ(ReadText(RunLog), "");
}

// A program that prints far more than is kept: its output ends as its last 64 KiB, and the
// history keeps the last runs of each event only.
TEST_F(RunRecorderTest, OutputAndHistoryStayWithinTheirBounds) {
    EXPECT_TRUE(Actions.RunEvent(
        ShellEvent("Loud", "i=0; while [ $i -lt 4000 ]; do echo line $i of a loud program "
                           "padded out to about sixty bytes; i=$((i+1)); done")));
    ASSERT_TRUE(Recorder.WaitUntilRecorded(60000));
    std::string error;
    const auto loud = History1("loud");
    ASSERT_EQ(loud.size(), 1u);
    const auto output = ReadRunOutput(RunLog, loud[0], error);
    ASSERT_TRUE(output.has_value()) << error;
    EXPECT_EQ(output->size(), 64u * 1024);
    EXPECT_TRUE(output->ends_with("line 3999 of a loud program padded out to about sixty bytes\n"));
}

TEST(RunHistory, RecordsSurviveTheirLineFormAndATornLineIsSkipped) {
    const CRunRecord record{
        1765634700123, 2500, RunEnd::Signalled, 15, "1765634700-4", "Scan\tC: [nightly] = ; x"};
    const std::string line = FormatRunRecord(record);
    const auto back = ParseRunRecord(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->StartMs, record.StartMs);
    EXPECT_EQ(back->DurationMs, record.DurationMs);
    EXPECT_EQ(back->End, record.End);
    EXPECT_EQ(back->Code, record.Code);
    EXPECT_EQ(back->Output, record.Output);
    EXPECT_EQ(back->Event, record.Event);

    for (const std::string& bad :
         {line.substr(0, line.size() - 1), std::string("x\t1\tEXIT\t0\t\ta\n"),
          std::string("1\t1\tEXIT\t0\t../etc/passwd\ta\n"), std::string("1\t1\tLATER\t0\t\ta\n"),
          std::string("\n")})
        EXPECT_FALSE(ParseRunRecord(bad).has_value()) << bad;

    CTempDirectory work;
    const std::string path = work.File("qx_sched.history");
    // A crash tore the last line: it is skipped, and the records before it are read.
    WriteText(path, line + line.substr(0, 9));
    std::string error;
    const auto records = ReadRunHistory(path, "", error);
    ASSERT_TRUE(records.has_value()) << error;
    EXPECT_EQ(records->size(), 1u);
}

TEST(RunHistory, KeepsTheNewestRunsOfEachEventAndTheirNewestOutputs) {
    CHistoryLimits limits;
    limits.RunsPerEvent = 3;
    limits.OutputsPerEvent = 2;
    limits.OutputFiles = 3;
    limits.Records = 5;
    std::vector<CRunRecord> records;
    const char* events[] = {"a", "b", "A", "a", "c", "a", "b", "B"};
    for (int i = 0; i < 8; ++i)
        records.push_back(CRunRecord{i, 0, RunEnd::Exited, 0, std::to_string(i), events[i]});
    const std::vector<CRunRecord> kept = KeptRuns(records, limits);
    // Newest first: 7 b, 6 b, 5 a, 4 c, 3 a (2 A would be a's third, but five are the most).
    std::string shown;
    for (const CRunRecord& record : kept)
        shown += std::to_string(record.StartMs) + ":" + record.Output + " ";
    EXPECT_EQ(shown, "3: 4: 5:5 6:6 7:7 ");
}

TEST(RunHistory, FilesLieBesideTheRunLog) {
    EXPECT_EQ(HistoryPathFor("/var/log/qx_sched.log"), "/var/log/qx_sched.history");
    EXPECT_EQ(OutputDirectoryFor("/var/log/qx_sched.log"), "/var/log/qx_sched.output");
    EXPECT_EQ(HistoryPathFor("/srv/runs.txt"), "/srv/runs.txt.history");
    EXPECT_EQ(HistoryPathFor("/srv/.log"), "/srv/.log.history");
}

// The system-log record of a run: the text every log shows, and the journal's own fields.
TEST(RunRecord, TheSystemLogRecordNamesTheEventAndHowTheRunEnded) {
    const struct {
        CRunRecord record;
        const char* ending;
        std::vector<std::string> fields;
    } cases[] = {
        {{0, 1250, RunEnd::Exited, 3, {}, "Weekly scan"},
         ": exit 3 after 1.25 s.",
         {"QX_EVENT=Weekly scan", "QX_STATUS=exit 3", "QX_DURATION_MS=1250", "QX_EXIT_STATUS=3"}},
        {{0, 185000, RunEnd::Signalled, 9, {}, "Backup"},
         ": signal 9 (Killed) after 3 min 05 s.",
         {"QX_EVENT=Backup", "QX_STATUS=signal 9 (Killed)", "QX_DURATION_MS=185000",
          "QX_SIGNAL=9"}},
        {{0, 0, RunEnd::NotStarted, 2, {}, "Report"},
         ": not started (No such file or directory).",
         {"QX_EVENT=Report", "QX_STATUS=not started (No such file or directory)",
          "QX_DURATION_MS=0", "QX_ERRNO=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.Event);
        const std::string message = RunLogMessage(c.record);
        EXPECT_TRUE(message.starts_with("Run of event \"" + c.record.Event + "\" started "))
            << message;
        EXPECT_TRUE(message.ends_with(c.ending)) << message;
        const std::vector<std::string> fields = RunJournalFields(c.record);
        for (const std::string& field : c.fields)
            EXPECT_NE(std::find(fields.begin(), fields.end(), field), fields.end()) << field;
    }
}
