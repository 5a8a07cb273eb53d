/*
 * Checks CheckScheduleText, which reads the text of a schedule file against a fixed clock and
 * returns its problems, each with a line, an error or warning kind and a message, along with the
 * number of events that would run. The first test walks a table of texts and compares each problem
 * in order by line, kind and a fragment of its message, so the wording around the fragment may
 * change. The second test pins the full text that ProblemLine and CheckSummary build from a check,
 * in the form a compiler prints.
 */
#include "schedule_check.h"
#include "schedule_time.h"

#include <gtest/gtest.h>

namespace {

// "line kind text-fragment" of each problem, for compact expectations.
struct CExpected {
    std::size_t Line;
    ProblemKind Kind;
    // A fragment that must occur somewhere in the message, not the whole message.
    const char* Holds;
};

// One-letter aliases keep each expected problem on a short line of the table.
constexpr ProblemKind E = ProblemKind::Error;
constexpr ProblemKind W = ProblemKind::Warning;

const char* const kSetup = "[SchedulerSetup]\nFileStatus=CHANGES_MADE\n";

// The fixed present of every check: events dated 12-12-2026 are past and those dated 14-12-2026
// are still to come. The parse is dereferenced without a check because the text is a well-formed
// time.
TimeValue Now() {
    return *ParseScheduleTime("13-12-2026 12:00");
}

// Joins every problem as ProblemLine prints it, under a placeholder file name, to show the whole
// list when the count does not match.
std::string Describe(const CScheduleCheck& check) {
    std::string text;
    for (const CScheduleProblem& problem : check.Problems)
        text += ProblemLine("f", problem) + "\n";
    return text;
}

} // namespace

TEST(ScheduleCheck, ReportsEveryProblemWithItsLine) {
    const struct {
        const char* What;
        std::string Text;
        std::vector<CExpected> Problems;
        std::size_t Events;
    } kCases[] = {
        {"a good file",
         std::string(kSetup) + "\n[Event:Backup]\nStartTime=14-12-2026 23:00\nPeriodUnits=DAY\n"
                               "CmdLine=/usr/local/bin/backup.sh\nLogAction=always\n",
         {},
         1},
        {"no sections", "just text\n", {{0, E, "no sections"}}, 0},
        {"an empty file", "", {{0, E, "no sections"}}, 0},
        {"bad values, each on its line, and a missing one on the header",
         std::string(kSetup) + "[Event:A]\nStartTime=31-13-2026 10:00\nPeriodUnits=FORTNIGHT\n"
                               "EventType=SPAWN\nLogAction=SOMETIMES\n",
         {{3, E, "\"A\": CmdLine is missing"},
          {4, E, "cannot read StartTime=31-13-2026 10:00"},
          {5, E, "cannot read PeriodUnits=FORTNIGHT (it takes MINUTE"},
          {7, E, "cannot read LogAction=SOMETIMES"}},
         0},
        {"a misspelt key, with the key it most likely means",
         std::string(kSetup) + "[Event:A]\nStartTime=14-12-2026 10:00\nPeriodUnits=ONCE\n"
                               "CmdLine=true\nLogActon=ALWAYS\n; CmdLine=/old/one\n",
         {{7, W, "unknown key \"LogActon\" in the event \"A\" is ignored (did you mean LogAction?)"}},
         1},
        {"sections that look like events but are none",
         std::string(kSetup) + "[Event X]\nCmdLine=true\n[event:y]\n[Old Event:z]\n[Event:]\n"
                               "[Schedulersetings]\n",
         {{3, W, "[Event X] is no event section"},
          {5, W, "[event:y] is no event section"},
          {6, E, "[Old Event:z]: the section is not named \"Event:\""},
          {7, E, "[Event:]: the section is not named"},
          {8, W, "[Schedulersetings] is neither [SchedulerSetup] nor an event"}},
         0},
        {"two events whose names differ only in case",
         std::string(kSetup) + "[Event:Backup]\nStartTime=14-12-2026 10:00\nPeriodUnits=ONCE\n"
                               "CmdLine=true\n[Event:BACKUP]\nStartTime=14-12-2026 11:00\n",
         {{7, W, "the event \"BACKUP\" differs from the event \"Backup\" at line 3 only in case"}},
         1},
        {"a section and a key given twice",
         std::string(kSetup) + "[Event:A]\nStartTime=14-12-2026 10:00\nstarttime=15-12-2026 10:00\n"
                               "PeriodUnits=ONCE\nCmdLine=true\n[schedulersetup]\n",
         {{5, W, "starttime is given again: the engine uses the first, at line 4"},
          {8, W, "[schedulersetup] repeats the section at line 1"}},
         1},
        {"text after the minute, booleans and numbers that do not read as written",
         std::string(kSetup) + "[Event:A]\nStartTime=14-12-2026 11:39 PM\nPeriodUnits=DAY\n"
                               "Enabled=yes\nWindowType=tiny\nCmdLine=true\n",
         {{4, W, "\"PM\" after the minute of StartTime is ignored (times are on the 24-hour clock, e.g."},
          {6, W, "Enabled=yes reads as FALSE"},
          {7, W, "WindowType=tiny reads as NORMAL"}},
         1},
        {"a period the file cannot hold is an error, not read as another period",
         std::string(kSetup) + "[Event:A]\nStartTime=14-12-2026 10:00\nPeriodUnits=DAY\n"
                               "PeriodValue=65536\nCmdLine=true\n[Event:B]\n"
                               "StartTime=14-12-2026 10:00\nPeriodUnits=DAY\nPeriodValue=two\n"
                               "CmdLine=true\n",
         {{6, E, "the event \"A\": cannot read PeriodValue=65536"},
          {11, E, "the event \"B\": cannot read PeriodValue=two"}},
         0},
        {"a one-time event already past, an end before the start, an end already past",
         std::string(kSetup) +
             "[Event:Past]\nStartTime=12-12-2026 10:00\nPeriodUnits=ONCE\nCmdLine=true\n"
             "[Event:Backwards]\nStartTime=14-12-2026 10:00\nEndTime=13-12-2026 10:00\n"
             "PeriodUnits=DAY\nCmdLine=true\n"
             "[Event:Over]\nStartTime=01-12-2026 10:00\nEndTime=10-12-2026 10:00\n"
             "PeriodUnits=DAY\nCmdLine=true\n",
         {{4, W, "\"Past\": a one-time event whose time is past"},
          {9, W, "\"Backwards\": its end is not after its start"},
          {14, W, "\"Over\": its end is past"}},
         3},
        {"status, unknown setup keys, stray lines and keys before any section",
         "Orphan=1\n[SchedulerSetup]\nFileStatus=CHANGED\nLogfle=/tmp/x\n[Event:A]\n"
         "StartTime=14-12-2026 10:00\nPeriodUnits=ONCE\nCmdLine true\n",
         {{1, W, "\"Orphan\" stands before any section"},
          {3, W, "FileStatus=CHANGED is none of"},
          {4, W, "unknown key \"Logfle\" in [SchedulerSetup] is ignored (did you mean LogFile?)"},
          {5, E, "CmdLine is missing"},
          {8, W, "neither key=value nor a section header"}},
         0},
        {"CRLF and lone CR line ends count as the reader counts them, after a byte-order mark",
         "\xEF\xBB\xBF[SchedulerSetup]\r\nFileStatus=CHANGES_MADE\r[Event:A]\r\n"
         "StartTime=14-12-2026 10:00\r\nPeriodUnits=ONCE\r\nCmdLine=true\r\nLogAction=x\r\n",
         {{7, E, "cannot read LogAction=x"}},
         0},
        {"an over-long value is cut",
         std::string(kSetup) + "[Event:A]\nStartTime=14-12-2026 10:00\nPeriodUnits=ONCE\n"
                               "CmdLine=true\nCmdParams=" +
             std::string(300, 'p') + "\n",
         {{7, W, "only its first 259 characters count"}},
         1},
    };
    // The problem count is asserted, not just expected, so a mismatch ends the case before the
    // loop below indexes past the shorter list.
    for (const auto& c : kCases) {
        const CScheduleCheck check = CheckScheduleText(c.Text, Now());
        EXPECT_EQ(check.Events, c.Events) << c.What;
        ASSERT_EQ(check.Problems.size(), c.Problems.size()) << c.What << "\n" << Describe(check);
        for (std::size_t i = 0; i < c.Problems.size(); ++i) {
            const CScheduleProblem& problem = check.Problems[i];
            EXPECT_EQ(problem.Line, c.Problems[i].Line) << c.What << ": " << problem.Text;
            EXPECT_EQ(problem.Kind, c.Problems[i].Kind) << c.What << ": " << problem.Text;
            // Only a fragment has to match, so an expected text may stop mid-sentence, as "(it
            // takes MINUTE" does.
            EXPECT_NE(problem.Text.find(c.Problems[i].Holds), std::string::npos)
                << c.What << ": " << problem.Text;
        }
    }
}

TEST(ScheduleCheck, LinesAndSummaryReadAsCompilerMessages) {
    const CScheduleCheck check =
        CheckScheduleText("[SchedulerSetup]\n[Event:A]\nPeriodUnits=ONCE\nCmdLine=x\nfoo=1\n", Now());
    ASSERT_EQ(check.Problems.size(), 2u);
    EXPECT_EQ(ProblemLine("new.sdf", check.Problems[0]),
              "new.sdf:2: error: the event \"A\": StartTime is missing (it takes a time written "
              "day-month-year hour:minute, e.g. 05-06-2026 14:30); the engine skips this event");
    EXPECT_EQ(ProblemLine("new.sdf", check.Problems[1]),
              "new.sdf:5: warning: unknown key \"foo\" in the event \"A\" is ignored");
    EXPECT_EQ(CheckSummary("new.sdf", check), "new.sdf: 1 error, 1 warning; 0 events would run.");
    EXPECT_EQ(ProblemLine("x", CScheduleProblem{0, ProblemKind::Error, "t"}), "x: error: t");
}
