// The schedule being edited, without a window or Qt: real files in a private directory, the
// user's answers given as plain functions, another writer played by the test between the
// editor's steps.

#include "edited_schedule.h"
#include "file_copy.h"

#include "schedule_file.h"
#include "test_files.h"

#include "qx_sch32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace {

using qx_test::CTempDirectory;
using qx_test::ReadText;
using qx_test::WriteText;

std::string EventSection(const std::string& name, const std::string& command = "/bin/true") {
    return "[Event:" + name +
           "]\nDescription=job\nStartTime=05-06-2030 23:00\nEndTime= \nWeekendDisable=FALSE\n"
           "Enabled=TRUE\nPeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\n"
           "StartDirectory=/tmp\nCmdLine=" +
           command +
           "\nCmdParams= \nProgDescription= \nWindowType=NORMAL\nTargetMachine=LOCAL\n"
           "UserToNotify= \nLogAction=ALWAYS\n\n";
}

std::string ScheduleText(const std::string& events) {
    return "[SchedulerSetup]\nLogFile=/tmp/qx_sched.log\nFileStatus=CHANGES_SEEN\n\n" + events;
}

bool Holds(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

// The settings (the save option) kept in the test's directory, not the user's.
class CConfigHome {
public:
    explicit CConfigHome(const std::string& path) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            Previous = old;
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~CConfigHome() {
        if (Previous)
            ::setenv("XDG_CONFIG_HOME", Previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    CConfigHome(const CConfigHome&) = delete;
    CConfigHome& operator=(const CConfigHome&) = delete;

private:
    std::optional<std::string> Previous;
};

// A schedule file with two events, its working copy made as the editor makes it at start,
// and the schedule loaded from it. Every question the schedule asks is counted.
class EditedScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(Dir.File("cfg").c_str(), 0700);
        WriteText(SchedulePath, ScheduleText(EventSection("Alpha") + EventSection("Beta")));
        std::string error;
        ASSERT_TRUE(ReplaceFileWithCopy(SchedulePath, WorkingPath, error)) << error;
        CScheduleQuestions questions;
        questions.SaveNow = [this] {
            ++SaveNowAsked;
            return SaveNowAnswer;
        };
        questions.Conflicts = [this](const std::vector<CMergeConflictItem>& conflicts) {
            Conflicts = conflicts;
            return ConflictAnswer;
        };
        questions.Fault = [this](const CScheduleFault& fault) { Faults.push_back(fault); };
        Edited.emplace(SchedulePath, WorkingPath, questions);
        Edited->NoteScheduleRead();
        ASSERT_EQ(Edited->Reload(), 2);
    }

    // Another writer changes the schedule file meanwhile.
    void ChangeOutside(const std::function<void(CScheduleFile&)>& change) {
        CScheduleFile file(SchedulePath);
        ASSERT_TRUE(file.Reopen());
        change(file);
        ASSERT_TRUE(file.Close());
    }

    static CScheduleEvent EventWithCommand(const CScheduleEvent& from, const std::string& command) {
        CScheduleEvent event = from;
        event.CmdLine = command;
        return event;
    }

    CTempDirectory Dir;
    CConfigHome Config{Dir.File("cfg")};
    std::string SchedulePath = Dir.File("qx_sched.sdf");
    std::string WorkingPath = Dir.File("working.sdf");
    std::optional<CEditedSchedule> Edited;
    bool SaveNowAnswer = false;
    int SaveNowAsked = 0;
    ConflictChoice ConflictAnswer = ConflictChoice::Mine;
    std::vector<CMergeConflictItem> Conflicts;
    std::vector<CScheduleFault> Faults;
};

// The save option decides where a single change goes: the working copy always gets it with
// CHANGES_MADE; the schedule file at once with option 0 or a "save now" answer to option 2,
// otherwise it waits for Save and the schedule file keeps its text.
TEST_F(EditedScheduleTest, ASingleChangeFollowsTheSaveOptionAndTheSaveNowAnswer) {
    const struct {
        const char* Case;
        int Option;
        bool Answer;
        int Asked;
        bool ToSchedule;
    } cases[] = {
        {"option 0 writes at once", 0, false, 0, true},
        {"option 1 waits for Save", 1, true, 0, false},
        {"option 2 answered save now", 2, true, 1, true},
        {"option 2 answered no keeps the file", 2, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        ASSERT_NE(Scheduler_WriteSaveOption(c.Option), 0);
        SaveNowAnswer = c.Answer;
        SaveNowAsked = 0;
        const std::string before = ReadText(SchedulePath);

        CScheduleEvent gamma = *Edited->FindEvent("Alpha");
        gamma.Name = "Gamma";
        const auto added = Edited->Add(gamma);

        EXPECT_TRUE(added.Done);
        EXPECT_EQ(added.Pending, !c.ToSchedule);
        EXPECT_EQ(SaveNowAsked, c.Asked);
        EXPECT_TRUE(Holds(ReadText(WorkingPath), "[Event:Gamma]"));
        EXPECT_TRUE(Holds(ReadText(WorkingPath), "FileStatus=CHANGES_MADE"));
        if (c.ToSchedule) {
            EXPECT_TRUE(Holds(ReadText(SchedulePath), "[Event:Gamma]"));
            EXPECT_TRUE(Holds(ReadText(SchedulePath), "FileStatus=CHANGES_MADE"));
            EXPECT_TRUE(Edited->KnowsSchedule()) << "the editor's own change is no outside change";
        } else {
            EXPECT_EQ(ReadText(SchedulePath), before);
        }
        EXPECT_TRUE(Faults.empty());
    }
}

// A load keeps what it parsed of the working copy for the next one, which must still read
// the working copy as it is then: a copy renamed over it (as Open does) or a rewrite in place
// is loaded afresh, and a load with nothing changed in between loads the same events.
TEST_F(EditedScheduleTest, EachLoadReadsTheWorkingCopyAsItIsNow) {
    const struct {
        const char* Case;
        bool Renamed;
        std::string Events;
        std::vector<std::string> Loaded;
    } cases[] = {
        {"replaced by a copy", true, EventSection("Gamma"), {"Gamma"}},
        {"rewritten in place", false, EventSection("Delta") + EventSection("Alpha"),
         {"Delta", "Alpha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        if (c.Renamed) {
            const std::string other = Dir.File("other.sdf");
            WriteText(other, ScheduleText(c.Events));
            std::string error;
            ASSERT_TRUE(ReplaceFileWithCopy(other, WorkingPath, error)) << error;
        } else {
            WriteText(WorkingPath, ScheduleText(c.Events));
        }
        for (int load = 0; load < 2; ++load) {
            ASSERT_EQ(Edited->Reload(), c.Loaded.size());
            for (std::size_t i = 0; i < c.Loaded.size(); ++i)
                EXPECT_EQ(Edited->Events()[i]->Name, c.Loaded[i]);
        }
        EXPECT_TRUE(Holds(ReadText(WorkingPath), "FileStatus=CHANGES_SEEN"));
        EXPECT_TRUE(Faults.empty());
    }
}

// Save after another writer changed the schedule file keeps both sides: the other writer's
// new event and the editor's; an event both changed is settled by the answer, and Cancel
// leaves the file as the other writer left it.
TEST_F(EditedScheduleTest, SaveMergesAConcurrentOutsideChange) {
    const struct {
        const char* Case;
        ConflictChoice Answer;
        CEditedSchedule::SaveResult Result;
        const char* BetaCommand; // what the schedule file holds for the event both changed
    } cases[] = {
        {"the editor's version", ConflictChoice::Mine, CEditedSchedule::SaveResult::SavedMerged,
         "/bin/mine"},
        {"the other writer's version", ConflictChoice::Theirs,
         CEditedSchedule::SaveResult::SavedMerged, "/bin/theirs"},
        {"cancelled", ConflictChoice::Cancel, CEditedSchedule::SaveResult::Failed, "/bin/theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        ASSERT_NE(Scheduler_WriteSaveOption(1), 0);
        ConflictAnswer = c.Answer;
        CScheduleEvent mine = *Edited->FindEvent("Alpha");
        mine.Name = "Mine";
        ASSERT_TRUE(Edited->Add(mine).Pending);
        ASSERT_TRUE(Edited->Reload());
        const CScheduleEvent beta = *Edited->FindEvent("Beta");
        ASSERT_TRUE(Edited->Replace(beta, EventWithCommand(beta, "/bin/mine")).Pending);
        ASSERT_TRUE(Edited->Reload());

        ChangeOutside([&](CScheduleFile& file) {
            CScheduleEvent theirs = beta;
            theirs.Name = "Theirs";
            file.WriteEvent("Theirs", theirs);
            file.WriteEvent("Beta", EventWithCommand(beta, "/bin/theirs"));
        });
        const std::string outside = ReadText(SchedulePath);

        ASSERT_TRUE(Edited->SaveAll());
        EXPECT_EQ(Edited->SaveToSchedule(), c.Result);

        ASSERT_EQ(Conflicts.size(), 1u);
        EXPECT_EQ(Conflicts[0].Name, "Beta");
        EXPECT_EQ(Conflicts[0].Kind, MergeConflict::ChangedBoth);
        const std::string saved = ReadText(SchedulePath);
        if (c.Answer == ConflictChoice::Cancel) {
            EXPECT_EQ(saved, outside);
            continue;
        }
        EXPECT_TRUE(Holds(saved, "[Event:Theirs]")) << saved;
        EXPECT_TRUE(Holds(saved, "[Event:Mine]")) << saved;
        EXPECT_TRUE(Holds(saved, "[Event:Alpha]"));
        EXPECT_TRUE(Holds(saved, std::string("CmdLine=") + c.BetaCommand)) << saved;
        // The merged file is what the editor shows and merges against from now on.
        ASSERT_NE(Edited->FindEvent("Theirs"), nullptr);
        EXPECT_EQ(Edited->FindEvent("Beta")->CmdLine, c.BetaCommand);
        EXPECT_TRUE(Edited->KnowsSchedule());
        EXPECT_FALSE(Edited->OfferReload([] { return true; })) << "its own save offered to load";
        EXPECT_TRUE(Faults.empty());
    }
}

// Another writer's change is offered for loading once; a yes loads it into the working copy
// and the events, and the next change is offered again.
TEST_F(EditedScheduleTest, AnOutsideChangeIsOfferedOnceAndLoadedOnYes) {
    int asked = 0;
    const auto no = [&] {
        ++asked;
        return false;
    };
    const auto yes = [&] {
        ++asked;
        return true;
    };
    EXPECT_FALSE(Edited->OfferReload(no)) << "nothing changed";
    EXPECT_EQ(asked, 0);

    ChangeOutside([](CScheduleFile& file) { file.DeleteEvent("Alpha"); });
    EXPECT_FALSE(Edited->OfferReload(no));
    EXPECT_FALSE(Edited->OfferReload(no));
    EXPECT_EQ(asked, 1) << "the same change is offered once";
    EXPECT_NE(Edited->FindEvent("Alpha"), nullptr) << "a no loads nothing";

    ChangeOutside([](CScheduleFile& file) { file.DeleteEvent("Beta"); });
    EXPECT_TRUE(Edited->OfferReload(yes));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Edited->Events().empty());
    EXPECT_FALSE(Holds(ReadText(WorkingPath), "[Event:"));
    EXPECT_FALSE(Edited->OfferReload(yes)) << "the loaded file is known";
    EXPECT_EQ(asked, 2);
}

// Save As makes the new file the schedule; a file that cannot be written keeps the old one
// and says which file failed. Load makes the chosen file the schedule.
TEST_F(EditedScheduleTest, SaveAsAndLoadChangeThePathOnlyWhenTheyWork) {
    const std::string copy = Dir.File("copy.sdf");
    ASSERT_TRUE(Edited->SaveAs(copy));
    EXPECT_EQ(Edited->SchedulePath(), copy);
    EXPECT_TRUE(Holds(ReadText(copy), "[Event:Beta]"));

    const std::string locked = Dir.File("locked.sdf");
    WriteText(locked, ScheduleText(""));
    ::chmod(locked.c_str(), 0444);
    EXPECT_FALSE(Edited->SaveAs(locked));
    EXPECT_EQ(Edited->SchedulePath(), copy);
    ASSERT_EQ(Faults.size(), 1u);
    EXPECT_EQ(Faults[0].What, CScheduleFault::Kind::CannotSave);
    EXPECT_EQ(Faults[0].Path, locked);
    EXPECT_EQ(ReadText(locked), ScheduleText(""));

    const std::string other = Dir.File("other.sdf");
    WriteText(other, ScheduleText(EventSection("Other")));
    ASSERT_TRUE(Edited->Load(other));
    EXPECT_EQ(Edited->SchedulePath(), other);
    ASSERT_EQ(Edited->Events().size(), 1u);
    EXPECT_EQ(Edited->Events()[0]->Name, "Other");
    EXPECT_EQ(Faults.size(), 1u);
}

} // namespace
