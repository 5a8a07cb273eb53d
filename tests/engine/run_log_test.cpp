/*
 * Tests the run log, which records an event's result as one line: a twenty-column local time, a
 * space, and a text from the resource library with the event name put in. The fixture pins the
 * zone to Europe/Amsterdam, loads libqx_schui.so for the texts, and points CRunLogTarget at a
 * temporary schedule file and default log; each test then fixes the clock. CRunLog reads the
 * schedule's LogFile key once per StartPass, expands environment variables in it, and opens the
 * file again for every line. Symlinks, hard links, FIFOs, directories, missing directories and a
 * blank LogFile all lose the line and touch nothing else.
 */
#include "run_log.h"

#include "clock.h"
#include "c_library_local_time.h"
#include "local_time.h"
#include "profile_file.h"
#include "resource_library.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tz_guard.h"

namespace {

using qx_test::ReadText;

// lstat, so a symlink counts as existing without its target being followed.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A temporary Windows directory with a schedule file, the resource library loaded, and the
// clock at 6 December 1996, 09:05:00 local time.
class RunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Dir.empty());
        ASSERT_TRUE(Texts.Load(std::string(QX_BIN_DIR) + "/libqx_schui.so"));
        Target = CRunLogTarget{Dir + "/qx_sched.sdf", Dir + "/qx_sched.log", &Texts};
        Event.Name = "Daily scan";
        Event.LogAction = LogAction::Always;
    }

    TimeValue At(int year, int month, int day, int hour, int minute, int second) {
        return MakeLocalTime(CLocalFields{year, month, day, hour, minute, second, 0}).value();
    }
    std::string Succeeded(const std::string& name) {
        std::string text = Texts.LoadString(kRunLogSucceededText, 100);
        return text.replace(text.find("%s"), 2, name);
    }

    // Members are initialised in declaration order: the zone is set first, and Dir is read from
    // Directory after it is created.
    CTzGuard Zone{"Europe/Amsterdam"};
    qx_test::CTempDirectory Directory;
    std::string Dir = Directory.Path.string();
    CResourceLibrary Texts;
    CRunLogTarget Target;
    CScheduleEvent Event;
};

} // namespace

// Only the first %s takes the name and %% becomes %, while a second %s and other specifiers stay
// as written; the text starts at character 21, after "DD-Mon-YYYY HH:MM:SS " and its space.
TEST_F(RunLogTest, LineFormatHasTheTwentyColumnTimeFieldAndTheResultText) {
    const struct {
        TimeValue Time;
        std::string Format;
        std::string Name;
        std::string Expected;
    } kCases[] = {
        {At(1996, 12, 6, 9, 5, 0), "Event \"%s\" ran.", "Daily scan",
         "06-Dec-1996 09:05:00 Event \"Daily scan\" ran.\n"},
        {At(2024, 2, 29, 23, 59, 59), "%s", "", "29-Feb-2024 23:59:59 \n"},
        {At(2001, 1, 1, 0, 0, 0), "100%% of %s; %d stays", "x",
         "01-Jan-2001 00:00:00 100% of x; %d stays\n"},
        {At(2001, 5, 7, 1, 2, 3), "%s %s", "a", "07-May-2001 01:02:03 a %s\n"},
        // The name is schedule text: no line break or escape sequence of it reaches the log,
        // and UTF-8 stays.
        {At(2001, 5, 7, 1, 2, 3), "[%s]", "two\nlines", "07-May-2001 01:02:03 [two?lines]\n"},
        {At(2001, 5, 7, 1, 2, 3), "Event \"%s\" ran.",
         "\x1b]0;pwned\x07" "Caf\xc3\xa9\xc2\x9b"
         "2J",
         "07-May-2001 01:02:03 Event \"?]0;pwned?Caf\xc3\xa9?2J\" ran.\n"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FormatRunLogLine(c.Time, c.Format, c.Name), c.Expected);
}

// The month is read at characters 3 to 5, after "DD-"; the locale is set back to C afterwards so
// later tests format as before.
TEST_F(RunLogTest, MonthNamesAreEnglishWhateverTheLocale) {
    const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    setlocale(LC_TIME, "de_DE.UTF-8"); // may not exist; the names must not depend on it
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(FormatRunLogLine(At(2010, month, 15, 12, 0, 0), "", "").substr(3, 3),
                  kMonths[month - 1]);
    setlocale(LC_TIME, "C");
}

// FailOnly writes only failures, Never and None write nothing, and Always writes the success or
// failure text; unlinking the log before each case lets a case that writes nothing be checked by
// the file not existing at all.
TEST_F(RunLogTest, LogActionDecidesWhetherALineIsWritten) {
    const struct {
        LogAction Action;
        bool Result;
        bool Written;
        unsigned Text;
    } kCases[] = {
        {LogAction::Always, true, true, kRunLogSucceededText},
        {LogAction::Always, false, true, kRunLogFailedText},
        {LogAction::FailOnly, true, false, 0},
        {LogAction::FailOnly, false, true, kRunLogFailedText},
        {LogAction::Never, true, false, 0},
        {LogAction::Never, false, false, 0},
        {LogAction::None, false, false, 0},
    };
    CFixedClock clock(At(1996, 12, 6, 9, 5, 0));
    for (const auto& c : kCases) {
        unlink(Target.DefaultLogPath.c_str());
        Event.LogAction = c.Action;
        // A fresh CRunLog per case with no StartPass call still finds the default log path.
        CRunLog(Target).LogResult(Event, c.Result);
        if (!c.Written) {
            EXPECT_FALSE(Exists(Target.DefaultLogPath)) << static_cast<int>(c.Action);
            continue;
        }
        std::string text = Texts.LoadString(c.Text, 100);
        text.replace(text.find("%s"), 2, "Daily scan");
        EXPECT_EQ(ReadText(Target.DefaultLogPath), "06-Dec-1996 09:05:00 " + text + "\n")
            << static_cast<int>(c.Action) << " " << c.Result;
    }
}

TEST_F(RunLogTest, LinesAreAppendedToTheLogFileTheScheduleFileNames) {
    CFixedClock clock(At(1996, 12, 6, 9, 5, 0));
    // No LogFile key: the default log beside the schedule file.
    EXPECT_TRUE(CRunLog(Target).WriteLine(Event, true));
    EXPECT_TRUE(CRunLog(Target).WriteLine(Event, true));
    EXPECT_EQ(ReadText(Target.DefaultLogPath), "06-Dec-1996 09:05:00 " + Succeeded("Daily scan") +
                                                   "\n" + "06-Dec-1996 09:05:00 " +
                                                   Succeeded("Daily scan") + "\n");
    struct stat st {};
    ASSERT_EQ(stat(Target.DefaultLogPath.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and restored at once; the
    // expected mode has it applied.
    const mode_t mask = umask(0);
    umask(mask);
    // Root's run log is private, as its schedule is; another user's is readable by all.
    EXPECT_EQ(st.st_mode & 0777, (geteuid() == 0 ? 0600u : 0644u) & ~static_cast<unsigned>(mask));

    // A LogFile holding an environment variable is expanded.
    setenv("QX_RUNLOG_TEST_DIR", Dir.c_str(), 1);
    // The %NAME% form is expanded from the environment, so the variable must be set before the key
    // is read.
    ASSERT_TRUE(WriteProfileString("SchedulerSetup", "LogFile", "%QX_RUNLOG_TEST_DIR%/named.log",
                                   Target.ScheduleFilePath));
    EXPECT_EQ(RunLogPath(Target), Dir + "/named.log");
    EXPECT_TRUE(CRunLog(Target).WriteLine(Event, true));
    EXPECT_EQ(ReadText(Dir + "/named.log"),
              "06-Dec-1996 09:05:00 " + Succeeded("Daily scan") + "\n");
    unsetenv("QX_RUNLOG_TEST_DIR");
}

// The path is looked up once per pass: a LogFile changed in the middle of a pass takes
// effect with the next pass, and every line of one pass goes to one path.
TEST_F(RunLogTest, EveryLineOfAPassGoesWhereTheScheduleNamedAtItsFirstLine) {
    CFixedClock clock(At(1996, 12, 6, 9, 5, 0));
    ASSERT_TRUE(WriteProfileString("SchedulerSetup", "LogFile", Dir + "/first.log",
                                   Target.ScheduleFilePath));
    CRunLog log(Target);
    log.StartPass();
    EXPECT_TRUE(log.WriteLine(Event, true));
    ASSERT_TRUE(WriteProfileString("SchedulerSetup", "LogFile", Dir + "/second.log",
                                   Target.ScheduleFilePath));
    EXPECT_TRUE(log.WriteLine(Event, true));
    const std::string line = "06-Dec-1996 09:05:00 " + Succeeded("Daily scan") + "\n";
    EXPECT_EQ(ReadText(Dir + "/first.log"), line + line);
    EXPECT_FALSE(Exists(Dir + "/second.log"));
    // The log itself is still opened for each line: one moved away between lines is made
    // again by the next.
    ASSERT_EQ(rename((Dir + "/first.log").c_str(), (Dir + "/first.log.1").c_str()), 0);
    EXPECT_TRUE(log.WriteLine(Event, true));
    EXPECT_EQ(ReadText(Dir + "/first.log"), line);

    // A new pass reads the key again and switches to second.log.
    log.StartPass();
    EXPECT_TRUE(log.WriteLine(Event, true));
    EXPECT_EQ(ReadText(Dir + "/second.log"), line);
}

// Each path returns false; the empty entry stores a single space as LogFile, which also fails
// instead of falling back to the default log.
TEST_F(RunLogTest, AnUnsafeOrUnopenableLogLosesTheLineAndNothingElse) {
    const std::string victim = Dir + "/victim";
    std::ofstream(victim) << "precious\n";
    ASSERT_EQ(symlink(victim.c_str(), (Dir + "/symlink.log").c_str()), 0);
    ASSERT_EQ(link(victim.c_str(), (Dir + "/hardlink.log").c_str()), 0);
    ASSERT_EQ(mkfifo((Dir + "/fifo.log").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((Dir + "/directory.log").c_str(), 0755), 0);
    for (const std::string& path :
         {Dir + "/symlink.log", Dir + "/hardlink.log", Dir + "/fifo.log", Dir + "/directory.log",
          Dir + "/no/such/dir/x.log", std::string()}) {
        ASSERT_TRUE(WriteProfileString("SchedulerSetup", "LogFile", path.empty() ? " " : path,
                                       Target.ScheduleFilePath));
        EXPECT_FALSE(CRunLog(Target).WriteLine(Event, false)) << path;
    }
    // The victim's unchanged content shows neither link was written through.
    EXPECT_EQ(ReadText(victim), "precious\n");
}
