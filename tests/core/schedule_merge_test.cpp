// The three-way merge of the editor's Save as a table: each side written as "name:version"
// (the version is the event's description; "name:!text" is an event that cannot be read, its
// section's text given), the plan applied to the file's side as the editor applies it, and
// the result and the conflicts compared.

#include "schedule_merge.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Parses each "name:version" item into a merge event. An item with no colon makes find return
// npos, so both the name and the version become the whole item.
std::vector<CMergeEvent> Side(const std::vector<std::string>& items) {
    std::vector<CMergeEvent> side;
    for (const std::string& item : items) {
        const std::size_t colon = item.find(':');
        CMergeEvent event;
        event.Event.Name = item.substr(0, colon);
        const std::string version = item.substr(colon + 1);
        // A leading '!' marks the event as unreadable and keeps the rest as its section text, so
        // Description stays at its default. For example, "Bad:!x" gives Name "Bad", Readable false
        // and Text "x".
        if (!version.empty() && version[0] == '!') {
            event.Readable = false;
            event.Text = version.substr(1);
        } else {
            event.Event.Description = version;
        }
        side.push_back(event);
    }
    return side;
}

// Compares names case-insensitively, one byte at a time. Each char is cast to unsigned char
// because std::tolower needs a value that fits unsigned char. For example, "Job" and "JOB" match,
// but "Job" and "Jobs" fail on size.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What the file holds after the plan, as the editor applies it: a removed section goes, a
// written event is added at the end.
std::string Apply(std::vector<CMergeEvent> side, const CMergePlan& plan) {
    // Steps run in plan order, and within a step the removal comes before the write. A step that
    // removes and writes the same name therefore moves that event to the end. For example, in
    // "only the editor changed it", theirs A:1 B:1 becomes "B:1 A:2".
    for (const CMergeStep& step : plan.Steps) {
        // The removal matches names with SameName, so it drops every event whose name differs only
        // in case, such as "JOB" for a step that removes "Job".
        if (!step.Remove.empty())
            std::erase_if(
                side, [&](const CMergeEvent& e) { return SameName(e.Event.Name, step.Remove); });
        // A written event is appended as readable with empty text.
        if (step.Write)
            side.push_back({*step.Write, true, {}});
    }
    // Joins the events with single spaces in the same notation Side reads, so an unreadable event
    // prints as "name:!text". That lets the expected strings be compared directly.
    std::string text;
    for (const CMergeEvent& e : side)
        text += (text.empty() ? "" : " ") + e.Event.Name + ":" +
                (e.Readable ? e.Event.Description : "!" + e.Text);
    return text;
}

std::string Conflicts(const CMergePlan& plan) {
    // Indexed by the conflict kind's integer value, so these labels must follow the numeric order
    // of that enum's values.
    static const char* const kinds[] = {"changed both", "added both", "deleted here",
                                        "deleted there"};
    std::string text;
    // Conflicts are listed in plan order, separated by ", ", so an empty plan gives an empty
    // string.
    for (const CMergeConflictItem& c : plan.Conflicts)
        text += (text.empty() ? "" : ", ") + c.Name + " " + kinds[static_cast<int>(c.Kind)];
    return text;
}

TEST(ScheduleMergeTest, EventsTheEditorDidNotTouchComeFromTheFile) {
    // Each row gives the expected file text after applying the plan built with the editor winning
    // (MineWins) and with the file winning (TheirsWin). Conflicts is the one list expected from
    // both plans.
    const struct {
        const char* Case;
        std::vector<std::string> Base, Mine, Theirs;
        std::string MineWins, TheirsWin, Conflicts;
    } cases[] = {
        {"nothing changed", {"A:1"}, {"A:1"}, {"A:1"}, "A:1", "A:1", ""},
        {"the other writer added one", {"A:1"}, {"A:1"}, {"A:1", "B:1"}, "A:1 B:1", "A:1 B:1", ""},
        {"the editor deleted one, the other added one",
         {"A:1", "C:1"},
         {"A:1"},
         {"A:1", "C:1", "B:1"},
         "A:1 B:1",
         "A:1 B:1",
         ""},
        {"both added different events", {}, {"X:1"}, {"B:1"}, "B:1 X:1", "B:1 X:1", ""},
        {"only the editor changed it",
         {"A:1", "B:1"},
         {"A:2", "B:1"},
         {"A:1", "B:1"},
         "B:1 A:2",
         "B:1 A:2",
         ""},
        {"only the other writer changed it", {"A:1"}, {"A:1"}, {"A:2"}, "A:2", "A:2", ""},
        {"only the other writer deleted it",
         {"A:1", "B:1"},
         {"A:1", "B:1"},
         {"B:1"},
         "B:1",
         "B:1",
         ""},
        {"both made the same change", {"A:1"}, {"A:2"}, {"A:2"}, "A:2", "A:2", ""},
        {"both deleted it", {"A:1", "B:1"}, {"B:1"}, {"B:1"}, "B:1", "B:1", ""},
        {"both changed it differently", {"A:1"}, {"A:2"}, {"A:3"}, "A:2", "A:3", "A changed both"},
        {"both added it differently", {}, {"N:1"}, {"N:2"}, "N:1", "N:2", "N added both"},
        {"deleted here, changed there", {"A:1"}, {}, {"A:2"}, "", "A:2", "A deleted here"},
        {"changed here, deleted there", {"A:1"}, {"A:2"}, {}, "A:2", "", "A deleted there"},
        {"the editor renamed it while another was added",
         {"Old:1"},
         {"New:1"},
         {"Old:1", "B:1"},
         "B:1 New:1",
         "B:1 New:1",
         ""},
        {"names match without case: a new spelling is the editor's change",
         {"Job:1"},
         {"job:1"},
         {"JOB:1", "B:1"},
         "B:1 job:1",
         "JOB:1 B:1",
         "job changed both"},
        {"names match without case: the file's spelling stays when untouched",
         {"Job:1"},
         {"Job:1", "X:1"},
         {"JOB:1"},
         "JOB:1 X:1",
         "JOB:1 X:1",
         ""},
        {"an unreadable event the editor dropped goes",
         {"Bad:!x", "A:1"},
         {"A:1"},
         {"Bad:!x", "A:1"},
         "A:1",
         "A:1",
         ""},
        {"an unreadable event mended there is a conflict",
         {"Bad:!x"},
         {},
         {"Bad:!y"},
         "",
         "Bad:!y",
         "Bad deleted here"},
        {"an unreadable event added there stays",
         {},
         {"A:1"},
         {"Bad:!x"},
         "Bad:!x A:1",
         "Bad:!x A:1",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const auto base = Side(c.Base);
        const auto mine = Side(c.Mine);
        const auto theirs = Side(c.Theirs);
        // The last argument chooses which side wins a conflict. Both plans are applied to theirs,
        // because the editor writes onto the file's current contents.
        const CMergePlan mineWins = MergeEvents(base, mine, theirs, true);
        const CMergePlan theirsWin = MergeEvents(base, mine, theirs, false);
        EXPECT_EQ(Apply(theirs, mineWins), c.MineWins);
        EXPECT_EQ(Apply(theirs, theirsWin), c.TheirsWin);
        // The conflict list must not depend on which side wins.
        EXPECT_EQ(Conflicts(mineWins), c.Conflicts);
        EXPECT_EQ(Conflicts(theirsWin), c.Conflicts);
    }
}

// The snapshot of a real file: events read as the engine reads them, an unreadable one kept
// by its text, and a content that ignores the status alone.
TEST(ScheduleMergeTest, SnapshotContentIgnoresTheStatusOnly) {
    // Each run gets its own temporary directory, so the file written below starts fresh.
    const qx_test::CTempDirectory dir;
    const std::string path = dir.File("qx_sched.sdf");
    // "Good" has a start time the engine can read. "Bad" has the start time "never", so it should
    // come back unreadable with only its section body as text.
    const std::string events = "[Event:Good]\nStartTime=05-06-2030 23:00\nPeriodUnits=DAY\n"
                               "EventType=SPAWN\nCmdLine=/bin/true\n\n"
                               "[Event:Bad]\nStartTime=never\n\n";
    // Rewrites the whole file with the same events, changing only the FileStatus and LogFile
    // values.
    const auto write = [&](const std::string& status, const std::string& log) {
        qx_test::WriteText(path, "[SchedulerSetup]\nFileStatus=" + status + "\nLogFile=" + log +
                                     "\n\n" + events);
    };
    write("CHANGES_MADE", "/tmp/a.log");
    const CScheduleSnapshot first = ReadScheduleSnapshot(path);
    ASSERT_EQ(first.Events.size(), 2u);
    EXPECT_TRUE(first.Events[0].Readable);
    EXPECT_EQ(first.Events[0].Event.CmdLine, "/bin/true");
    EXPECT_FALSE(first.Events[1].Readable);
    EXPECT_EQ(first.Events[1].Event.Name, "Bad");
    // The kept text is the section's lines without the "[Event:Bad]" header or the blank line
    // after it.
    EXPECT_EQ(first.Events[1].Text, "StartTime=never\n");
    EXPECT_EQ(first.LogFile, "/tmp/a.log");

    // Only the status differs from the first write, so the content must stay equal.
    write("CHANGES_SEEN", "/tmp/a.log");
    EXPECT_EQ(ReadScheduleSnapshot(path).Content, first.Content);
    // Changing LogFile must change the content, which shows that the content does not skip the
    // whole setup section.
    write("CHANGES_SEEN", "/tmp/b.log");
    EXPECT_NE(ReadScheduleSnapshot(path).Content, first.Content);
}

} // namespace
