// The schedule commands of the real qxschnts as a user or a configuration tool runs them:
// -check, -replace and -edit, their messages, exit statuses and what they leave on disk,
// and a replaced schedule taken up by a running engine. Every location is a temporary
// directory.

#include "console_engine.h"
#include "datagram_sink.h"
#include "schedule_file.h"
#include "schedule_time.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace qx_test;

namespace {

// The engine binary under test, found in the build's binary directory; every Run and the
// running-engine test start this same program.
const std::string kEngine = std::string(QX_BIN_DIR) + "/qxschnts";

// What one run of the engine leaves: its exit status, or -1 when it did not end by a normal exit
// within the wait, and the whole text of its standard output and standard error.
struct CRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// A schedule with one valid event, which -check reports with no errors and no warnings.
const char* const kGood = "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n\n"
                          "[Event:Nightly backup]\nStartTime=14-12-2030 23:00\nPeriodUnits=DAY\n"
                          "CmdLine=/usr/local/bin/backup.sh\nLogAction=ALWAYS\n";
const char* const kWithError = "[SchedulerSetup]\n\n[Event:Nightly backup]\n"
                               "StartTime=14-12-2030 23:00\nPeriodUnits=FORTNIGHT\n"
                               "CmdLine=/usr/local/bin/backup.sh\n";
const char* const kWithWarning = "[SchedulerSetup]\n\n[Event:Nightly backup]\n"
                                 "StartTime=14-12-2030 23:00\nPeriodUnits=DAY\n"
                                 "CmdLine=/usr/local/bin/backup.sh\nLogActon=ALWAYS\n";

class ScheduleCommandsTest : public ::testing::Test {
protected:
    // The schedule path lies in the win subdirectory, which Run passes to the engine as QX_WINDIR;
    // the directory is made here but the file is not, so tests can check whether a command created
    // it.
    ScheduleCommandsTest() : Schedule(Work.Path / "win/qx_sched.sdf") {
        fs::create_directories(Work.Path / "win");
    }

    // Runs qxschnts with `arguments` to its end, with `input` on its standard input and the
    // test's directory as its Windows directory and temporary directory.
    CRun Run(const std::vector<std::string>& arguments, const std::string& input = {},
             const std::vector<std::string>& settings = {}) {
        // The input goes through a file rather than a pipe, so the engine reads all of it and then
        // meets end of file without the test having to feed it.
        WriteText(Work.Path / "stdin", input);
        // The environment is built from scratch rather than inherited: the system-log socket names
        // a path nothing listens on, VISUAL is set empty and PATH is fixed, and the settings
        // appended after it can add EDITOR.
        std::vector<std::string> environment{"QX_WINDIR=" + (Work.Path / "win").string(),
                                             "TMPDIR=" + Work.Path.string(),
                                             "QX_SYSLOG_SOCKET=" + (Work.Path / "no.sock").string(),
                                             "VISUAL=", "PATH=/usr/bin:/bin"};
        environment.insert(environment.end(), settings.begin(), settings.end());
        // envp and argv point into the strings of environment and words, which stay alive until
        // posix_spawn has returned.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{kEngine};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string in = (Work.Path / "stdin").string();
        const std::string out = (Work.Path / "stdout").string();
        const std::string err = (Work.Path / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's descriptors 0, 1 and 2 are opened on the three files; standard output and
        // standard error are truncated so each run is read on its own.
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        CRun run;
        if (posix_spawn(&pid, kEngine.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            const int status = WaitForEngineExit(pid, 30000);
            // A negative result from the wait, a signal or a timeout all give -1; only a normal
            // exit yields its exit status.
            run.Status = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.Out = ReadText(out);
        run.Err = ReadText(err);
        return run;
    }

    // An editor for -edit: a shell script run with the copy's path as "$1".
    std::string Editor(const std::string& name, const std::string& script) const {
        // The script is made executable and named in EDITOR for the settings of Run; -edit runs it
        // with the copy's path as "$1", and "$0" is the script's own path.
        const fs::path path = Work.Path / name;
        WriteText(path, "#!/bin/sh\n" + script);
        fs::permissions(path, fs::perms(0755));
        return "EDITOR=" + path.string();
    }

    // True when the schedule file carries the CHANGES_MADE status that -replace and -edit write
    // into what they put in place.
    bool MarkedChanged() const {
        return ReadText(Schedule).find("FileStatus=CHANGES_MADE\n") != std::string::npos;
    }

    CTempDirectory Work;
    fs::path Schedule;
};

} // namespace

TEST_F(ScheduleCommandsTest, CheckSaysEveryProblemWithItsLineAndItsExitStatusTellsTheWorst) {
    // Each case holds the file's text, the exit status expected (0 with no problems, 1 with any
    // error, 3 with warnings only), and the exact lines of standard output.
    const struct {
        const char* What;
        std::string Text;
        int Status;
        std::vector<std::string> Lines; // what standard output says, line by line
    } kCases[] = {
        {"a good file", kGood, 0, {"f.sdf: 0 errors, 0 warnings; 1 event would run."}},
        {"an error",
         kWithError,
         1,
         {"f.sdf:5: error: the event \"Nightly backup\": cannot read PeriodUnits=FORTNIGHT (it "
          "takes MINUTE, HOUR, DAY, WEEK, MONTH, END_OF_MONTH, PATTERN or ONCE); the engine "
          "skips this event",
          "f.sdf: 1 error, 0 warnings; 0 events would run."}},
        {"a warning only",
         kWithWarning,
         3,
         {"f.sdf:7: warning: unknown key \"LogActon\" in the event \"Nightly backup\" is ignored "
          "(did you mean LogAction?)",
          "f.sdf: 0 errors, 1 warning; 1 event would run."}},
        {"not a schedule file",
         "hello\n",
         1,
         {"f.sdf: error: the file has no sections: the engine takes it for an empty file or no "
          "schedule file and runs nothing",
          "f.sdf: 1 error, 0 warnings; 0 events would run."}},
    };
    // The same f.sdf path is rewritten for each case, so every message names the file the same
    // way.
    for (const auto& c : kCases) {
        WriteText(Work.Path / "f.sdf", c.Text);
        const CRun run = Run({"-check", (Work.Path / "f.sdf").string()});
        EXPECT_EQ(run.Status, c.Status) << c.What;
        std::string expected;
        for (const std::string& line : c.Lines)
            expected += line + "\n";
        // Named as the user named it.
        std::string out = run.Out;
        // Strips the temporary directory's prefix from every message: "/tmp/x/f.sdf:5: error"
        // becomes "f.sdf:5: error", matching the expected lines.
        for (std::size_t at; (at = out.find(Work.Path.string() + "/")) != std::string::npos;)
            out.erase(at, Work.Path.string().size() + 1);
        EXPECT_EQ(out, expected) << c.What;
        // Problems in the file are reported on standard output only; standard error stays empty.
        EXPECT_EQ(run.Err, "") << c.What;
    }
    // Standard input, and a file that cannot be read.
    EXPECT_EQ(Run({"-check", "-"}, kWithError).Status, 1);
    // The command word is matched regardless of case (-CHECK), and a file that cannot be read
    // counts as an error: status 1 and the reason on standard error.
    const CRun missing = Run({"-CHECK", (Work.Path / "nothing.sdf").string()});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("nothing.sdf cannot be read: No such file or directory"),
              std::string::npos)
        << missing.Err;
    // A check looks and never writes: no schedule file was made.
    EXPECT_FALSE(fs::exists(Schedule));
}

TEST_F(ScheduleCommandsTest, ReplaceRefusesAFileWithErrorsAndPutsAGoodOneInPlaceMarkedChanged) {
    // The old schedule has its own event Old and mode 0640, so after a replace both the loss of
    // Old and the kept mode can be checked.
    WriteText(Schedule, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n\n[Event:Old]\n"
                        "StartTime=14-12-2030 10:00\nPeriodUnits=ONCE\nCmdLine=/bin/true\n");
    chmod(Schedule.c_str(), 0640);
    const std::string before = ReadText(Schedule);

    WriteText(Work.Path / "bad.sdf", kWithError);
    // A file with errors is refused with status 1 and the error's line; the schedule file stays
    // byte for byte as it was.
    const CRun refused = Run({"-replace", (Work.Path / "bad.sdf").string()});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("bad.sdf:5: error: "), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("has errors: the schedule file " + Schedule.string() +
                               " was left as it was."),
              std::string::npos)
        << refused.Err;
    EXPECT_EQ(ReadText(Schedule), before);

    // Warnings are said, and do not stop the replace; the file keeps its mode.
    const CRun replaced = Run({"-replace", "-"}, kWithWarning);
    // Warnings alone give status 0 for -replace, where -check gives 3; "-" names standard input,
    // and the messages call it "-".
    EXPECT_EQ(replaced.Status, 0) << replaced.Err;
    EXPECT_NE(replaced.Err.find("-:7: warning: unknown key \"LogActon\""), std::string::npos)
        << replaced.Err;
    EXPECT_EQ(replaced.Out, "The schedule file " + Schedule.string() +
                                " now holds the standard input (1 event, marked CHANGES_MADE); "
                                "a running engine loads it at the next whole minute.\n");
    const std::string after = ReadText(Schedule);
    EXPECT_NE(after.find("FileStatus=CHANGES_MADE\n"), std::string::npos) << after;
    EXPECT_NE(after.find("[Event:Nightly backup]\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("[Event:Old]"), std::string::npos) << after;
    struct stat st {};
    ASSERT_EQ(stat(Schedule.c_str(), &st), 0);
    // Masking with 07777 rather than 0777 would also catch a change to the setuid, setgid or
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No copy is left behind.
    for (const auto& entry : fs::directory_iterator(Work.Path))
        EXPECT_EQ(entry.path().filename().string().rfind("qx_sched.", 0), std::string::npos)
            << entry.path();
}

TEST_F(ScheduleCommandsTest, ReplaceWaitsForTheHolderOfTheFileAndGivesUpWithoutChangingIt) {
    WriteText(Schedule, kGood);
    // The holder keeps the schedule file open, which -replace reports as LOCKED by another
    // program; it gives up with status 1 rather than wait without end.
    CScheduleFile holder;
    ASSERT_TRUE(holder.Open(Schedule.string()));
    WriteText(Work.Path / "new.sdf", kWithWarning);
    const CRun held = Run({"-replace", (Work.Path / "new.sdf").string()});
    EXPECT_EQ(held.Status, 1);
    EXPECT_NE(held.Err.find("the schedule file was left as it was: " + Schedule.string() +
                            " stayed LOCKED by another program"),
              std::string::npos)
        << held.Err;
    // LogActon occurs only in new.sdf, so its presence in the schedule tells whether a replace
    // went through.
    EXPECT_EQ(ReadText(Schedule).find("LogActon"), std::string::npos);
    holder.Close();
    // Once the holder closes the file, the same replace succeeds.
    EXPECT_EQ(Run({"-replace", (Work.Path / "new.sdf").string()}).Status, 0);
    EXPECT_NE(ReadText(Schedule).find("LogActon"), std::string::npos);
}

TEST_F(ScheduleCommandsTest, EditChecksTheCopyAndPutsItInPlaceOnlyWithoutErrors) {
    WriteText(Schedule, kGood);
    const std::string event = "[Event:Hello]\nStartTime=14-12-2030 09:00\nPeriodUnits=ONCE\n"
                              "CmdLine=/usr/bin/logger\n";

    // Nothing changed: the file is left alone.
    const ino_t inode = InodeOf(Schedule);
    // An editor that exits without touching the copy: the command says there is no change, exits
    // 0, and the same inode shows the file was not rewritten.
    const CRun unchanged = Run({"-edit"}, {}, {Editor("same", "true\n")});
    EXPECT_EQ(unchanged.Status, 0) << unchanged.Err;
    EXPECT_EQ(unchanged.Out,
              "No change: the schedule file " + Schedule.string() + " was left as it was.\n");
    EXPECT_EQ(InodeOf(Schedule), inode);

    // An error, and the user declines to edit again: nothing changes, the copy is kept.
    const CRun declined =
        Run({"-edit"}, "n\n", {Editor("broken", "echo '[Event:Bad]' >> \"$1\"\n")});
    EXPECT_EQ(declined.Status, 1);
    EXPECT_NE(declined.Err.find(":9: error: the event \"Bad\": StartTime is missing"),
              std::string::npos)
        << declined.Err;
    EXPECT_NE(declined.Err.find("Edit it again? (y/n) "), std::string::npos) << declined.Err;
    // The kept copy's path is taken from the message after "your copy is ", which is 13 characters
    // long, up to the end of that line.
    const std::size_t kept = declined.Err.find("your copy is ");
    ASSERT_NE(kept, std::string::npos) << declined.Err;
    const std::string copy =
        declined.Err.substr(kept + 13, declined.Err.find('\n', kept) - kept - 13);
    EXPECT_NE(ReadText(copy).find("[Event:Bad]"), std::string::npos);
    EXPECT_EQ(ReadText(Schedule), kGood);

    // An error mended on the second edit: put in place, marked changed.
    const CRun mended = Run(
        {"-edit"}, "y\n",
        {Editor("twice",
                "if [ -e \"$0.once\" ]; then sed -i 's/^\\[Event:Bad\\]$//' \"$1\"; "
                "printf '" +
                    event +
                    "' >> \"$1\"; else touch \"$0.once\"; echo '[Event:Bad]' >> \"$1\"; fi\n")});
    // The twice editor leaves a marker file beside itself: its first run adds the bad section, its
    // second removes that line with sed and appends Hello, so the "y" answer leads to a good copy
    // with two events.
    EXPECT_EQ(mended.Status, 0) << mended.Err;
    EXPECT_NE(mended.Out.find("The schedule file " + Schedule.string() +
                              " was changed (2 events, marked CHANGES_MADE)"),
              std::string::npos)
        << mended.Out;
    EXPECT_NE(ReadText(Schedule).find(event), std::string::npos) << ReadText(Schedule);
    EXPECT_TRUE(MarkedChanged());
}

TEST_F(ScheduleCommandsTest, EditDoesNotOverwriteEventsAnotherProgramChangedMeanwhile) {
    WriteText(Schedule, kGood);
    // While the user edits, another writer adds an event to the schedule file itself.
    const std::string other = "[Event:Other]\nStartTime=14-12-2030 09:00\nPeriodUnits=ONCE\n"
                              "CmdLine=/bin/true\n";
    // The racing editor appends Other straight to the schedule file while the copy is edited, so
    // -edit refuses with status 1 and Other stays on disk.
    const CRun run = Run({"-edit"}, {},
                         {Editor("racing", "printf '" + other + "' >> '" + Schedule.string() +
                                               "'\necho '; mine' >> \"$1\"\n")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("another program changed the events of " + Schedule.string() +
                           " while you edited it"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(ReadText(Schedule).find(other), std::string::npos);
    // The engine's own status writes are no such change.
    const CRun status =
        Run({"-edit"}, {},
            {Editor("status", "sed -i 's/CHANGES_SEEN/CHANGES_MADE/' '" + Schedule.string() +
                                  "'\necho '; mine' >> \"$1\"\n")});
    // A change to FileStatus alone, as the engine writes it, is not taken for another program's
    // change, so this edit goes in with status 0.
    EXPECT_EQ(status.Status, 0) << status.Err;
    EXPECT_NE(ReadText(Schedule).find("; mine"), std::string::npos);
}

TEST_F(ScheduleCommandsTest, SwitchesBesideACommandAreRefused) {
    WriteText(Work.Path / "f.sdf", kGood);
    // Each argument list has a command with an extra switch or without its file; every one exits 2
    // with the usage text, and none creates the schedule file.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-check", (Work.Path / "f.sdf").string(), "-install"},
          std::vector<std::string>{"-replace"}, std::vector<std::string>{"-edit", "-demo"}}) {
        const CRun run = Run(arguments);
        EXPECT_EQ(run.Status, 2) << arguments[0];
        EXPECT_NE(run.Err.find("Usage: qxschnts"), std::string::npos) << run.Err;
    }
    EXPECT_FALSE(fs::exists(Schedule));
}

// A configuration tool's way: check, replace, and the running engine runs the new event at
// the next whole minute. Waits for a whole minute of the wall clock.
TEST_F(ScheduleCommandsTest, AReplacedScheduleRunsAtTheNextMinuteOfARunningEngine) {
    CDatagramSink syslog((Work.Path / "log.sock").string());
    const pid_t engine = StartConsoleEngine(
        kEngine, {"QX_WINDIR=" + (Work.Path / "win").string(), "QX_SYSLOG_SOCKET=" + syslog.Path},
        (Work.Path / "engine.out").string(), (Work.Path / "engine.err").string());
    ASSERT_GT(engine, 0);
    // Waits up to 30 s for the engine's system-log record holding "1001" before the schedule is
    // replaced.
    ASSERT_NE(syslog.NextHolding("1001", 30000), "<none>");

    // Rounds the current time down to its whole minute, e.g. 1000000030 s becomes 1000000020 s;
    // with PeriodUnits=MINUTE from that start, the event falls due at each whole minute after the
    // engine loads it.
    const TimeValue minute = static_cast<TimeValue>(std::time(nullptr)) / 60 * 60;
    const std::string event =
        "[SchedulerSetup]\n\n[Event:Installed]\nStartTime=" + FormatScheduleTime(minute) +
        "\nPeriodUnits=MINUTE\nWeekendDisable=FALSE\nCmdLine=/bin/true\n"
        "LogAction=ALWAYS\n";
    WriteText(Work.Path / "new.sdf", event);
    EXPECT_EQ(Run({"-check", (Work.Path / "new.sdf").string()}).Status, 0);
    EXPECT_EQ(Run({"-replace", (Work.Path / "new.sdf").string()}).Status, 0);
    // Up to 75 s: the replace may land just after a whole minute, so the wait covers a full minute
    // plus the time the engine needs to run the event and log it.
    EXPECT_TRUE(
        WaitForTextInFile(Work.Path / "win/qx_sched.log", "Event \"Installed\" ran.", 75000));
    kill(engine, SIGTERM);
    // SIGTERM asks the engine to end; a result of -1 means it did not exit within 20 s.
    EXPECT_NE(WaitForEngineExit(engine, 20000), -1);
}
