#include "local_time.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_file.h"
#include "schedule_time.h"
#include "tz_guard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class CTempDirectory {
public:
    CTempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "qx_schedule_file_XXXXXX").string();
        Path = mkdtemp(pattern.data());
    }
    ~CTempDirectory() {
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Counts the waits of the handshake instead of sleeping through them.
struct CWaitCounter {
    int Waits = 0;
    CWaitOverride Override{[this](unsigned ms) {
        EXPECT_EQ(ms, 1000u);
        ++Waits;
    }};
};

TimeValue Local(int year, int month, int day, int hour, int minute) {
    return *MakeLocalTime(CLocalFields{year, month, day, hour, minute, 0});
}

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

const char* const kEventKeys[] = {
    "Description",    "StartTime",     "EndTime",      "WeekendDisable",
    "Enabled",        "PeriodUnits",   "PeriodValue",  "EventType",
    "StartDirectory", "CmdLine",       "CmdParams",    "ProgDescription",
    "WindowType",     "TargetMachine", "UserToNotify", "LogAction"};

TEST(ScheduleFile, FirstOpenInAnEmptyDirectoryCreatesTheFileAndTheNextFindsChanges) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    {
        CScheduleFile engine;
        EXPECT_FALSE(engine.Open(path)) << "a new file has no sections when it is listed";
        EXPECT_EQ(engine.LogFile, dir.Path + "/qx_sched.log");
        EXPECT_TRUE(engine.ChangesMade);
    }
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "LogFile", "", 260, path),
              dir.Path + "/qx_sched.log");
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

TEST(ScheduleFile, LogFileIsSettledOnOpen) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    const std::string beside = dir.Path + "/qx_sched.log";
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
        {"changes_made", true, 0, false, "LOCKED"}, // compared with case: no reload
        {"CHANGES_SEEN", true, 0, false, "LOCKED"},
        {nullptr, true, 0, false, nullptr}, // nobody released it yet: nothing written
        {"LOCKED", false, 10, false, "LOCKED"},
        {"locked", false, 10, false, "locked"}, // counts as locked
        {"Locked", false, 10, false, "Locked"},
    };
    for (const auto& c : cases) {
        std::string text = "[SchedulerSetup]\nLogFile=/tmp/x.log\n";
        if (c.status)
            text += std::string("FileStatus=") + c.status + "\n";
        text += "[Event:a]\n";
        WriteText(path, text);
        CWaitCounter counter;
        CScheduleFile file;
        file.LastStatus = "before";
        EXPECT_EQ(file.Open(path), c.opens) << (c.status ? c.status : "none");
        EXPECT_EQ(counter.Waits, c.waits);
        EXPECT_EQ(file.HasUnseenChanges(), c.unseen);
        if (!c.status) {
            EXPECT_EQ(file.LastStatus, "before") << "an empty status leaves LastStatus alone";
        }
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path),
                  c.statusAfterOpen ? c.statusAfterOpen : "");
        if (!c.opens) {
            // A side that gave up still releases: this clears a LOCKED left behind.
            file.Close();
            EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path),
                      "CHANGES_SEEN");
        }
    }
}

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
    };
    for (const auto& c : cases) {
        WriteText(path, "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n[Event:e]\n" + c.keys);
        CScheduleFile file;
        ASSERT_TRUE(file.Open(path));
        CScheduleEvent event;
        EXPECT_EQ(file.ReadEvent("e", event), c.ok) << c.keys;
        EXPECT_EQ(event.Name, "e");
        EXPECT_EQ(event.EventType, c.type) << c.keys;
        EXPECT_EQ(event.LogAction, c.log) << c.keys;
        EXPECT_EQ(event.WindowType, c.window) << c.keys;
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
    EXPECT_FALSE(file.ReadEvent("e", scratch));
    EXPECT_FALSE(scratch.Enabled) << "keys before the failing one are read";
    EXPECT_EQ(scratch.PeriodUnits, PeriodUnit::None);
    EXPECT_EQ(scratch.Description, "old");
    EXPECT_EQ(scratch.CmdLine, "/bin/old");
}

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
    EXPECT_EQ(names, (std::vector<std::string>{"Weekly scan", "Monthly"}));
}

TEST(ScheduleFile, TheEngineWalksEveryEventSectionBeyondAThousandCharacters) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    std::string text = "[SchedulerSetup]\nFileStatus=CHANGES_MADE\nLogFile=/tmp/r.log\n";
    const int count = 120; // about 4000 characters of section names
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

TEST(ScheduleFile, DeleteEventRemovesTheWholeSection) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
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

TEST(ScheduleFile, ReopenAfterAFailedOpenReleasesAndOpensAgain) {
    CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    CScheduleFile editor(path); // new file: created, but without sections
    EXPECT_FALSE(editor.IsOpen);
    EXPECT_TRUE(editor.Reopen());
    EXPECT_EQ(editor.LogFile, dir.Path + "/qx_sched.log");
    EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "LOCKED");
}

TEST(ScheduleFile, PathsAreExpandedFromTheEnvironment) {
    CTempDirectory dir;
    setenv("QX_TEST_SCHEDULE_DIR", dir.Path.c_str(), 1);
    {
        CScheduleFile file;
        file.Open("%QX_TEST_SCHEDULE_DIR%/qx_sched.sdf");
        EXPECT_EQ(file.FileName, dir.Path + "/qx_sched.sdf");
    }
    unsetenv("QX_TEST_SCHEDULE_DIR");
    EXPECT_TRUE(fs::exists(dir.File("qx_sched.sdf")));
}

} // namespace
