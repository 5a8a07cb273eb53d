/*
 * Checks CScheduleFile, which opens a schedule file, takes it by writing FileStatus=LOCKED, reads
 * and writes event sections, and on release writes a status that says whether it changed anything.
 * An object's reads use the version it found when it took the file, and its changes reach disk in
 * one rewrite at the next status write. CPeer runs the peer program as a second real process that
 * holds the file, writes keys alongside the test, or is killed mid-write. CWaitCounter counts the
 * one-second waits of the lock handshake instead of sleeping through them.
 */
#include "auto_reset_event.h"
#include "c_library_local_time.h"
#include "local_time.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_file.h"
#include "schedule_time.h"
#include "test_files.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

// The test's own environment, which posix_spawn hands to each peer.
extern char** environ;

namespace {

using namespace qx_test;

// Counts the waits of the handshake instead of sleeping through them.
struct CWaitCounter {
    // The number of waits the handshake asked for while this counter lived.
    int Waits = 0;
    // While the override lives, each wait of the handshake calls this instead of sleeping. Every
    // wait is expected to last one second.
    CWaitOverride Override{[this](unsigned ms) {
        EXPECT_EQ(ms, 1000u);
        ++Waits;
    }};
};

// A second real process: the peer program, with its standard output on a pipe.
class CPeer {
public:
    // The peer's path goes first, as argv[0]. Both pipe ends close on exec. The child keeps only
    // the write end, duplicated onto its standard output, because dup2 clears close-on-exec on the
    // copy. The parent then closes its own write end, so ReadLine sees the end of the stream once
    // the child exits. If the pipe or the spawn fails, Pid stays -1 and Started reports false.
    explicit CPeer(std::vector<std::string> args) {
        args.insert(args.begin(), QX_SCHEDULE_FILE_PEER);
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        Out = pipeFds[0];
    }
    // Kills and reaps a peer that is still running, such as a holder told to keep the file for ten
    // minutes, so no peer outlives the test or stays a zombie.
    ~CPeer() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            Wait();
        }
        if (Out >= 0)
            close(Out);
    }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    bool Started() const { return Pid > 0; }
    // Reads one byte at a time up to a newline, so nothing past the line is consumed. End of
    // stream or a failed read ends the line early, which gives "" if the peer died before
    // printing.
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(Out, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }
    // Only sends the signal; Wait must still reap the peer and collect its status.
    void Kill() { kill(Pid, SIGKILL); }
    // The exit status as waitpid gives it.
    int Wait() {
        // Retries only when a signal interrupts waitpid; the status stays -1 if waitpid fails for
        // another reason. Pid is cleared so the destructor does not signal that pid again.
        int status = -1;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        Pid = -1;
        return status;
    }

private:
    // -1 until a spawn succeeds, and again once the peer is reaped.
    pid_t Pid = -1;
    // Read end of the pipe on the peer's standard output, or -1.
    int Out = -1;
};

// User plus system CPU time of this process, in seconds, taken from getrusage to tell sleeping
// from spinning.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Seconds are 0. The result is dereferenced, so the fields must name a time MakeLocalTime can
// hold.
TimeValue Local(int year, int month, int day, int hour, int minute) {
    return *MakeLocalTime(CLocalFields{year, month, day, hour, minute, 0});
}

// A SPAWN event with every key filled in, run daily at 23:00 from 5 June 1996. The write test
// shows each of its values in stored form.
CScheduleEvent DailyProgram() {
    CScheduleEvent e;
    e.Description = "Copy the data disk";
    e.SetStartTime("05-06-1996 23:00");
    e.WeekendDisable = true;
    e.Enabled = true;
    e.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Day));
    e.SetPeriodValue(1u);
    e.EventType = EventType::Spawn;
    e.StartDirectory = "/srv/backup";
    e.CmdLine = "/srv/backup/backup";
    e.CmdParams = "--all";
    e.ProgDescription = "Backup program";
    e.WindowType = WindowType::Min;
    e.TargetMachine = "LOCAL";
    e.LogAction = LogAction::Always;
    return e;
}

// The sixteen keys WriteEvent writes for every event, in section order. CheckWholeGeneration
// requires each of them in every event it finds.
const char* const kEventKeys[] = {
    "Description",    "StartTime",     "EndTime",      "WeekendDisable",
    "Enabled",        "PeriodUnits",   "PeriodValue",  "EventType",
    "StartDirectory", "CmdLine",       "CmdParams",    "ProgDescription",
    "WindowType",     "TargetMachine", "UserToNotify", "LogAction"};

// A missing file is created with a setup section, a log file named beside it with .log, and
// CHANGES_MADE, yet the first Open returns false because the new file lists no sections. The
// second Open finds CHANGES_MADE, so it reports unseen changes even though this object changed
// nothing, and it takes the file as LOCKED. MarkChangesSeen then makes Close release the file as
// CHANGES_SEEN.
TEST(ScheduleFile, FirstOpenInAnEmptyDirectoryCreatesTheFileAndTheNextFindsChanges) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    {
        CScheduleFile engine;
        EXPECT_FALSE(engine.Open(path)) << "a new file has no sections when it is listed";
        EXPECT_EQ(engine.LogFile, dir.File("qx_sched.log"));
        EXPECT_TRUE(engine.ChangesMade);
    }
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "LogFile", "", 260, path),
              dir.File("qx_sched.log"));
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "CHANGES_MADE");
    {
        CScheduleFile engine;
        ASSERT_TRUE(engine.Open(path));
        EXPECT_TRUE(engine.HasUnseenChanges());
        EXPECT_FALSE(engine.ChangesMade);
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED");
        CScheduleEvent scratch;
        bool ok = false;
        EXPECT_FALSE(engine.ReadNextEvent(scratch, ok));
        engine.MarkChangesSeen();
        engine.Close();
    }
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "CHANGES_SEEN");
}

// An absent or blank LogFile, or the lower-case word empty, is replaced by the path beside the
// schedule file. That counts as a change, so the release writes CHANGES_MADE. "EMPTY" differs in
// case, so it is kept as a path, like any other path with its case, and the status stays
// CHANGES_SEEN.
TEST(ScheduleFile, LogFileIsSettledOnOpen) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const std::string beside = dir.File("qx_sched.log");
    const struct {
        const char* line; // the LogFile line of SchedulerSetup, if any
        std::string expected;
        bool changes;
    } cases[] = {
        {"", beside, true},
        {"LogFile=empty\n", beside, true},
        {"LogFile=\n", beside, true},
        {"LogFile=   \n", beside, true},
        {"LogFile=EMPTY\n", "EMPTY", false}, // compared with case: a path named EMPTY
        {"LogFile=/Var/Log/Run.LOG\n", "/Var/Log/Run.LOG", false}, // paths keep their case
    };
    for (const auto& c : cases) {
        WriteText(path, std::string("[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n") + c.line);
        {
            CScheduleFile file;
            EXPECT_TRUE(file.Open(path)) << c.line;
            EXPECT_EQ(file.LogFile, c.expected) << c.line;
            EXPECT_EQ(file.ChangesMade, c.changes) << c.line;
        }
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "LogFile", "", 260, path), c.expected);
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path),
                  c.changes ? "CHANGES_MADE" : "CHANGES_SEEN")
            << c.line;
    }
}

// No case here waits: a LOCKED status that no live process holds is taken at once. Statuses match
// without regard to case. CHANGES_MADE or a leftover LOCKED means unseen changes, CHANGES_SEEN
// means none, and after Open the disk reads LOCKED. With no FileStatus key, Open succeeds, writes
// no status and leaves LastStatus as it was.
TEST(ScheduleFile, OpenTakesTheStatusAsTheTableSays) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const struct {
        const char* status; // nullptr: no FileStatus key
        bool opens;
        int waits;
        bool unseen;
        const char* statusAfterOpen;
    } cases[] = {
        {"CHANGES_MADE", true, 0, true, "LOCKED"},
        // Keywords match without regard to case: a status set by hand asks for a reload.
        {"changes_made", true, 0, true, "LOCKED"},
        {"Changes_Made", true, 0, true, "LOCKED"},
        {"changes_seen", true, 0, false, "LOCKED"},
        {"CHANGES_SEEN", true, 0, false, "LOCKED"},
        {nullptr, true, 0, false, nullptr}, // nobody released it yet: nothing written
        // LOCKED that no live program holds was left by one that ended while holding the
        // file: taken at once, and what it may have changed is reread.
        {"LOCKED", true, 0, true, "LOCKED"},
        {"locked", true, 0, true, "LOCKED"}, // counts as locked
        {"Locked", true, 0, true, "LOCKED"},
    };
    for (const auto& c : cases) {
        std::string text = "[SchedulerSetup]\nLogFile=/tmp/x.log\n";
        if (c.status)
            text += std::string("FileStatus=") + c.status + "\n";
        text += "[Event:a]\n";
        WriteText(path, text);
        CWaitCounter counter;
        CScheduleFile file;
        // A value Open would overwrite, to show whether it read any status.
        file.LastStatus = "before";
        EXPECT_EQ(file.Open(path), c.opens) << (c.status ? c.status : "none");
        EXPECT_EQ(counter.Waits, c.waits);
        EXPECT_EQ(file.HasUnseenChanges(), c.unseen);
        if (!c.status) {
            EXPECT_EQ(file.LastStatus, "before") << "an empty status leaves LastStatus alone";
        }
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path),
                  c.statusAfterOpen ? c.statusAfterOpen : "");
    }
}

// A look at the file that changes nothing leaves the status it found: an editor that only
// read the schedule never hides changes the engine has not seen yet.
TEST(ScheduleFile, ALookThatChangesNothingLeavesUnseenChangesUnseen) {
    // Both statuses are tried, so the look must hand back whichever one it found, not a fixed one.
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    for (const char* status : {"CHANGES_MADE", "CHANGES_SEEN"}) {
        WriteText(path, std::string("[SchedulerSetup]\nFileStatus=") + status +
                            "\nLogFile=/l\n[Event:a]\n");
        {
            CScheduleFile look(path);
            ASSERT_TRUE(look.IsOpen);
            std::vector<std::string> names;
            look.ListEventNames(names);
        }
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), status);
    }
}

// A program that holds the file is waited for, ten readings a second apart; the side that
// gave up leaves the holder's LOCKED alone. Once the holder is killed, its LOCKED no longer
// holds anyone up: the next Open takes the file at once and rereads it.
TEST(ScheduleFile, OnlyALiveHolderKeepsTheFileLocked) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n[Event:a]\n");
    // The holder keeps the file for ten minutes. Its "locked" line is read before any Open, so the
    // file is known to be held.
    CPeer holder({"hold", path, "600000"});
    ASSERT_TRUE(holder.Started());
    ASSERT_EQ(holder.ReadLine(), "locked");
    {
        CWaitCounter counter;
        CScheduleFile engine;
        // Ten counted waits of a second each, after which Open gives up: no lock, a failure
        // message that names the status, and writes refused.
        EXPECT_FALSE(engine.Open(path));
        EXPECT_EQ(counter.Waits, 10);
        EXPECT_FALSE(engine.GotLock());
        EXPECT_NE(engine.Failure().find("stayed LOCKED"), std::string::npos) << engine.Failure();
        EXPECT_FALSE(engine.WriteEvent("x", DailyProgram())) << "only the holder writes";
    }
    {
        // A stop request ends the wait at once.
        CAutoResetEvent stop;
        // The event is set before Open starts, and this block has no counter, so a real one-second
        // wait would run past the 0.9-second bound. Finishing sooner shows that the cancel cut the
        // wait short.
        ASSERT_TRUE(stop.Set());
        const CWaitCancel cancel(stop.Fd());
        const auto start = std::chrono::steady_clock::now();
        CScheduleFile engine;
        EXPECT_FALSE(engine.Open(path));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  0.9);
        EXPECT_NE(engine.Failure().find("stop was requested"), std::string::npos)
            << engine.Failure();
    }
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED")
        << "the side that gave up wrote nothing over the holder's status";
    // Still just the setup section and Event:a, so neither side that gave up changed a section
    // either.
    EXPECT_EQ(ReadProfileSectionNames(path).size(), 2u);

    // The killed holder leaves its LOCKED on disk. With no live holder behind it, Open takes the
    // file without a single wait.
    holder.Kill();
    holder.Wait();
    CWaitCounter counter;
    CScheduleFile engine;
    EXPECT_TRUE(engine.Open(path));
    EXPECT_EQ(counter.Waits, 0);
    EXPECT_TRUE(engine.HasUnseenChanges()) << "what the killed holder left is reread";
}

// Missing keys read as SPAWN, NEVER, NORMAL and LOCAL, enabled and not disabled on weekends,
// although a new record is. A SPAWN event with no CmdLine, or only blanks, fails, as do a missing
// PeriodUnits and unknown keywords. In the failing cases the fields left behind show how far the
// read got: with no PeriodUnits, EventType=NORRIK is never applied and stays None.
TEST(ScheduleFile, ReadsEventsWithTheDefaultsOfMissingKeys) {
    CTzGuard tz("Europe/London");
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const std::string base = "StartTime=05-06-1996 23:00\nPeriodUnits=DAY\n";
    const struct {
        std::string keys;
        bool ok;
        EventType type;
        LogAction log;
        WindowType window;
    } cases[] = {
        {base + "CmdLine=/bin/true\n", true, EventType::Spawn, LogAction::Never,
         WindowType::Normal},
        {base + "EventType=MESSAGE\nLogAction=fail_only\nWindowType=hidden\n", true,
         EventType::Message, LogAction::FailOnly, WindowType::Hidden},
        {base + "EventType=NORRIK\nWindowType=minimized\n", true, EventType::Norrik,
         LogAction::Never, WindowType::Normal},
        {base, false, EventType::Spawn, LogAction::None, WindowType::Normal}, // SPAWN, no CmdLine
        {base + "CmdLine=   \n", false, EventType::Spawn, LogAction::None, WindowType::Normal},
        {"StartTime=05-06-1996 23:00\nEventType=NORRIK\n", false, EventType::None, LogAction::None,
         WindowType::None}, // no PeriodUnits
        {base + "EventType=CALPEX\nLogAction=SOMETIMES\n", false, EventType::Calpex,
         LogAction::None, WindowType::Normal},
        {base + "EventType=BOGUS\n", false, EventType::None, LogAction::None, WindowType::None},
        // Keys match without regard to case and blanks; the first of duplicates wins.
        {base + "eventtype = message\nEventType=NORRIK\n  LOGACTION=always \nwindowtype=MAX\n",
         true, EventType::Message, LogAction::Always, WindowType::Max},
    };
    for (const auto& c : cases) {
        // Each case rewrites the whole file and uses a fresh object, so no event or status carries
        // over between cases.
        WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n[Event:e]\n" + c.keys);
        CScheduleFile file;
        ASSERT_TRUE(file.Open(path));
        CScheduleEvent event;
        EXPECT_EQ(file.ReadEvent("e", event), c.ok) << c.keys;
        EXPECT_EQ(event.Name, "e");
        EXPECT_EQ(event.EventType, c.type) << c.keys;
        EXPECT_EQ(event.LogAction, c.log) << c.keys;
        EXPECT_EQ(event.WindowType, c.window) << c.keys;
        // Only a read that succeeded is held to the values all cases share.
        if (c.ok) {
            EXPECT_EQ(event.StartTime, Local(1996, 6, 5, 23, 0));
            EXPECT_EQ(event.NextTime, event.StartTime);
            EXPECT_EQ(event.PeriodSeconds, 86400);
            EXPECT_EQ(event.PeriodValue, 1);
            EXPECT_TRUE(event.Enabled);
            EXPECT_FALSE(event.WeekendDisable);
            EXPECT_EQ(event.TargetMachine, "LOCAL");
        }
    }
}

TEST(ScheduleFile, AFailedKeyEndsTheReadingAndLeavesTheRestOfTheEventAlone) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n[Event:e]\n"
                    "StartTime=05-06-1996 23:00\nEnabled=FALSE\nPeriodUnits=YEAR\n"
                    "Description=new\nCmdLine=/bin/new\n");
    CScheduleFile file;
    ASSERT_TRUE(file.Open(path));
    CScheduleEvent scratch;
    scratch.Description = "old";
    scratch.CmdLine = "/bin/old";
    // Enabled=FALSE is already applied when the unknown unit YEAR stops the read, while
    // Description and CmdLine keep the scratch event's old values. A failed read leaves a partly
    // filled event, neither cleared nor whole.
    EXPECT_FALSE(file.ReadEvent("e", scratch));
    EXPECT_FALSE(scratch.Enabled) << "keys before the failing one are read";
    EXPECT_EQ(scratch.PeriodUnits, PeriodUnit::None);
    EXPECT_EQ(scratch.Description, "old");
    EXPECT_EQ(scratch.CmdLine, "/bin/old");
}

// Every event is written with all sixteen keys in a fixed order. An empty text is written as a
// single blank and WindowType None as NORMAL. The MESSAGE event's StartDirectory and CmdLine are
// written blank even though they were set, while its CmdParams and UserToNotify keep their text.
// Reopen takes the file before writing. On reading back, the blanks read as empty texts, and the
// program equals what was written once Name is set, because ReadEvent fills in the name.
TEST(ScheduleFile, WritesEventsInTheStoredFormsAndReadsThemBack) {
    CTzGuard tz("Europe/London");
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nLogFile=/tmp/run.log\nFileStatus=CHANGES_SEEN\n");

    CScheduleEvent program = DailyProgram();
    CScheduleEvent message;
    message.SetStartTime("01-01-2000 08:00");
    message.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Once));
    message.SetPeriodValue(1u);
    message.EventType = EventType::Message;
    message.StartDirectory = "/ignored";
    message.CmdLine = "/ignored";
    message.CmdParams = "Backup starts in five minutes";
    message.UserToNotify = "SCREEN";
    message.LogAction = LogAction::None; // stored as NEVER
    message.WindowType = WindowType::None;
    {
        CScheduleFile editor(path);
        ASSERT_TRUE(editor.Reopen());
        ASSERT_TRUE(editor.WriteEvent("Nightly backup", program));
        ASSERT_TRUE(editor.WriteEvent("Warning", message));
    }
    const std::string text = ReadText(path);
    const std::string expected = "[Event:Nightly backup]\n"
                                 "Description=Copy the data disk\n"
                                 "StartTime=05-06-1996 23:00\n"
                                 "EndTime= \n"
                                 "WeekendDisable=TRUE\n"
                                 "Enabled=TRUE\n"
                                 "PeriodUnits=DAY\n"
                                 "PeriodValue=1\n"
                                 "EventType=SPAWN\n"
                                 "StartDirectory=/srv/backup\n"
                                 "CmdLine=/srv/backup/backup\n"
                                 "CmdParams=--all\n"
                                 "ProgDescription=Backup program\n"
                                 "WindowType=MIN\n"
                                 "TargetMachine=LOCAL\n"
                                 "UserToNotify= \n"
                                 "LogAction=ALWAYS\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("[Event:Warning]\nDescription= \nStartTime=01-01-2000 08:00\nEndTime= \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("StartDirectory= \nCmdLine= \nCmdParams=Backup starts in five minutes\n"
                        "ProgDescription= \nWindowType=NORMAL\nTargetMachine=LOCAL\n"
                        "UserToNotify=SCREEN\nLogAction=NEVER\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("FileStatus=CHANGES_MADE"), std::string::npos);

    CScheduleFile engine;
    ASSERT_TRUE(engine.Open(path));
    EXPECT_TRUE(engine.HasUnseenChanges());
    CScheduleEvent read;
    ASSERT_TRUE(engine.ReadEvent("Nightly backup", read));
    program.Name = "Nightly backup";
    EXPECT_EQ(read, program);
    ASSERT_TRUE(engine.ReadEvent("Warning", read));
    EXPECT_EQ(read.Description, "");
    EXPECT_EQ(read.EndTime, 0);
    EXPECT_EQ(read.StartDirectory, "");
    EXPECT_EQ(read.CmdLine, "");
    EXPECT_EQ(read.LogAction, LogAction::Never);
    EXPECT_EQ(read.WindowType, WindowType::Normal);
    EXPECT_EQ(read.UserToNotify, "SCREEN");
}

// The existing section is matched without regard to case and keeps its own header spelling. Keys
// WriteEvent does not write, such as Dependency, TargetUser and a custom key, stay as they were
// and read back.
TEST(ScheduleFile, RewritingAnEventKeepsTheKeysTheEditorDoesNotWrite) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n"
                    "[event:NIGHTLY BACKUP]\nDependency=Other job\nTargetUser=ops\n"
                    "Description=old\nCustom=kept\n");
    {
        CScheduleFile editor(path);
        ASSERT_TRUE(editor.WriteEvent("Nightly backup", DailyProgram()));
    }
    EXPECT_EQ(ReadProfileSectionNames(path),
              (std::vector<std::string>{"SchedulerSetup", "event:NIGHTLY BACKUP"}))
        << "the existing section is written, not a second one";
    CScheduleFile file(path);
    CScheduleEvent read;
    ASSERT_TRUE(file.ReadEvent("Nightly backup", read));
    EXPECT_EQ(read.Description, "Copy the data disk");
    EXPECT_EQ(read.Dependency, "Other job");
    EXPECT_EQ(read.TargetUser, "ops");
    EXPECT_EQ(ReadProfileString("Event:Nightly backup", "Custom", "", 260, path), "kept");
}

// A name holding ']', a newline or a CR, or a value holding a newline, a CR or a NUL byte, could
// start a new key or section. WriteEvent refuses the whole event: ChangesMade stays false, and
// after Close the file is byte for byte what it was. The member pointer picks the field that gets
// the bad value; a null pointer leaves DailyProgram's values.
TEST(ScheduleFile, RefusesNamesAndValuesThatWouldMakeNewKeysOrSections) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const std::string original =
        "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n[Event:kept]\n"
        "StartTime=05-06-1996 23:00\nPeriodUnits=DAY\nCmdLine=x\n";
    const struct {
        std::string name;
        std::string CScheduleEvent::*field;
        std::string value;
    } cases[] = {
        {"a]b", nullptr, ""},
        {"a\nb", nullptr, ""},
        {"kept\r", nullptr, ""},
        {"x", &CScheduleEvent::Description, "one\n[Event:evil]"},
        {"x", &CScheduleEvent::CmdParams, "a\rLogAction=ALWAYS"},
        {"kept", &CScheduleEvent::UserToNotify, std::string("nul\0byte", 8)},
        {"kept", &CScheduleEvent::CmdLine, "/bin/x\nPeriodUnits=MINUTE"},
    };
    for (const auto& c : cases) {
        WriteText(path, original);
        CScheduleFile editor(path);
        CScheduleEvent event = DailyProgram();
        if (c.field)
            event.*c.field = c.value;
        EXPECT_FALSE(editor.WriteEvent(c.name, event)) << c.name << c.value;
        EXPECT_FALSE(editor.ChangesMade);
        editor.Close();
        EXPECT_EQ(ReadText(path), original) << "nothing of the event is written: " << c.name;
    }
}

TEST(ScheduleFile, ListsAndFindsEventNames) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    // Only sections whose names start with "Event:", in exactly that case, and go on to name
    // something are listed, in file order. The vector is cleared first, so "stale" goes.
    // IsNameFree compares without regard to case or a trailing blank, and only against listed
    // names. So "lower" and "inside", whose sections are not event sections, are free.
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n[Event:Nightly]\n[Other]\n"
                    "[event:lower]\n[XEvent:inside]\n[Event:]\n[Event:Weekly scan]\n"
                    "[EVENT:NIGHTLY]\n");
    CScheduleFile editor(path);
    ASSERT_TRUE(editor.IsOpen);
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(editor.ListEventNames(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Nightly", "Weekly scan"}));
    const struct {
        const char* name;
        bool free;
    } cases[] = {{"Nightly", false},      {"NIGHTLY", false}, {"weekly SCAN", false},
                 {"Weekly scan ", false}, {"Monthly", true},  {"lower", true},
                 {"inside", true}};
    for (const auto& c : cases)
        EXPECT_EQ(editor.IsNameFree(c.name), c.free) << c.name;

    // The editor's own writes and deletes count at once.
    ASSERT_TRUE(editor.WriteEvent("Monthly", DailyProgram()));
    EXPECT_FALSE(editor.IsNameFree("monthly"));
    ASSERT_TRUE(editor.DeleteEvent("nightly"));
    EXPECT_EQ(editor.ListEventNames(names), 2);
    // The deleted Nightly drops out, and the new Monthly comes after the sections already there.
    EXPECT_EQ(names, (std::vector<std::string>{"Weekly scan", "Monthly"}));
}

TEST(ScheduleFile, NamesWithSignsOfTheFileFormatRoundTrip) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n");
    // Names holding '=', ';', a leading '[' or '%', or made of '=' alone, are written, listed in
    // write order and read back unchanged.
    const std::vector<std::string> names = {"a=b", "x;y", "[lead", "; comment-like", "=", "50%"};
    {
        CScheduleFile editor(path);
        for (const std::string& name : names) {
            CScheduleEvent event = DailyProgram();
            event.Description = "for " + name;
            EXPECT_TRUE(editor.WriteEvent(name, event)) << name;
        }
    }
    CScheduleFile engine;
    ASSERT_TRUE(engine.Open(path));
    std::vector<std::string> listed;
    engine.ListEventNames(listed);
    EXPECT_EQ(listed, names);
    for (const std::string& name : names) {
        CScheduleEvent event;
        EXPECT_TRUE(engine.ReadEvent(name, event)) << name;
        EXPECT_EQ(event.Description, "for " + name);
    }
}

// An event's section name is built on the stack for a read when it fits there, and apart
// when it does not: names on either side of that bound read the same, by name and in the walk.
TEST(ScheduleFile, EventsWithLongNamesReadAsShortOnesDo) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n");
    std::vector<std::string> names;
    // Lengths 1, 249, 250, 251 and 1000. Each name is length-1 letters n followed by the last
    // digit of its length: 250 gives 249 n's and a 0, so no two names are equal.
    for (const std::size_t length : {1, 249, 250, 251, 1000})
        names.push_back(std::string(length - 1, 'n') + std::to_string(length % 10));
    {
        CScheduleFile editor(path);
        for (const std::string& name : names) {
            CScheduleEvent event = DailyProgram();
            event.Description = "length " + std::to_string(name.size());
            ASSERT_TRUE(editor.WriteEvent(name, event)) << name.size();
        }
    }
    CScheduleFile engine;
    ASSERT_TRUE(engine.Open(path));
    std::vector<std::string> listed;
    engine.ListEventNames(listed);
    EXPECT_EQ(listed, names);
    CScheduleEvent event;
    for (const std::string& name : names) {
        ASSERT_TRUE(engine.ReadEvent(name, event)) << name.size();
        EXPECT_EQ(event.Name, name);
        EXPECT_EQ(event.Description, "length " + std::to_string(name.size()));
    }
    bool ok = false;
    std::size_t walked = 0;
    // The walk must give the same names in file order, each read successfully, and end after the
    // last one.
    while (engine.ReadNextEvent(event, ok)) {
        ASSERT_LT(walked, names.size());
        EXPECT_TRUE(ok) << event.Name.size();
        EXPECT_EQ(event.Name, names[walked]);
        EXPECT_EQ(event.Description, "length " + std::to_string(names[walked].size()));
        ++walked;
    }
    EXPECT_EQ(walked, names.size());
}

TEST(ScheduleFile, TheEngineWalksEveryEventSectionBeyondAThousandCharacters) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    std::string text = "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=/tmp/r.log\n";
    // Sixty long-named event sections, each followed by a non-event section, make a section list
    // above a thousand characters that the walk must cross whole. The SPAWN events, at i = 3, 13,
    // ... 53, have no CmdLine, so six are refused. Each refused event is still handed back with ok
    // false, which keeps the names in step with the count. Event i has PeriodValue i + 1.
    const int count = 60; // about 4000 characters of section names
    for (int i = 0; i < count; ++i) {
        text += "[Event:A rather long event name number " + std::to_string(i) + "]\n";
        text +=
            "StartTime=05-06-1996 23:00\nPeriodUnits=HOUR\nPeriodValue=" + std::to_string(i + 1) +
            "\n";
        text += i % 10 == 3 ? "EventType=SPAWN\n" : "EventType=NORRIK\n";
        text += "[Not an event " + std::to_string(i) + "]\n";
    }
    WriteText(path, text);
    CScheduleFile engine;
    ASSERT_TRUE(engine.Open(path));
    EXPECT_GT(engine.SectionListLength, 1000);
    CScheduleEvent scratch;
    bool ok = false;
    int read = 0, rejected = 0;
    while (engine.ReadNextEvent(scratch, ok)) {
        EXPECT_EQ(scratch.Name, "A rather long event name number " + std::to_string(read));
        if (ok) {
            EXPECT_EQ(scratch.PeriodValue, read + 1);
        }
        rejected += ok ? 0 : 1;
        ++read;
    }
    EXPECT_EQ(read, count);
    EXPECT_EQ(rejected, count / 10) << "SPAWN events without CmdLine are refused";
    EXPECT_FALSE(engine.ReadNextEvent(scratch, ok)) << "the list stays used up";
}

// Sections that hold "Event:" but name no event are not read, and not passed over in
// silence either: the walk hands each back as an unreadable event under its section name.
// Sections without "Event:" (in that case) are no concern of the walk.
TEST(ScheduleFile, TheEngineWalkReportsSectionsThatLookLikeEventsButNameNone) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    // event:lower and EVENT:UPPER do not hold "Event:" in this case, so they are skipped like
    // [Other]. The three sections that hold it but name no event come back under their whole
    // section names with ok false, in file order between a and b.
    const std::string keys = "StartTime=05-06-1996 23:00\nPeriodUnits=DAY\nCmdLine=/bin/true\n";
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n[Event:a]\n" + keys +
                        "[Old Event:a]\n" + keys + "[Event:]\n" + keys + "[XEvent:inside]\n" +
                        keys + "[event:lower]\n" + keys + "[EVENT:UPPER]\n" + keys + "[Other]\n" +
                        keys + "[Event:b]\n" + keys);
    CScheduleFile engine;
    ASSERT_TRUE(engine.Open(path));
    CScheduleEvent scratch;
    bool ok = false;
    std::vector<std::pair<std::string, bool>> walked;
    while (engine.ReadNextEvent(scratch, ok))
        walked.emplace_back(scratch.Name, ok);
    EXPECT_EQ(walked, (std::vector<std::pair<std::string, bool>>{{"a", true},
                                                                 {"Old Event:a", false},
                                                                 {"Event:", false},
                                                                 {"XEvent:inside", false},
                                                                 {"b", true}}));
}

TEST(ScheduleFile, DeleteEventRemovesTheWholeSection) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    // Deleting "A" removes both event sections whose names match without regard to case, each with
    // its keys and the blank line after it, and marks the change.
    WriteText(path,
              "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/l\n[Event:a]\nDescription=1\n\n"
              "[Event:b]\nDescription=2\n\n[event:A]\nDescription=3\n");
    {
        CScheduleFile editor(path);
        EXPECT_TRUE(editor.DeleteEvent("A"));
        EXPECT_TRUE(editor.ChangesMade);
    }
    EXPECT_EQ(
        ReadText(path),
        "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=/l\n[Event:b]\nDescription=2\n\n");
}

TEST(ScheduleFile, OneLogicalChangeIsOneRewrite) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/tmp/r.log\n");
    CScheduleFile editor(path);
    ASSERT_TRUE(editor.IsOpen);
    // Open writes LOCKED to disk at once, but twenty writes, one delete and a new log file stay in
    // the object: the file keeps its inode and only its setup section. Close writes them all in
    // one rewrite that replaces the file, giving a new inode. The 19 remaining events plus the
    // setup section make 20 sections. A second Close finds the same status and nothing pending, so
    // the inode stays.
    const ino_t afterOpen = InodeOf(path);
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED")
        << "a status write reaches the disk at once";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(editor.WriteEvent("e" + std::to_string(i), DailyProgram()));
    ASSERT_TRUE(editor.DeleteEvent("e3"));
    ASSERT_TRUE(editor.SetLogFile("/var/log/Quorvex.log"));
    EXPECT_EQ(editor.LogFile, "/var/log/Quorvex.log");
    EXPECT_EQ(InodeOf(path), afterOpen) << "events wait for the next status write";
    EXPECT_EQ(ReadProfileSectionNames(path), std::vector<std::string>{"SchedulerSetup"});
    EXPECT_TRUE(editor.Close());
    EXPECT_NE(InodeOf(path), afterOpen);
    EXPECT_EQ(ReadProfileSectionNames(path).size(), 20u);
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "LogFile", "", 260, path),
              "/var/log/Quorvex.log");
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "CHANGES_MADE");
    const ino_t afterClose = InodeOf(path);
    editor.Close(); // the destructor's Close again: same status, no rewrite
    EXPECT_EQ(InodeOf(path), afterClose);
}

// While an object holds the file, its reads come from the version it found when it took
// it: one pass never mixes two versions. A writer that ignores the status (a text editor)
// is seen by the next pass, and the held object's own writes are replayed onto its change.
TEST(ScheduleFile, APassReadsTheVersionItTookAndTheNextPassSeesLaterChanges) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\nLogFile=/tmp/r.log\n"
                    "[Event:Job]\nStartTime=05-06-1996 23:00\nPeriodUnits=DAY\n"
                    "CmdLine=/bin/true\nDescription=first\n");
    CScheduleEvent read;
    {
        CScheduleFile held(path);
        ASSERT_TRUE(held.IsOpen);
        // A direct profile write ignores the status, as a text editor would. The held object still
        // reads "first" from the version it took.
        ASSERT_TRUE(WriteProfileString("Event:Job", "Description", "second", path));
        ASSERT_TRUE(held.ReadEvent("Job", read));
        EXPECT_EQ(read.Description, "first");
        ASSERT_TRUE(held.WriteEvent("Added", DailyProgram()));
    }
    // The new object sees both the direct change and the held object's added event. The held write
    // was applied onto the changed file, not over it.
    CScheduleFile next(path);
    ASSERT_TRUE(next.ReadEvent("Job", read));
    EXPECT_EQ(read.Description, "second") << "the other writer's change is not lost";
    EXPECT_FALSE(next.IsNameFree("Added")) << "nor the held object's own write";
}

TEST(ScheduleFile, ReopenAfterAFailedOpenReleasesAndOpensAgain) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    // The new file is created but has no sections, so the object is not open. Reopen releases and
    // opens again, this time taking the file as LOCKED with its log file beside it.
    CScheduleFile editor(path); // new file: created, but without sections
    EXPECT_FALSE(editor.IsOpen);
    EXPECT_TRUE(editor.Reopen());
    EXPECT_EQ(editor.LogFile, dir.File("qx_sched.log"));
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED");
}

TEST(ScheduleFile, PathsAreExpandedFromTheEnvironment) {
    CTempDirectory dir;
    // %NAME% in the path is replaced by the variable's value, and the file is created at the
    // expanded path. The variable is removed afterwards so no other test sees it.
    setenv("QX_TEST_SCHEDULE_DIR", dir.Path.c_str(), 1);
    {
        CScheduleFile file;
        file.Open("%QX_TEST_SCHEDULE_DIR%/qx_sched.sdf");
        EXPECT_EQ(file.FileName, dir.File("qx_sched.sdf"));
    }
    unsetenv("QX_TEST_SCHEDULE_DIR");
    EXPECT_TRUE(fs::exists(dir.File("qx_sched.sdf")));
}

TEST(ScheduleFile, AnotherProcessHoldingTheFileIsWaitedOutWithoutSpinning) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=/l\n[Event:a]\n");
    // The peer keeps the file for 2.5 s, and no counter is installed, so Open really sleeps
    // through its one-second waits. Less than 0.25 s of CPU over about three seconds of waiting
    // shows that it does not spin. Reading the peer's "locked" line first makes sure the file is
    // held before Open begins.
    CPeer peer({"hold", path, "2500"});
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.ReadLine(), "locked");
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED");

    const double cpuBefore = CpuSeconds();
    const auto before = std::chrono::steady_clock::now();
    CScheduleFile engine;
    const bool opened = engine.Open(path);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - before;
    const double cpu = CpuSeconds() - cpuBefore;

    EXPECT_TRUE(opened);
    // Readings at 0, 1 and 2 seconds find LOCKED; the one after the third wait finds the
    // file released (the peer lets go at 2.5 seconds).
    EXPECT_GT(waited.count(), 2.9);
    EXPECT_LT(waited.count(), 3.9);
    EXPECT_LT(cpu, 0.25) << "waiting must sleep, not spin";
    // The peer only looked: the changes it found are still unseen by the engine.
    EXPECT_EQ(engine.LastStatus, "CHANGES_MADE");
    EXPECT_TRUE(engine.HasUnseenChanges());
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED");
    // The holder ran its full time and exited normally, with status 0.
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(ScheduleFile, EachProfileOperationIsIndivisibleAgainstOtherProcesses) {
    CTempDirectory dir;
    const std::string path = dir.File("keys.ini");
    // Two peers and the test each add 60 keys to one section at the same time, each key in its own
    // profile operation on the whole file. All 180 keys must be present with their values; the
    // default "lost" marks a missing one.
    const int count = 60;
    CPeer first({"keys", path, "a", std::to_string(count)});
    CPeer second({"keys", path, "b", std::to_string(count)});
    ASSERT_TRUE(first.Started() && second.Started());
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(WriteProfileString("Keys", "c" + std::to_string(i), std::to_string(i), path));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    // A rewrite made from a stale read would have lost the other writers' keys.
    CProfileFile file(path);
    const CProfileSection keys = file.ReadSection("Keys");
    EXPECT_EQ(keys.Size(), 3u * count);
    for (const char* prefix : {"a", "b", "c"})
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(keys.Get(prefix + std::to_string(i), "lost", 260), std::to_string(i));
}

// Checks one version of the file a killed writer left: either no events yet, or every
// event of exactly one generation, each complete. Returns that generation's tag, or 0.
long CheckWholeGeneration(const std::string& path, int events) {
    // The text must be empty or end in a newline. With no event sections the result is 0;
    // otherwise there must be events + 1 sections: e0 to e(events-1) and one marker, all from one
    // generation and with all sixteen keys. The tag lies between "description g" (13 characters)
    // and the last dash of e0's Description: pid 4321 and generation 7 give "description
    // g4321000007-0". Each value must carry the tag and its own index (-1 for the marker), and
    // PeriodValue must be tag mod 1000 + 1.
    const std::string text = ReadText(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a torn file";
    CProfileFile file(path);
    std::vector<std::string> names;
    for (const std::string& section : file.ReadSectionNames())
        if (section.rfind("Event:", 0) == 0)
            names.push_back(section.substr(6));
    if (names.empty())
        return 0;
    const CProfileSection first = file.ReadSection("Event:e0");
    const std::string description = first.Get("Description", "", 260);
    const std::size_t dash = description.rfind('-');
    EXPECT_EQ(description.rfind("description g", 0), 0u) << description;
    // A Description too short or without a dash yields no tag; -1 marks the version unreadable.
    if (dash == std::string::npos || description.size() < 14)
        return -1;
    const std::string tag = description.substr(13, dash - 13);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(events) + 1) << text.substr(0, 2000);
    for (const std::string& name : names) {
        const bool marker = name.rfind("marker", 0) == 0;
        if (marker) {
            EXPECT_EQ(name, "marker" + tag);
        }
        const std::string index = marker ? "-1" : name.substr(1);
        const std::string expected = tag + "-" + index;
        const CProfileSection section = file.ReadSection("Event:" + name);
        for (const char* key : kEventKeys)
            EXPECT_NE(section.Get(key, "\x01missing", 260), "\x01missing") << name << " " << key;
        EXPECT_EQ(section.Get("Description", "", 260), "description g" + expected);
        EXPECT_EQ(section.Get("CmdLine", "", 260), "/bin/g" + expected);
        EXPECT_EQ(section.Get("CmdParams", "", 260), "--params g" + expected);
        EXPECT_EQ(section.Get("UserToNotify", "", 260), "user-g" + expected);
        EXPECT_EQ(section.Get("PeriodValue", "", 260), std::to_string(std::stol(tag) % 1000 + 1));
    }
    return std::stol(tag);
}

// Each round starts a writer, kills it after a random 0 to 60 ms, and then checks that the file
// holds one whole version; rounds stop at 150 or after 12 seconds. The writer must still be
// running when it is killed, and the seed is printed with the round so the delays can be
// reproduced. Tags carry the writer's pid, so generations from different rounds differ. At least
// 10 distinct generations show that kills also landed after complete generations.
TEST(ScheduleFile, AWriterKilledAtAnyMomentLeavesAWholeOldOrNewVersion) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const int events = 40;
    std::random_device seedSource;
    const unsigned seed = seedSource();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 60);
    std::set<long> generations;
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    while (rounds < 150 && std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
        CPeer writer({"write", path, std::to_string(events)});
        ASSERT_TRUE(writer.Started());
        // The kill lands at a random moment of the writer's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        writer.Kill();
        const int status = writer.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer must still be running when killed";
        const long generation = CheckWholeGeneration(path, events);
        ASSERT_FALSE(HasFailure()) << "round " << rounds << ", seed " << seed;
        if (generation > 0)
            generations.insert(generation);
        ++rounds;
    }
    EXPECT_GE(rounds, 30);
    EXPECT_GE(generations.size(), 10u) << "the writers must have got through whole generations";
}

} // namespace
