#include "dispatch_loop.h"

#include "auto_reset_event.h"
#include "c_library_local_time.h"
#include "child_processes.h"
#include "clock.h"
#include "clock_set_watch.h"
#include "dispatch_fixtures.h"
#include "event_log_source.h"
#include "local_time.h"
#include "process_start.h"
#include "profile_wait.h"
#include "schedule_file.h"
#include "schedule_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace qx_test;

namespace {

// A time value of a local (here UTC) calendar minute.
TimeValue At(int year, int month, int day, int hour, int minute, int second = 0) {
    return *MakeLocalTime({year, month, day, hour, minute, second, 0});
}

// One event section; `keys` add to or override the defaults of a daily program event.
// A key given this value is left out of the section.
constexpr const char* kDropKey = "<no such key>";

std::string EventSection(const std::string& name, TimeValue start,
                         const std::map<std::string, std::string>& keys = {}) {
    std::map<std::string, std::string> values = {
        {"StartTime", FormatScheduleTime(start)},
        {"EndTime", " "},
        {"WeekendDisable", "FALSE"},
        {"Enabled", "TRUE"},
        {"PeriodUnits", "DAY"},
        {"PeriodValue", "1"},
        {"EventType", "SPAWN"},
        {"CmdLine", "recorder"},
        {"CmdParams", name},
        {"WindowType", "NORMAL"},
        {"LogAction", "ALWAYS"},
    };
    for (const auto& [key, value] : keys)
        values[key] = value;
    std::string text = "[Event:" + name + "]\n";
    for (const auto& [key, value] : values)
        if (value != kDropKey)
            text += key + "=" + value + "\n";
    return text + "\n";
}

class DispatchLoopTest : public ::testing::Test {
protected:
    DispatchLoopTest()
        : Zone("TZ", "UTC"), Schedule(Work.Path / "qx_sched.sdf"),
          Record(Work.Path / "record.txt") {
        FollowLocalZone();
        WriteRecorderScript(Work.Path / "recorder", Record);
    }
    ~DispatchLoopTest() override {
        WaitForStartedChildren();
        unsetenv("TZ");
        FollowLocalZone();
    }

    // Writes the whole file anew and renames it into place, as an editor saves it.
    void WriteSchedule(const std::string& status, const std::string& events) const {
        const fs::path fresh = Work.Path / "qx_sched.new";
        WriteText(fresh, "[SchedulerSetup]\nLogFile=" + (Work.Path / "qx_sched.log").string() +
                             "\nFileStatus=" + status + "\n\n" + events);
        chmod(fresh.c_str(), 0644);
        fs::rename(fresh, Schedule);
    }
    std::string Status() const {
        const std::string text = ReadText(Schedule);
        const auto at = text.find("FileStatus=");
        return at == std::string::npos ? "" : text.substr(at + 11, text.find('\n', at) - at - 11);
    }

    std::unique_ptr<CDispatchLoop> MakeLoop(int periodSeconds = 60) {
        CDispatchHooks hooks;
        hooks.ReportEvent = [this](std::uint32_t id, const std::vector<std::string>& strings) {
            Reports.emplace_back(id & 0xFFFF, strings);
        };
        hooks.LogResult = [this](const CScheduleEvent& event, bool result) {
            Ran.push_back(event.Name + (result ? "" : "!"));
            if (StopAfterRun)
                Stop.Set();
        };
        hooks.WaitWhilePaused = [this] {
            if (PauseHook)
                PauseHook();
        };
        return std::make_unique<CDispatchLoop>(Schedule.string(), Stop, hooks, Work.Path.string(),
                                               periodSeconds);
    }
    std::vector<unsigned> ReportCodes() const {
        std::vector<unsigned> codes;
        for (const auto& report : Reports)
            codes.push_back(report.first);
        return codes;
    }

    CTempDirectory Work;
    CEnvironmentGuard Zone;
    fs::path Schedule;
    fs::path Record;
    CAutoResetEvent Stop;
    std::vector<std::pair<unsigned, std::vector<std::string>>> Reports;
    std::vector<std::string> Ran;
    bool StopAfterRun = false;
    std::function<void()> PauseHook;
};

} // namespace

TEST_F(DispatchLoopTest, RunsDueEventsInListOrderOnTheirMinuteAndAdvancesSkippedOnes) {
    // Wednesday 9 December 2026.
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE",
                  EventSection("Alpha", ten, {{"PeriodUnits", "MINUTE"}, {"PeriodValue", "5"}}) +
                      EventSection("Disabled", ten, {{"Enabled", "FALSE"}}) +
                      EventSection("Later", ten + 300) +
                      EventSection("MissedOnce", ten - 120, {{"PeriodUnits", "ONCE"}}) +
                      EventSection("Beta", ten, {{"PeriodUnits", "HOUR"}}) +
                      EventSection("Once", ten, {{"PeriodUnits", "ONCE"}}) +
                      EventSection("Ended", ten, {{"EndTime", FormatScheduleTime(ten)}}));
    CFixedClock clock(ten - 30); // the engine starts at 09:59:30
    auto loop = MakeLoop();
    ASSERT_TRUE(loop->LoadSchedule(false));
    ASSERT_EQ(loop->Events().size(), 7u);
    EXPECT_EQ(Status(), "CHANGES_SEEN");

    loop->HandleTick(); // a tick before 10:00 runs nothing
    EXPECT_TRUE(Ran.empty());

    clock.Set(ten);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Alpha", "Beta", "Once"}));
    const auto& events = loop->Events();
    EXPECT_EQ(events[0].NextTime, ten + 300);
    EXPECT_EQ(events[1].NextTime, ten + 86400) << "a disabled due event still advances";
    EXPECT_EQ(events[1].PreviousTime, ten);
    EXPECT_EQ(events[2].NextTime, ten + 300) << "an event not due is left alone";
    EXPECT_EQ(events[4].NextTime, ten + 3600);

    Ran.clear();
    clock.Set(ten + 60);
    loop->HandleTick();
    EXPECT_TRUE(Ran.empty());
    clock.Set(ten + 300);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Alpha", "Later"}));

    WaitForStartedChildren();
    const std::string record = ReadText(Record);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 5);
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Status(), "CHANGES_SEEN");
}

TEST_F(DispatchLoopTest, WeekendDisabledEventIsSkippedOnSaturdayButAdvanced) {
    const TimeValue saturday = At(2026, 12, 12, 9, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Weekday", saturday, {{"WeekendDisable", "TRUE"}}) +
                                      EventSection("Always", saturday));
    CFixedClock clock(saturday - 10);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    clock.Set(saturday);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Always"}));
    EXPECT_EQ(loop->Events()[0].NextTime, saturday + 86400);
}

// The events are read again when the file asks for it (CHANGES_MADE in any case, as a hand
// edit may write it) and when they changed without that status (a hand edit that forgot
// it); a version that differs only in its status is not read again. Either way the engine
// leaves CHANGES_SEEN where a status asked for an answer, and writes nothing otherwise.
TEST_F(DispatchLoopTest, RereadsWhenAskedInAnyCaseOrWhenTheEventsChanged) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("First", ten));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    ASSERT_EQ(loop->Events().size(), 1u);

    const struct {
        const char* status;
        bool addsEvent;
        bool reread;
        const char* statusAfter;
    } cases[] = {
        {"CHANGES_SEEN", false, false, "CHANGES_SEEN"},
        {"CHANGES_SEEN", true, true, "CHANGES_SEEN"}, // a change not announced
        {"changes_made", true, true, "CHANGES_SEEN"},
        {"Changes_Made", false, true, "CHANGES_SEEN"},
        {"CHANGES_MADE", true, true, "CHANGES_SEEN"},
        {"changes_seen", false, false, "changes_seen"}, // nothing asked, nothing written
    };
    int added = 0;
    for (const auto& c : cases) {
        std::string events = EventSection("First", ten);
        for (int i = 0; i < added; ++i)
            events += EventSection("Added" + std::to_string(i), ten);
        if (c.addsEvent)
            events += EventSection("Added" + std::to_string(added++), ten);
        WriteSchedule(c.status, events);
        const std::size_t before = loop->Events().size();
        loop->HandleTick();
        const std::size_t expected = 1u + static_cast<std::size_t>(added);
        EXPECT_EQ(loop->Events().size(), c.reread ? expected : before) << c.status;
        EXPECT_EQ(Status(), c.statusAfter) << c.status;
    }
    // The reread recomputes next times from now: the new events run at their own minute.
    clock.Set(ten);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"First", "Added0", "Added1", "Added2"}));
}

namespace {

// What this process has handed to write calls so far: bytes and calls, from /proc/self/io.
struct CWrites {
    long long Bytes = -1;
    long long Calls = -1;
    bool operator==(const CWrites&) const = default;
};

CWrites WritesSoFar() {
    std::ifstream io("/proc/self/io");
    CWrites writes;
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "wchar:")
            writes.Bytes = value;
        else if (key == "syscw:")
            writes.Calls = value;
    }
    return writes;
}

struct CFileStamp {
    ino_t Inode = 0;
    timespec Modified{};
};

CFileStamp StampOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}

} // namespace

// A pass over a schedule that is still the version the engine released writes nothing at
// all (no LOCKED, no CHANGES_SEEN, no flush), yet every way another program can touch the
// file is seen by the next pass.
TEST_F(DispatchLoopTest, APassOverAnUnchangedScheduleWritesNothingAndSeesEveryChange) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("First", ten, {{"LogAction", "NEVER"}}));
    CFixedClock clock(ten - 600);
    auto loop = MakeLoop();
    ASSERT_TRUE(loop->LoadSchedule(false));
    ASSERT_EQ(Status(), "CHANGES_SEEN");

    const auto expectIdlePasses = [&](const char* after) {
        const CFileStamp before = StampOf(Schedule);
        const CWrites writesBefore = WritesSoFar();
        ASSERT_GE(writesBefore.Bytes, 0) << "no /proc/self/io";
        for (int pass = 0; pass < 5; ++pass)
            loop->HandleTick();
        EXPECT_EQ(WritesSoFar(), writesBefore) << after;
        const CFileStamp now = StampOf(Schedule);
        EXPECT_EQ(now.Inode, before.Inode) << after;
        EXPECT_EQ(now.Modified.tv_sec, before.Modified.tv_sec) << after;
        EXPECT_EQ(now.Modified.tv_nsec, before.Modified.tv_nsec) << after;
        EXPECT_EQ(Status(), "CHANGES_SEEN") << after;
    };
    expectIdlePasses("the first load");

    // The editor takes the file and lets it go without a change: its status goes back,
    // the engine takes the new version once and is idle again.
    {
        CScheduleFile look(Schedule.string());
        ASSERT_TRUE(look.GotLock());
        ASSERT_TRUE(look.Close());
    }
    expectIdlePasses("a look by the editor: only its status changed, and it asks for nothing");

    // The editor saves a second event: the next pass reads it.
    const fs::path saved = Work.Path / "saved.sdf";
    WriteText(saved, ReadText(Schedule) + EventSection("Second", ten, {{"LogAction", "NEVER"}}));
    {
        CScheduleFile save(Schedule.string());
        std::string error;
        ASSERT_TRUE(save.ReplaceWithCopy(saved.string(), error)) << error;
    }
    loop->HandleTick();
    EXPECT_EQ(loop->Events().size(), 2u);
    expectIdlePasses("a save");

    // A change made in the file itself, of the same size and with its modification time
    // put back, is still a new version. (The time put back lies a minute in the past: a
    // change in place made less than a second ago may still be being written, and waits
    // for the next pass.)
    {
        timespec old = StampOf(Schedule).Modified;
        old.tv_sec -= 60;
        const timespec times[2] = {old, old};
        ASSERT_EQ(utimensat(AT_FDCWD, Schedule.c_str(), times, 0), 0);
        expectIdlePasses("a new modification time: the same text, nothing asked");
    }
    const CFileStamp before = StampOf(Schedule);
    std::string text = ReadText(Schedule);
    text.replace(text.find("CHANGES_SEEN"), 12, "CHANGES_MADE");
    text.replace(text.find("CmdParams=Second"), 16, "CmdParams=Secxnd");
    {
        std::fstream inPlace(Schedule, std::ios::in | std::ios::out | std::ios::binary);
        inPlace.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const timespec times[2] = {before.Modified, before.Modified};
    ASSERT_EQ(utimensat(AT_FDCWD, Schedule.c_str(), times, 0), 0);
    ASSERT_EQ(StampOf(Schedule).Inode, before.Inode);
    loop->HandleTick();
    ASSERT_EQ(loop->Events().size(), 2u);
    EXPECT_EQ(loop->Events()[1].CmdParams, "Secxnd");
    expectIdlePasses("a change in place");

    // The events in memory still run on their minute.
    clock.Set(ten);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(DispatchLoopTest, EmptyScheduleIsMarkedSeenEveryTickWithoutReports) {
    WriteSchedule("CHANGES_MADE", "");
    auto loop = MakeLoop();
    EXPECT_TRUE(loop->LoadSchedule(false));
    for (int tick = 0; tick < 2; ++tick) {
        WriteSchedule(tick == 0 ? "CHANGES_MADE" : "CHANGES_SEEN", "");
        loop->HandleTick();
        EXPECT_EQ(Status(), "CHANGES_SEEN");
    }
    EXPECT_TRUE(Reports.empty());
    EXPECT_TRUE(loop->Events().empty());
}

TEST_F(DispatchLoopTest, InvalidEventsAreReportedByNameAndWhyAndTheOthersLoad) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    const struct {
        const char* Name;
        std::map<std::string, std::string> Keys;
        const char* Reason;
    } kInvalid[] = {
        {"NoUnits", {{"PeriodUnits", kDropKey}}, "PeriodUnits is missing (it takes MINUTE, "},
        {"EmptyUnits", {{"PeriodUnits", ""}}, "PeriodUnits is empty (it takes MINUTE, "},
        {"Fortnight", {{"PeriodUnits", "FORTNIGHT"}}, "cannot read PeriodUnits=FORTNIGHT (it "},
        {"IsoTime",
         {{"StartTime", "2026-12-14 09:00"}},
         "cannot read StartTime=2026-12-14 09:00 (it takes a time written day-month-year "},
        {"BadEnd", {{"EndTime", "never"}}, "cannot read EndTime=never (it takes a time"},
        {"Job", {{"EventType", "JOB"}}, "cannot read EventType=JOB (it takes NORRIK, "},
        {"NoProgram", {{"CmdLine", kDropKey}}, "CmdLine is missing (it takes the program"},
        {"Sometimes", {{"LogAction", "SOMETIMES"}}, "cannot read LogAction=SOMETIMES (it takes "},
        {"Forever", {{"PeriodUnits", "WEEK"}, {"PeriodValue", "4000"}}, "cannot read Period"},
        // Period values the file cannot hold are named, not wrapped to another period.
        {"Zero", {{"PeriodValue", "0"}}, "cannot read PeriodValue=0 (it takes a number of "},
        {"Wraps", {{"PeriodValue", "65537"}}, "cannot read PeriodValue=65537 (it takes a "},
        {"Negative", {{"PeriodValue", "-1"}}, "cannot read PeriodValue=-1 (it takes a "},
        {"Huge", {{"PeriodValue", "18446744073709551617"}}, "cannot read PeriodValue=1844674"},
        {"Words", {{"PeriodValue", "five"}}, "cannot read PeriodValue=five (it takes a "},
    };
    std::string sections = EventSection("Good", ten);
    for (const auto& invalid : kInvalid)
        sections += EventSection(invalid.Name, ten, invalid.Keys);
    WriteSchedule("CHANGES_MADE", sections + EventSection("AlsoGood", ten));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    ASSERT_EQ(loop->Events().size(), 2u);
    EXPECT_EQ(loop->Events()[1].Name, "AlsoGood");
    ASSERT_EQ(Reports.size(), std::size(kInvalid));
    for (std::size_t i = 0; i < std::size(kInvalid); ++i) {
        EXPECT_EQ(Reports[i].first, 1002u);
        ASSERT_EQ(Reports[i].second.size(), 2u);
        EXPECT_EQ(Reports[i].second[0], kInvalid[i].Name);
        EXPECT_EQ(Reports[i].second[1].rfind(kInvalid[i].Reason, 0), 0u) << Reports[i].second[1];
    }
}

// Sections that hold "Event:" but name no event (a renamed one, one without a name) are
// reported by their section name with their own reason, never the reason of the event
// rejected before them, and not run.
TEST_F(DispatchLoopTest, SectionsThatNameNoEventAreReportedByTheirName) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    const auto renamed = [&](const std::string& section) {
        const std::string text = EventSection("Good", ten);
        return "[" + section + "]" + text.substr(text.find('\n'));
    };
    WriteSchedule("CHANGES_MADE", EventSection("Good", ten) +
                                      EventSection("BadTime", ten, {{"StartTime", "soon"}}) +
                                      renamed("Old Event:Good") + renamed("Event:") +
                                      EventSection("AlsoGood", ten));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    ASSERT_EQ(loop->Events().size(), 2u);
    EXPECT_EQ(loop->Events()[1].Name, "AlsoGood");
    const std::string misnamed = "the section is not named \"Event:\" followed by the event's name";
    using CReport = std::pair<unsigned, std::vector<std::string>>;
    ASSERT_EQ(Reports.size(), 3u);
    EXPECT_EQ(Reports[0].second.at(0), "BadTime");
    EXPECT_EQ(Reports[1], (CReport{1002, {"Old Event:Good", misnamed}}));
    EXPECT_EQ(Reports[2], (CReport{1002, {"Event:", misnamed}}));
}

// A file holding more events than the editor keeps (written by hand or by another tool):
// every one of them is loaded, the last one runs, and none is dropped unreported.
TEST_F(DispatchLoopTest, EventsPastAThousandAreLoadedAndRun) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    std::string events;
    for (int i = 0; i < 1001; ++i)
        events += EventSection("Event " + std::to_string(i), ten + 86400);
    events += EventSection("Last", ten);
    WriteSchedule("CHANGES_MADE", events);
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    EXPECT_EQ(loop->Events().size(), 1002u);
    clock.Set(ten);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Last"}));
    EXPECT_TRUE(Reports.empty());
}

// As root the engine runs what the file says, so a file that someone else could write is
// refused until it is safe again; then it is read afresh, whatever its status.
TEST_F(DispatchLoopTest, RootRefusesAScheduleOthersCouldWriteUntilItIsSafe) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Job", ten, {{"PeriodUnits", "MINUTE"}}));
    CFixedClock clock(ten - 60);
    auto loop = MakeLoop();
    ASSERT_TRUE(loop->LoadSchedule(false));

    const struct {
        const char* what;
        std::function<void()> make_unsafe;
        const char* reason;
    } cases[] = {
        {"group write", [&] { chmod(Schedule.c_str(), 0664); }, "written by group or others"},
        {"other write", [&] { chmod(Schedule.c_str(), 0646); }, "written by group or others"},
        {"other owner", [&] { ASSERT_EQ(chown(Schedule.c_str(), 65534, 65534), 0); },
         "owned by user id 65534"},
    };
    for (const auto& c : cases) {
        Reports.clear();
        Ran.clear();
        c.make_unsafe();
        const std::string before = ReadText(Schedule);
        clock.Advance(60);
        loop->HandleTick();
        EXPECT_TRUE(Ran.empty()) << c.what;
        EXPECT_TRUE(loop->Events().empty()) << c.what;
        ASSERT_EQ(Reports.size(), 1u) << c.what;
        EXPECT_EQ(Reports[0].first, 1003u);
        ASSERT_EQ(Reports[0].second.size(), 1u);
        EXPECT_NE(Reports[0].second[0].find(c.reason), std::string::npos) << Reports[0].second[0];
        EXPECT_EQ(ReadText(Schedule), before) << "an unsafe file is not even touched";

        // Safe again, with a status that would not make the engine reread on its own.
        ASSERT_EQ(chown(Schedule.c_str(), 0, 0), 0);
        chmod(Schedule.c_str(), 0644);
        clock.Advance(60);
        loop->HandleTick();
        EXPECT_EQ(Ran, (std::vector<std::string>{"Job"})) << c.what;
    }
}

// A schedule file that cannot be used leaves the engine running with the events it had; it
// reports each failed look and reads the file afresh once it is sound again.
TEST_F(DispatchLoopTest, SurvivesUnusableScheduleFilesAndPicksThemUpAgain) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    const std::string sound = EventSection("Job", ten, {{"PeriodUnits", "MINUTE"}});
    CFixedClock clock(ten - 30);

    // Another program that holds the file for longer than the ten readings.
    std::optional<CScheduleFile> holder;
    const struct {
        const char* what;
        std::function<void()> spoil;
        bool keepsOldList;
        const char* reason;
    } cases[] = {
        // A holder holds up nothing: the file is read without taking it, nothing is said
        // about a moment's hold, and the events run on.
        {"held by another program",
         [&] {
             holder.emplace();
             ASSERT_TRUE(holder->Open(Schedule));
         },
         true, nullptr},
        {"replaced by a directory",
         [&] {
             fs::remove(Schedule);
             fs::create_directory(Schedule);
         },
         true, "is not a regular file"},
        {"a named pipe",
         [&] {
             fs::remove(Schedule);
             mkfifo(Schedule.c_str(), 0644);
         },
         true, "is not a regular file"},
        {"deleted", [&] { fs::remove(Schedule); }, true, "has no sections"},
        {"binary garbage",
         [&] {
             WriteText(Schedule,
                       std::string("\x00\xff\x1b=\n\x01;;==\n", 11) + std::string(5000, '\xfe'));
             // Written in place a minute ago: not a save that may still be going on.
             timespec old{};
             clock_gettime(CLOCK_REALTIME, &old);
             old.tv_sec -= 60;
             const timespec times[2] = {old, old};
             utimensat(AT_FDCWD, Schedule.c_str(), times, 0);
         },
         true, "has no sections"},
    };
    for (const auto& c : cases) {
        WriteSchedule("CHANGES_MADE", sound);
        auto loop = MakeLoop();
        ASSERT_TRUE(loop->LoadSchedule(false)) << c.what;
        Reports.clear();
        c.spoil();
        loop->HandleTick();
        EXPECT_EQ(ReportCodes(), c.reason ? std::vector<unsigned>{1003} : std::vector<unsigned>{})
            << c.what;
        if (c.reason && !Reports.empty() && !Reports[0].second.empty()) {
            EXPECT_NE(Reports[0].second[0].find(c.reason), std::string::npos)
                << c.what << ": " << Reports[0].second[0];
        }
        EXPECT_EQ(loop->Events().size(), c.keepsOldList ? 1u : 0u) << c.what;

        holder.reset();
        std::error_code ignored;
        fs::remove_all(Schedule, ignored);
        // Sound again, with "CHANGES_SEEN": still read afresh after the failed look.
        WriteSchedule("CHANGES_SEEN",
                      sound + EventSection("Added", ten, {{"PeriodUnits", "MINUTE"}}));
        Reports.clear();
        loop->HandleTick();
        EXPECT_TRUE(Reports.empty()) << c.what;
        EXPECT_EQ(loop->Events().size(), 2u) << c.what;
    }
}

// A program that keeps the file LOCKED, alive, holds up no job and is said once in the system
// log when it has held the file for HoldReportAfter; when it lets go with CHANGES_MADE, its
// change is read at the next pass.
TEST_F(DispatchLoopTest, ALongHoldIsSaidOnceAndHoldsUpNoJob) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_SEEN", EventSection("Job", ten, {{"PeriodUnits", "MINUTE"}}));
    CFixedClock clock(ten - 60);
    auto loop = MakeLoop();
    ASSERT_TRUE(loop->LoadSchedule(false));
    loop->HoldReportAfter = std::chrono::seconds(0);

    std::optional<CScheduleFile> holder(std::in_place, Schedule.string());
    ASSERT_TRUE(holder->GotLock());
    for (int minute = 0; minute < 3; ++minute) {
        clock.Set(ten + 60 * minute);
        loop->HandleTick();
    }
    ASSERT_EQ(ReportCodes(), std::vector<unsigned>{1003});
    EXPECT_NE(Reports[0].second[0].find("LOCKED by another program that is still running"),
              std::string::npos)
        << Reports[0].second[0];
    EXPECT_EQ(Ran, (std::vector<std::string>{"Job", "Job", "Job"}));
    EXPECT_EQ(Status(), "LOCKED") << "the holder's status is its own to write";

    ASSERT_TRUE(holder->WriteEvent("Added", loop->Events()[0]));
    holder.reset();
    clock.Set(ten + 180);
    loop->HandleTick();
    EXPECT_EQ(loop->Events().size(), 2u);
    EXPECT_EQ(Status(), "CHANGES_SEEN");
    EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(DispatchLoopTest, RunScheduleReportsStartAndStopAndAStopWinsOverATick) {
    WriteSchedule("CHANGES_MADE", "");
    auto loop = MakeLoop();
    Stop.Set();
    loop->RunSchedule();
    EXPECT_EQ(ReportCodes(), (std::vector<unsigned>{1001, 1004}));
}

// Without a free descriptor the minute timer cannot be created: event 1000, and the
// scheduler ends at once instead of waiting for ticks that never come.
TEST_F(DispatchLoopTest, RunScheduleEndsWithEvent1000WhenTheTimerCannotBeCreated) {
    WriteSchedule("CHANGES_MADE", "");
    auto loop = MakeLoop();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    loop->RunSchedule();
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().first, 1000u);
    for (const unsigned code : ReportCodes())
        EXPECT_TRUE(code == 1000u || code == 1003u) << code;
}

// With a one-second timer the whole life runs for real: the first tick after the start runs
// the due event, whose run-log hook then asks for the stop; the loop ends after that tick.
TEST_F(DispatchLoopTest, RunScheduleRunsDueEventsOnTimerTicksUntilStopped) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Ticked", ten, {{"PeriodUnits", "MINUTE"}}) +
                                      EventSection("SameTick", ten, {{"PeriodUnits", "MINUTE"}}));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop(1);
    StopAfterRun = true;
    // The fixed clock reaches the event's minute only once the loop has started.
    PauseHook = [&] { clock.Set(ten); };
    loop->RunSchedule();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Ticked", "SameTick"}));
    EXPECT_EQ(ReportCodes(), (std::vector<unsigned>{1001, 1004}));
    EXPECT_TRUE(loop->Events().empty());
}

// The fixed clock stands still while the one-second timer ticks, as when the clock is set
// back across a whole minute: the minute is handled once, so a one-time event runs once.
TEST_F(DispatchLoopTest, ASecondTickInTheSameMinuteOfTheClockIsNotHandled) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Once", ten, {{"PeriodUnits", "ONCE"}}));
    CFixedClock clock(ten);
    const qx_test::CClockSetWatch clockSet;
    auto loop = MakeLoop(1);
    int ticks = 0;
    PauseHook = [&] {
        if (++ticks == 3)
            Stop.Set();
    };
    loop->RunSchedule();
    // The one-second timer counts on the system clock, which the fixed one does not show.
    if (clockSet.WasSet())
        GTEST_SKIP() << "the system clock was set during the test";
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(Ran, (std::vector<std::string>{"Once"}));
}

// The clock set back two minutes just after a one-time event ran, then an hour, through
// the loop's own ticks (a one-second timer; each tick sets the clock the test controls):
// the one-time event never runs again, the every-minute event runs at every tick of the new
// time instead of waiting the step out, and the daily event, which ran at 10:00, waits for
// tomorrow.
TEST_F(DispatchLoopTest, AClockSetBackRunsNothingTwiceAndKeepsRepeatingEventsGoing) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE",
                  EventSection("Once", ten, {{"PeriodUnits", "ONCE"}}) +
                      EventSection("Daily", ten) +
                      EventSection("Every", ten - 7200, {{"PeriodUnits", "MINUTE"}}));
    CFixedClock clock(ten - 30);
    const qx_test::CClockSetWatch clockSet;
    auto loop = MakeLoop(1);
    // The clock at each tick: 10:00, back two minutes to 09:59, 10:00 again, an hour back.
    const TimeValue script[] = {ten, ten - 60, ten, ten - 3600};
    std::vector<std::vector<std::string>> ranAt;
    std::size_t tick = 0;
    PauseHook = [&] {
        if (tick > 0)
            ranAt.push_back(std::exchange(Ran, {}));
        if (tick == std::size(script)) {
            Stop.Set();
            return;
        }
        clock.Set(script[tick++]);
    };
    loop->RunSchedule();
    if (clockSet.WasSet())
        GTEST_SKIP() << "the system clock was set during the test";
    using Names = std::vector<std::string>;
    EXPECT_EQ(ranAt,
              (std::vector<Names>{{"Once", "Daily", "Every"}, {"Every"}, {"Every"}, {"Every"}}));
}

// Through the loop's tick with the clock the test sets: a step back of three hours or more
// is a new time (the daily event counts from it and runs at 10:00 again; the one-time event
// still does not); forward, a step under three hours runs the missed occurrences one per
// minute, a larger one (a suspend, a clock put right by a day) skips them as a start does.
TEST_F(DispatchLoopTest, LargeStepsOfTheClockAreTakenAsANewTime) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Once", ten, {{"PeriodUnits", "ONCE"}}) +
                                      EventSection("Daily", ten) +
                                      EventSection("Hourly", ten, {{"PeriodUnits", "HOUR"}}));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    ASSERT_TRUE(loop->LoadSchedule(false));
    auto tickAt = [&](TimeValue now) {
        Ran.clear();
        clock.Set(now);
        loop->HandleTick();
        return Ran;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(tickAt(ten), (Names{"Once", "Daily", "Hourly"}));
    EXPECT_EQ(tickAt(ten - 4 * 3600), Names{}); // four hours back
    EXPECT_EQ(tickAt(ten - 4 * 3600 + 60), Names{});
    EXPECT_EQ(tickAt(ten), (Names{"Daily", "Hourly"}));

    // Two hours forward: the two missed hourly runs come one per minute.
    EXPECT_EQ(tickAt(ten + 2 * 3600 + 60), (Names{"Hourly"}));
    EXPECT_EQ(tickAt(ten + 2 * 3600 + 120), (Names{"Hourly"}));
    EXPECT_EQ(tickAt(ten + 2 * 3600 + 180), Names{});
    // A day forward: nothing of the day between runs; the next occurrences stand.
    EXPECT_EQ(tickAt(ten + 26 * 3600 + 240), Names{});
    EXPECT_EQ(loop->Events()[1].NextTime, ten + 2 * 86400);
    EXPECT_EQ(loop->Events()[2].NextTime, ten + 27 * 3600);
    EXPECT_EQ(tickAt(ten + 27 * 3600), (Names{"Hourly"}));
}

// A first start in an empty directory makes the schedule file without reporting it
// missing; a hand-written file without LogFile has each of its invalid events reported once,
// not again at the first minute.
TEST_F(DispatchLoopTest, AFirstStartReportsNoMissingFileAndEachInvalidEventOnce) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    CFixedClock clock(ten - 30);
    const std::string invalid = "[Event:Fortnightly]\nStartTime=14-12-2026 09:00\n"
                                "PeriodUnits=FORTNIGHT\nCmdLine=true\n";
    const struct {
        const char* what;
        std::optional<std::string> text; // none: no file
        std::vector<unsigned> reports;
    } cases[] = {
        {"no schedule file yet", std::nullopt, {1001, 1004}},
        {"no LogFile, an invalid event",
         "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n\n" + invalid,
         {1002, 1001, 1004}},
        {"no LogFile, seen",
         "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n\n" + invalid,
         {1002, 1001, 1004}},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        fs::remove(Schedule, ignored);
        if (c.text) {
            WriteText(Schedule, *c.text);
            chmod(Schedule.c_str(), 0644);
        }
        Reports.clear();
        auto loop = MakeLoop(1);
        int ticks = 0;
        PauseHook = [&] {
            // The first minute's tick, then the next minute's.
            clock.Set(ten + 60 * ticks);
            if (++ticks == 3)
                Stop.Set();
        };
        loop->RunSchedule();
        EXPECT_EQ(ReportCodes(), c.reports) << c.what;
        EXPECT_EQ(Status(), "CHANGES_SEEN") << c.what;
        EXPECT_NE(ReadText(Schedule).find("LogFile="), std::string::npos) << c.what;
    }
}

TEST_F(DispatchLoopTest, AStopWhilePausedEndsTheLoopWithoutHandlingTheTick) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Due", ten, {{"PeriodUnits", "MINUTE"}}));
    CFixedClock clock(ten);
    auto loop = MakeLoop(1);
    int pauses = 0;
    PauseHook = [&] {
        ++pauses;
        Stop.Set();
    };
    loop->RunSchedule();
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(Ran.empty());
    EXPECT_EQ(ReportCodes(), (std::vector<unsigned>{1001, 1004}));
}

TEST_F(DispatchLoopTest, MessageEventReachesTheTestTerminal) {
    CTestTerminal terminal;
    ASSERT_FALSE(terminal.Path.empty());
    const fs::path records = Work.Path / "utmp";
    WriteLoginRecord(records, "qxoperator", terminal.Line());
    CEnvironmentGuard recordFile("QX_UTMP_FILE", records.string());
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    WriteSchedule("CHANGES_MADE", EventSection("Notify", ten,
                                               {{"EventType", "MESSAGE"},
                                                {"CmdLine", " "},
                                                {"CmdParams", "Nightly scan finished"},
                                                {"UserToNotify", "qxoperator"}}));
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    clock.Set(ten);
    loop->HandleTick();
    EXPECT_EQ(Ran, (std::vector<std::string>{"Notify"}));
    EXPECT_NE(terminal.Read(true).find("Nightly scan finished"), std::string::npos);
}

// 200 programs started by one tick have all ended before the next tick; that tick leaves
// not one of them a zombie.
TEST_F(DispatchLoopTest, TwoHundredStartedProgramsLeaveNoZombieAfterTheNextTick) {
    const TimeValue ten = At(2026, 12, 9, 10, 0);
    std::string events;
    for (int i = 0; i < 200; ++i)
        events += EventSection("Quick " + std::to_string(i), ten, {{"LogAction", "NEVER"}});
    WriteSchedule("CHANGES_MADE", events);
    CFixedClock clock(ten - 30);
    auto loop = MakeLoop();
    loop->LoadSchedule(false);
    ASSERT_EQ(loop->Events().size(), 200u);
    clock.Set(ten);
    loop->HandleTick();

    // Programs that ended while later ones were started are reaped already; wait for the
    // rest.
    for (const auto& [pid, zombie] : ChildProcesses()) {
        siginfo_t info{};
        // Wait for the end but leave the child for the engine to reap.
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {
        }
    }
    clock.Set(ten + 60);
    loop->HandleTick();
    EXPECT_TRUE(ChildProcesses().empty());
    const std::string record = ReadText(Record);
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 200);
}

// Opening the schedule file judges the file as it is opened: each outcome with its reason,
// and a refused file is neither taken nor given a companion beside it.
TEST(ScheduleOpen, JudgesTheFileAsItIsOpened) {
    CTempDirectory work;
    const auto path = [&](const char* name) { return (work.Path / name).string(); };
    const auto file = [&](const char* name, const std::string& text, mode_t mode) {
        WriteText(work.Path / name, text);
        chmod(path(name).c_str(), mode);
    };
    file("sections.sdf", "[SchedulerSetup]\n", 0600);
    file("empty.sdf", "", 0600);
    file("blank.sdf", "\n; a comment\n", 0600);
    file("notes.sdf", "just notes\n", 0600);
    file("shared.sdf", "[SchedulerSetup]\n", 0620);
    fs::create_directories(work.Path / "directory.sdf");
    ASSERT_EQ(mkfifo(path("fifo.sdf").c_str(), 0600), 0);
    fs::create_symlink(work.Path / "sections.sdf", work.Path / "link.sdf");
    const bool root = geteuid() == 0;
    if (root) {
        file("stranger.sdf", "[SchedulerSetup]\n", 0600);
        ASSERT_EQ(chown(path("stranger.sdf").c_str(), 65534, 65534), 0);
    }

    const struct {
        const char* Name;
        ScheduleOpen Found;
        const char* Reason; // in Failure(); empty: none
        bool Companions;    // the file was taken: its lock companion is there
    } kCases[] = {
        {"sections.sdf", ScheduleOpen::Opened, "", true},
        {"missing.sdf", ScheduleOpen::NoSections, "has no sections yet: it is made now", true},
        {"empty.sdf", ScheduleOpen::NoSections, "has no sections: it is empty", true},
        {"blank.sdf", ScheduleOpen::NoSections, "has no sections: it is empty", true},
        {"notes.sdf", ScheduleOpen::NotASchedule, "has no sections: it is not a schedule file",
         true},
        {"directory.sdf", ScheduleOpen::NotRegular, "is not a regular file", false},
        {"fifo.sdf", ScheduleOpen::NotRegular, "is not a regular file", false},
        {"link.sdf", ScheduleOpen::Untrusted, "is a symbolic link", false},
        {"shared.sdf", ScheduleOpen::Untrusted, "shared.sdf", false},
        {"stranger.sdf", ScheduleOpen::Untrusted, "stranger.sdf", false},
    };
    for (const auto& c : kCases) {
        if (std::string(c.Name) == "stranger.sdf" && !root)
            continue;
        SCOPED_TRACE(c.Name);
        CScheduleFile schedule;
        EXPECT_EQ(schedule.OpenFile(path(c.Name)), c.Found);
        EXPECT_EQ(schedule.Found(), c.Found);
        EXPECT_EQ(IsRefused(c.Found), !c.Companions);
        if (*c.Reason == '\0')
            EXPECT_EQ(schedule.Failure(), "");
        else
            EXPECT_NE(schedule.Failure().find(c.Reason), std::string::npos) << schedule.Failure();
        EXPECT_EQ(fs::exists(fs::symlink_status(work.Path / (std::string(c.Name) + ".lock"))),
                  c.Companions);
        schedule.Close();
        // A look from outside the handshake finds the same.
        CScheduleFile look;
        look.Look(path(c.Name));
        EXPECT_EQ(IsRefused(look.Found()), IsRefused(c.Found));
    }

    // A schedule file in a directory that others can write (as /tmp itself) is refused as
    // one that another user could have put there.
    CScheduleFile shared;
    const ScheduleOpen found = shared.OpenFile((work.Path.parent_path() / "qx_sched.sdf").string());
    EXPECT_TRUE(found == ScheduleOpen::Untrusted ||
                (fs::status(work.Path.parent_path()).permissions() & fs::perms::others_write) ==
                    fs::perms::none);
}
