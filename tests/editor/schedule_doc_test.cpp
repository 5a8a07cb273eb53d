// The schedule document on real files: the working copy and the schedule file are read back
// from the disk after every operation, message boxes and dialogs are answered through the
// framework's modal answers, and dialogs are driven through their real widgets.

#include "editor_fixture.h"

#include "framework/dialog.h"
#include "locale_date_time.h"
#include "main_frame.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include "clock.h"
#include "profile_file.h"
#include "profile_wait.h"
#include "schedule_file.h"
#include "tz_guard.h"

#include "qx_sch32.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>

#include <sys/stat.h>

namespace {

// Builds one event section whose values the tests read back: CmdLine is /bin/true, PeriodUnits=DAY
// and PeriodValue=1 are the exact texts that later tests overwrite, and the StartTime line is 26
// characters long ("StartTime=" plus a 16-character value), which is the length replaced when a
// start time is broken on purpose.
std::string EventSection(const std::string& name) {
    return "[Event:" + name +
           "]\n"
           "Description=" +
           name +
           " job\n"
           "StartTime=05-06-2030 23:00\n"
           "EndTime= \n"
           "WeekendDisable=FALSE\n"
           "Enabled=TRUE\n"
           "PeriodUnits=DAY\n"
           "PeriodValue=1\n"
           "EventType=SPAWN\n"
           "StartDirectory=/tmp\n"
           "CmdLine=/bin/true\n"
           "CmdParams= \n"
           "ProgDescription= \n"
           "WindowType=NORMAL\n"
           "TargetMachine=LOCAL\n"
           "UserToNotify= \n"
           "LogAction=ALWAYS\n\n";
}

// Puts the SchedulerSetup section first with the given FileStatus, then one section per name in
// the order given, so the order of names is the order of sections in the file.
std::string ScheduleText(const std::vector<std::string>& names, const std::string& status) {
    std::string text = "[SchedulerSetup]\nLogFile=/tmp/qx_sched.log\nFileStatus=" + status + "\n\n";
    for (const auto& name : names)
        text += EventSection(name);
    return text;
}

// Every field here differs from EventSection's values (hourly period, /bin/echo, fail-only
// logging), so a test can tell an event added through the document from one loaded from the file;
// PeriodUnit::Hour is expected to be written as "HOUR".
CScheduleEvent MakeEvent(const std::string& name) {
    CScheduleEvent event;
    event.Name = name;
    event.Description = "made by the test";
    event.SetStartTime("07-08-2031 06:15");
    event.SetPeriodUnits(static_cast<std::int32_t>(PeriodUnit::Hour));
    event.SetPeriodValue(2u);
    event.EventType = EventType::Spawn;
    event.CmdLine = "/bin/echo";
    event.WindowType = WindowType::Normal;
    event.LogAction = LogAction::FailOnly;
    return event;
}

// Answers the save-confirmation dialog through its widgets.
std::function<void(QDialog&)> AnswerSaveChange(bool saveNow, bool doNotAskAgain) {
    // The lambda captures both flags by value, so it stays valid after this function returns and
    // runs only when the document opens the dialog; it picks one of the two radio buttons by
    // saveNow, sets the check box, and clicks OK.
    return [=](QDialog& dialog) {
        auto* choice = Control<QRadioButton>(dialog, saveNow ? 1107 : 1108);
        auto* doNotAsk = Control<QCheckBox>(dialog, 1109);
        auto* ok = Control<QPushButton>(dialog, 1);
        // Stops the answer if any control is missing, so the test does not dereference a null
        // pointer.
        ASSERT_TRUE(choice && doNotAsk && ok) << "dialog 136 lacks its controls";
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Save Change");
        choice->setChecked(true);
        doNotAsk->setChecked(doNotAskAgain);
        ok->click();
    };
}

// A document on a schedule file in the world's Windows directory, with its working copy.
class ScheduleDocTest : public ::testing::Test {
protected:
    // Writes the schedule file, builds a fresh application, and creates the working copy from that
    // file before the document exists, because the document is built on the working copy's path;
    // Reload then fills the event list from the working copy.
    void Open(const std::vector<std::string>& names, const std::string& status = "CHANGES_SEEN") {
        Schedule = World.Path("win/qx_sched.sdf");
        WriteFile(Schedule, ScheduleText(names, status));
        App = std::make_unique<CScheduleApp>();
        App->SchedulePath = Schedule;
        std::string error;
        // A failed working copy ends the test here with the error text, since every later check
        // reads that file.
        ASSERT_TRUE(App->WorkingCopy().Create(Schedule, error)) << error;
        App->WorkingCopyPath = App->WorkingCopy().Path();
        MakeDoc();
        Doc->Reload();
    }
    // The document on the application's paths, followed by the application.
    void MakeDoc() {
        // The document takes both paths by value from the application at this moment, so a test
        // that recreates the working copy must call MakeDoc again to point a document at the new
        // path.
        Doc = std::make_unique<CScheduleDoc>(App->SchedulePath, App->WorkingCopyPath);
        App->ConnectDocument(*Doc);
    }
    // Reads the file from the disk each time, so every check sees what the last operation actually
    // wrote, not a cached text.
    std::string Working() const { return ReadFile(App->WorkingCopyPath); }
    std::string Stored() const { return ReadFile(Schedule); }

    CEditorWorld World;
    std::string Schedule;
    std::unique_ptr<CScheduleApp> App;
    std::unique_ptr<CScheduleDoc> Doc;
};

// Three names in a mixed case order show that the list keeps file order rather than sorting; the
// middle event's CmdLine shows the fields come from EventSection.
TEST_F(ScheduleDocTest, ReloadReadsEveryEventOfTheWorkingCopyInFileOrder) {
    Open({"Nightly scan", "backup", "Zeta"});
    ASSERT_EQ(Doc->Events().size(), 3u);
    EXPECT_EQ(Doc->Events()[0]->Name, "Nightly scan");
    EXPECT_EQ(Doc->Events()[1]->Name, "backup");
    EXPECT_EQ(Doc->Events()[2]->Name, "Zeta");
    EXPECT_EQ(Doc->Events()[1]->CmdLine, "/bin/true");
    EXPECT_FALSE(Doc->IsModified());
}

// Each single change under the three save options: the working copy always changes and
// says CHANGES_MADE; the schedule file changes at once only with option 0 or a "save now"
// answer, and otherwise only when Save copies the working copy over it.
TEST_F(ScheduleDocTest, AddEventFollowsTheSaveOption) {
    // Each case gives the save option written to the settings, whether a Save Change dialog is
    // expected, which answer it gets, and whether the schedule file gains the event without a
    // Save.
    const struct {
        const char* Case;
        int Option;
        bool Ask;
        bool SaveNow;
        bool ScheduleChangesAtOnce;
    } cases[] = {
        {"option 0 saves at once", 0, false, false, true},
        {"option 1 waits for Save", 1, false, false, false},
        {"option 2 answered save now", 2, true, true, true},
        {"option 2 answered keep", 2, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Open({"First"});
        // The test needs a nonzero result from writing the option before it can trust the option
        // under test.
        ASSERT_NE(Scheduler_WriteSaveOption(c.Option), 0);
        CModalAnswers answers;
        if (c.Ask)
            answers.Dialogs.push_back(AnswerSaveChange(c.SaveNow, false));

        EXPECT_TRUE(Doc->AddEvent(MakeEvent("Second")));

        EXPECT_EQ(answers.DialogsShown.size(), c.Ask ? 1u : 0u);
        EXPECT_TRUE(answers.Shown.empty());
        EXPECT_EQ(Doc->Events().size(), 2u);
        EXPECT_TRUE(HasSection(Working(), "Event:Second"));
        EXPECT_EQ(HasSection(Stored(), "Event:Second"), c.ScheduleChangesAtOnce);
        // The modified flag and the Save command follow each other: both are set exactly when the
        // schedule file still lacks the change.
        EXPECT_EQ(Doc->IsModified(), !c.ScheduleChangesAtOnce);
        EXPECT_EQ(Doc->CanSave(), !c.ScheduleChangesAtOnce);
        // When the change reached the schedule file, the status written into it is CHANGES_MADE
        // and the new event's period unit reads HOUR; otherwise the stored status stays
        // CHANGES_SEEN until OnFileSave copies the working copy over.
        if (c.ScheduleChangesAtOnce) {
            EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
            EXPECT_EQ(KeyOf(Stored(), "Event:Second", "PeriodUnits"), "HOUR");
        } else {
            EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_SEEN");
            EXPECT_TRUE(Doc->OnFileSave());
            EXPECT_TRUE(HasSection(Stored(), "Event:Second"));
            EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
            EXPECT_FALSE(Doc->IsModified());
        }
        // The event loaded at the start must survive in the schedule file under every option.
        EXPECT_TRUE(HasSection(Stored(), "Event:First"));
        // The document goes before the application so that it never outlives the application it
        // was connected to; without this, the next Open would replace App while the old document
        // still exists.
        Doc.reset();
        App.reset();
    }
}

// Save rewrites the working copy from the document's list: every event of the list once, in
// list order, with its latest values, and no event the list no longer holds.
TEST_F(ScheduleDocTest, SaveLeavesExactlyTheDocumentsEvents) {
    // Option 1 keeps all three changes in the working copy until the single OnFileSave below.
    Open({"A", "B", "C"});
    Scheduler_WriteSaveOption(1);
    EXPECT_TRUE(Doc->DeleteEventByName("A", true));
    EXPECT_TRUE(Doc->AddEvent(MakeEvent("D")));
    Doc->SetEnabled({"B"}, false);
    EXPECT_TRUE(Doc->OnFileSave());
    // A is gone, B and C keep their places, and D, added last, comes after them.
    EXPECT_EQ(ReadProfileSectionNames(Schedule),
              (std::vector<std::string>{"SchedulerSetup", "Event:B", "Event:C", "Event:D"}));
    EXPECT_EQ(KeyOf(Stored(), "Event:B", "Enabled"), "FALSE");
    // After a save the two files are identical, byte for byte.
    EXPECT_EQ(Stored(), Working());
}

TEST_F(ScheduleDocTest, DoNotAskAgainStoresTheChoiceAndLaterChangesDoNotAsk) {
    Open({"First"});
    Scheduler_WriteSaveOption(2);
    CModalAnswers answers;
    // The answer is "keep" with the do-not-ask box ticked; the expected stored option afterwards
    // is 1, the option that waits for Save.
    answers.Dialogs.push_back(AnswerSaveChange(false, true));
    Doc->AddEvent(MakeEvent("Second"));
    EXPECT_EQ(Scheduler_ReadSaveOption(), 1);

    // No second answer is queued, and the dialog count stays at 1, so this deletion runs under the
    // stored option 1 without a dialog: the working copy loses First, the schedule file keeps it,
    // and the document stays modified.
    Doc->DeleteEventByName("First", true);
    EXPECT_EQ(answers.DialogsShown.size(), 1u);
    EXPECT_FALSE(HasSection(Working(), "Event:First"));
    EXPECT_TRUE(HasSection(Stored(), "Event:First"));
    EXPECT_TRUE(Doc->IsModified());
}

TEST_F(ScheduleDocTest, SettingSeveralEventsEnabledAsksOnceAndWritesThemAll) {
    Open({"A", "B", "C", "D"});
    Scheduler_WriteSaveOption(2);
    CModalAnswers answers;
    answers.Dialogs.push_back(AnswerSaveChange(true, false));
    // Three events are changed with one call, and only one dialog answer is queued; the count of 1
    // shows the question is asked once for the whole set, and "save now" puts all three into both
    // files while B stays TRUE.
    Doc->SetEnabled({"A", "C", "D"}, false);
    EXPECT_EQ(answers.DialogsShown.size(), 1u);
    for (const char* name : {"A", "C", "D"}) {
        EXPECT_EQ(KeyOf(Working(), std::string("Event:") + name, "Enabled"), "FALSE") << name;
        EXPECT_EQ(KeyOf(Stored(), std::string("Event:") + name, "Enabled"), "FALSE") << name;
        EXPECT_FALSE(Doc->FindEvent(name)->Enabled);
    }
    EXPECT_EQ(KeyOf(Stored(), "Event:B", "Enabled"), "TRUE");
    EXPECT_FALSE(Doc->IsModified());
}

TEST_F(ScheduleDocTest, ReplaceAndDeleteReachBothFilesWithOptionZero) {
    Open({"Old", "Other"});
    Scheduler_WriteSaveOption(0);
    CModalAnswers answers;
    // The old event is copied out before ReplaceEvent, so the test does not hold a pointer into
    // the list while it is being replaced.
    const CScheduleEvent old = *Doc->FindEvent("Old");
    CScheduleEvent renamed = MakeEvent("New name");
    EXPECT_TRUE(Doc->ReplaceEvent(old, renamed));
    // Replacing under a new name removes the old section from both files rather than leaving it
    // beside the new one.
    for (const std::string& text : {Working(), Stored()}) {
        EXPECT_FALSE(HasSection(text, "Event:Old"));
        EXPECT_EQ(KeyOf(text, "Event:New name", "CmdLine"), "/bin/echo");
    }
    EXPECT_TRUE(Doc->DeleteEventByName("Other", true));
    EXPECT_FALSE(HasSection(Stored(), "Event:Other"));
    ASSERT_EQ(Doc->Events().size(), 1u);
    EXPECT_EQ(Doc->Events()[0]->Name, "New name");
    EXPECT_TRUE(answers.Shown.empty());
}

// A replacement that cannot be written (a line break in a value) must not lose the event
// it replaces, in either file.
TEST_F(ScheduleDocTest, AFailedReplacementKeepsTheOldEvent) {
    // One case keeps the name and one renames, because a rename must remove a section and a
    // same-name replacement must overwrite one; in both, the newline in Description makes the
    // write fail.
    for (const std::string newName : {"Kept", "Renamed"}) {
        SCOPED_TRACE(newName);
        Open({"Kept"});
        Scheduler_WriteSaveOption(0);
        const CScheduleEvent old = *Doc->FindEvent("Kept");
        CScheduleEvent broken = MakeEvent(newName);
        broken.Description = "two\nlines";
        EXPECT_FALSE(Doc->ReplaceEvent(old, broken));
        // Both files still hold the original /bin/true event and the document can still find it.
        EXPECT_EQ(KeyOf(Working(), "Event:Kept", "CmdLine"), "/bin/true");
        EXPECT_EQ(KeyOf(Stored(), "Event:Kept", "CmdLine"), "/bin/true");
        ASSERT_NE(Doc->FindEvent("Kept"), nullptr);
        Doc.reset();
        App.reset();
    }
}

// The list is filled with exactly 1000 events, the count at which AddEvent is expected to refuse;
// the test expects one message box with the resource string compared below and no change on the
// disk or in the list.
TEST_F(ScheduleDocTest, TheThousandAndFirstEventIsRefusedWithAMessage) {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back("Event " + std::to_string(i));
    Open(names);
    ASSERT_EQ(Doc->Events().size(), 1000u);
    Scheduler_WriteSaveOption(0);
    const std::string before = Stored();
    CModalAnswers answers;
    EXPECT_FALSE(Doc->AddEvent(MakeEvent("One too many")));
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(63058));
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(HasSection(Working(), "Event:One too many"));
    EXPECT_EQ(Doc->Events().size(), 1000u);
}

// A schedule written by another tool with more events than the limit still loads whole,
// so that saving it cannot drop any.
TEST_F(ScheduleDocTest, AScheduleWithMoreThanAThousandEventsLoadsWhole) {
    // 1001 events are written straight into the file, one more than AddEvent accepts; loading
    // keeps all of them.
    std::vector<std::string> names;
    for (int i = 0; i < 1001; ++i)
        names.push_back("E" + std::to_string(i));
    Open(names);
    EXPECT_EQ(Doc->Events().size(), 1001u);
}

TEST_F(ScheduleDocTest, AnUnreadableEventIsReportedAndDropped) {
    const struct {
        const char* Case;
        int Answer;
        bool StartupResult;
    } cases[] = {{"OK goes on", IDOK, true}, {"Cancel stops the start-up", IDCANCEL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Schedule = World.Path("win/qx_sched.sdf");
        std::string text = ScheduleText({"Good", "Bad", "Also good"}, "CHANGES_SEEN");
        // The search starts at the Bad section, so only that event's PeriodUnits line is replaced;
        // 15 is the length of "PeriodUnits=DAY", and FORTNIGHT is a unit the loader cannot read.
        text.replace(text.find("PeriodUnits=DAY", text.find("[Event:Bad]")), 15,
                     "PeriodUnits=FORTNIGHT");
        WriteFile(Schedule, text);
        CModalAnswers answers;
        answers.Messages.push_back(c.Answer);
        CScheduleApp app;
        app.SchedulePath = Schedule;
        std::string error;
        ASSERT_TRUE(app.WorkingCopy().Create(Schedule, error));
        app.WorkingCopyPath = app.WorkingCopy().Path();
        CScheduleDoc doc(app.SchedulePath, app.WorkingCopyPath);
        app.ConnectDocument(doc);
        // Reload returns 2 here, the count of events that could be read (Good and Also good), and
        // Also good moves up to index 1 because Bad is dropped.
        EXPECT_EQ(doc.Reload(), 2);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_NE(answers.Shown[0].Text.find("'Bad'"), std::string::npos);
        // The load report offers OK and Cancel with an exclamation icon, and its text names the
        // unreadable event in quotes.
        EXPECT_EQ(answers.Shown[0].Type, MB_OKCANCEL | MB_ICONEXCLAMATION);
        EXPECT_EQ(app.StartupResult, c.StartupResult);
        EXPECT_EQ(doc.Events()[1]->Name, "Also good");
    }
}

// Many unreadable events are named in one message after the load, not one box each: the
// first ten with the reason, the rest counted, every name cut to a length a box can show.
TEST_F(ScheduleDocTest, ManyUnreadableEventsAreListedInOneMessage) {
    // A name of 100005 characters checks that the one message stays short: it must be cut before
    // the report is built.
    const std::string longName = "Long " + std::string(100000, 'n');
    std::vector<std::string> names = {"Good", longName};
    for (int i = 1; i <= 12; ++i)
        names.push_back("Bad " + std::to_string(i));
    names.push_back("Also good");
    std::string text = ScheduleText(names, "CHANGES_SEEN");
    // The loop skips index 0 (Good) and the last name (Also good), so the long name and Bad 1 to
    // Bad 12 are broken: 13 events. The first ten named are the long name and Bad 1 to Bad 9, so
    // Bad 9 appears, Bad 10 does not, and Bad 10 to 12 make "... and 3 more.".
    for (std::size_t i = 1; i + 1 < names.size(); ++i) {
        const auto section = text.find("[Event:" + names[i] + "]");
        // 13 is the length of "PeriodValue=1", found from the start of this event's section so no
        // other event's line is touched.
        text.replace(text.find("PeriodValue=1", section), 13, "PeriodValue=65537");
    }
    Schedule = World.Path("win/qx_sched.sdf");
    WriteFile(Schedule, text);
    // The same file is loaded twice, with OK and with Cancel, to check that only the start-up
    // result depends on the answer.
    for (const int answer : {IDOK, IDCANCEL}) {
        CModalAnswers answers;
        answers.Messages.push_back(answer);
        CScheduleApp app;
        app.SchedulePath = Schedule;
        std::string error;
        ASSERT_TRUE(app.WorkingCopy().Create(Schedule, error));
        app.WorkingCopyPath = app.WorkingCopy().Path();
        CScheduleDoc doc(app.SchedulePath, app.WorkingCopyPath);
        app.ConnectDocument(doc);
        EXPECT_EQ(doc.Reload(), 2);
        ASSERT_EQ(answers.Shown.size(), 1u);
        const std::string& shown = answers.Shown[0].Text;
        EXPECT_EQ(answers.Shown[0].Type, MB_OKCANCEL | MB_ICONEXCLAMATION);
        EXPECT_NE(shown.find("These 13 events cannot be read"), std::string::npos) << shown;
        EXPECT_NE(shown.find("'Long nnnnn"), std::string::npos) << shown;
        // The cut long name ends with its last kept letter, then "..." and the closing quote, and
        // the reason follows it.
        EXPECT_NE(shown.find("n...': cannot read PeriodValue=65537 (it takes"), std::string::npos)
            << shown;
        EXPECT_NE(shown.find("'Bad 9': cannot read PeriodValue=65537"), std::string::npos);
        EXPECT_EQ(shown.find("'Bad 10'"), std::string::npos) << "named beyond the first ten";
        EXPECT_NE(shown.find("... and 3 more."), std::string::npos) << shown;
        // With 13 reasons and a 100005-character name, a length under 2000 shows that both the
        // name cutting and the count of the rest took effect.
        EXPECT_LT(shown.size(), 2000u);
        EXPECT_EQ(app.StartupResult, answer == IDOK);
        EXPECT_EQ(doc.Events()[1]->Name, "Also good");
    }
}

TEST_F(ScheduleDocTest, TheSavePromptSavesDiscardsOrCancels) {
    const struct {
        const char* Case;
        int Answer;
        bool Proceeds;
        bool Saved;
        bool StillModified;
    } cases[] = {
        {"Yes saves", IDYES, true, true, false},
        {"No discards", IDNO, true, false, false},
        {"Cancel abandons", IDCANCEL, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Open({"First"});
        Scheduler_WriteSaveOption(1);
        Doc->AddEvent(MakeEvent("Unsaved"));
        CModalAnswers answers;
        answers.Messages.push_back(c.Answer);
        // With option 1 the pending event is only in the working copy, so SaveModified has to ask;
        // every case expects exactly one box with the same prompt text.
        EXPECT_EQ(Doc->SaveModified(), c.Proceeds);
        EXPECT_EQ(HasSection(Stored(), "Event:Unsaved"), c.Saved);
        EXPECT_EQ(Doc->IsModified(), c.StillModified);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(63043));
        // Reset in this order before the next case, as in AddEventFollowsTheSaveOption.
        Doc.reset();
        App.reset();
    }
}

// Yes in the prompt with a schedule file that cannot be written: the failure is said, the
// changes stay, and the action that asked (closing the window) does not go on.
TEST_F(ScheduleDocTest, AFailedSaveInThePromptKeepsTheChangesAndTheWindow) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    Doc->AddEvent(MakeEvent("Pending"));
    ::chmod(Schedule.c_str(), 0444);
    const std::string before = Stored();
    CModalAnswers answers;
    answers.Messages.push_back(IDYES);
    EXPECT_FALSE(Doc->SaveModified());
    // Two boxes are expected: the save prompt, then a stop-icon error that names the schedule
    // file's path.
    ASSERT_EQ(answers.Shown.size(), 2u);
    EXPECT_NE(answers.Shown[1].Text.find(Schedule), std::string::npos);
    EXPECT_EQ(answers.Shown[1].Type, MB_OK | MB_ICONSTOP);
    // A failed save returns false, so a closing window stays open; the change is kept both in the
    // working copy and as the modified flag.
    EXPECT_TRUE(Doc->IsModified());
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(HasSection(Working(), "Event:Pending"));
}

TEST_F(ScheduleDocTest, NoPromptWithoutChanges) {
    Open({"First"});
    CModalAnswers answers;
    // An unchanged document returns true at once and shows no box.
    EXPECT_TRUE(Doc->SaveModified());
    EXPECT_TRUE(answers.Shown.empty());
}

// Save As to a place that cannot be written: a clear message naming the path, the file
// being edited stays the old one, and nothing on the disk changes.
TEST_F(ScheduleDocTest, SaveAsToAnUnwritablePlaceLosesNothing) {
    ::mkdir(World.Path("locked").c_str(), 0755);
    // The read-only file sits in a directory that is writable, so the failure comes from the file
    // itself; the "gone" directory is never created, so that target fails on its missing
    // directory.
    WriteFile(World.Path("locked/readonly.sdf"), "[SchedulerSetup]\nFileStatus=CHANGES_SEEN\n");
    ::chmod(World.Path("locked/readonly.sdf").c_str(), 0444);
    const struct {
        const char* Case;
        std::string Target;
    } cases[] = {
        {"directory gone", World.Path("gone/x.sdf")},
        {"read-only file", World.Path("locked/readonly.sdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Open({"First"});
        Scheduler_WriteSaveOption(1);
        Doc->AddEvent(MakeEvent("Pending"));
        // The read-only file is read again in each case, so the check covers both targets,
        // including the case that never touches it.
        const std::string before = ReadFile(World.Path("locked/readonly.sdf"));
        CModalAnswers answers;
        answers.Files.push_back(c.Target);
        // The target path is queued as the file dialog's answer; the one box expected afterwards
        // names it.
        Doc->OnFileSaveAs();
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_NE(answers.Shown[0].Text.find(c.Target), std::string::npos);
        // The application keeps its old path, the caption still names the old file, and the old
        // schedule file does not gain the pending event.
        EXPECT_EQ(App->SchedulePath, Schedule);
        EXPECT_TRUE(Doc->IsModified());
        EXPECT_EQ(ReadFile(World.Path("locked/readonly.sdf")), before);
        EXPECT_FALSE(HasSection(Stored(), "Event:Pending"));
        EXPECT_NE(App->Caption().toStdString().find(Schedule), std::string::npos);
        Doc.reset();
        App.reset();
    }
}

TEST_F(ScheduleDocTest, SaveAsWritesTheNewFileAndEditsIt) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    Doc->AddEvent(MakeEvent("Pending"));
    const std::string target = World.Path("work/copy.sdf");
    CModalAnswers answers;
    answers.Files.push_back(target);
    // Save As writes the document's events to the new file, with status CHANGES_MADE, and then
    // edits that file: the application's path, the caption in brackets and the head of the recent
    // files all change, while the old schedule file is not written.
    Doc->OnFileSaveAs();
    EXPECT_TRUE(answers.Shown.empty());
    EXPECT_EQ(App->SchedulePath, target);
    EXPECT_TRUE(HasSection(ReadFile(target), "Event:Pending"));
    EXPECT_TRUE(HasSection(ReadFile(target), "Event:First"));
    EXPECT_EQ(KeyOf(ReadFile(target), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
    EXPECT_FALSE(HasSection(Stored(), "Event:Pending"));
    EXPECT_FALSE(Doc->IsModified());
    EXPECT_NE(App->Caption().toStdString().find("[" + target + "]"), std::string::npos);
    EXPECT_EQ(App->RecentFiles().Files().front(), target);
}

TEST_F(ScheduleDocTest, SaveIsOfferedOnlyForAWritableFileWithChanges) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    // Save is off without a change, on after one, off again when the schedule file is read-only or
    // missing.
    EXPECT_FALSE(Doc->CanSave());
    Doc->AddEvent(MakeEvent("Pending"));
    EXPECT_TRUE(Doc->CanSave());
    ::chmod(Schedule.c_str(), 0444);
    EXPECT_FALSE(Doc->CanSave());
    ::chmod(Schedule.c_str(), 0644);
    ::unlink(Schedule.c_str());
    EXPECT_FALSE(Doc->CanSave());
}

TEST_F(ScheduleDocTest, OpenCreatesAMissingFileAndLoadsIt) {
    Open({"First"});
    const std::string other = World.Path("work/other.sdf");
    CModalAnswers answers;
    answers.Files.push_back(other);
    // The chosen file does not exist; opening creates it with a SchedulerSetup section and no
    // events, and replaces the working copy, which then no longer holds First.
    Doc->OnFileOpen();
    EXPECT_TRUE(answers.Shown.empty());
    EXPECT_EQ(App->SchedulePath, other);
    EXPECT_TRUE(HasSection(ReadFile(other), "SchedulerSetup"));
    EXPECT_TRUE(Doc->Events().empty());
    EXPECT_FALSE(HasSection(Working(), "Event:First"));
    EXPECT_NE(App->Caption().toStdString().find("[" + other + "]"), std::string::npos);

    // And back to the first file, which still holds its event.
    answers.Files.push_back(Schedule);
    Doc->OnFileOpen();
    ASSERT_EQ(Doc->Events().size(), 1u);
    EXPECT_EQ(Doc->Events()[0]->Name, "First");
}

TEST_F(ScheduleDocTest, OpenOfAFileThatCannotBeCreatedKeepsTheCurrentSchedule) {
    Open({"First"});
    CModalAnswers answers;
    // The parent directories do not exist, so the file cannot be created; the test expects the
    // resource string compared below, with the old path, list and working copy kept.
    answers.Files.push_back(World.Path("missing/dir/x.sdf"));
    Doc->OnFileOpen();
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(63057));
    EXPECT_EQ(App->SchedulePath, Schedule);
    EXPECT_EQ(Doc->Events().size(), 1u);
    EXPECT_TRUE(HasSection(Working(), "Event:First"));

    // Cancel in the file dialog changes nothing either but still rebuilds the caption.
    Doc->OnFileOpen();
    EXPECT_EQ(App->SchedulePath, Schedule);
    EXPECT_NE(App->Caption().toStdString().find(Schedule), std::string::npos);
}

TEST_F(ScheduleDocTest, OpenAsksToSaveFirstAndCancelAbandonsIt) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    Doc->AddEvent(MakeEvent("Pending"));
    CModalAnswers answers;
    answers.Files.push_back(World.Path("work/other.sdf"));
    // Cancel answers the save prompt that comes because of the pending change; the open is
    // abandoned and the pending event stays in the document.
    answers.Messages.push_back(IDCANCEL);
    Doc->OnFileOpen();
    EXPECT_EQ(App->SchedulePath, Schedule);
    EXPECT_TRUE(Doc->IsModified());
    EXPECT_NE(Doc->FindEvent("Pending"), nullptr);
}

TEST_F(ScheduleDocTest, CheckScheduleOfAGoodScheduleOnlyAsksAndReports) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    Doc->AddEvent(MakeEvent("Pending"));
    CModalAnswers answers;
    // Yes answers the question whether to check, OK closes the report; a good schedule needs no
    // other answer.
    answers.Messages = {IDYES, IDOK};
    Doc->OnCheckSchedule();
    ASSERT_EQ(answers.Shown.size(), 2u);
    EXPECT_EQ(answers.Shown[0].Text, CResources::Instance().String(63049));
    EXPECT_EQ(answers.Shown[0].Type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(answers.Shown[1].Text, CResources::Instance().String(63052));
    // The check copies the working copy into the schedule file: both events are there with
    // CHANGES_MADE, and the modified flag is cleared.
    EXPECT_TRUE(HasSection(Stored(), "Event:First"));
    EXPECT_TRUE(HasSection(Stored(), "Event:Pending"));
    EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
    EXPECT_FALSE(Doc->IsModified());

    // Its default answer is No, which checks nothing.
    CModalAnswers unanswered;
    Doc->OnCheckSchedule();
    EXPECT_EQ(unanswered.Shown.size(), 1u);
}

// The check leaves the modified flag alone unless the schedule file received the working
// copy: cancelled half-way, or unable to write the schedule file, the changes are still
// owed to it and Save stays on offer.
TEST_F(ScheduleDocTest, CheckScheduleKeepsTheModifiedFlagWhenItCopiesNothing) {
    const struct {
        const char* Case;
        bool ReadOnlySchedule;
        std::vector<int> Answers;
    } cases[] = {
        {"cancelled at an unreadable event", false, {IDYES, IDCANCEL}},
        {"schedule file read-only", true, {IDYES, IDNO, IDOK, IDOK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Open({"First"});
        Scheduler_WriteSaveOption(1);
        Doc->AddEvent(MakeEvent("Pending"));
        std::string bad = EventSection("Broken");
        bad.replace(bad.find("PeriodUnits=DAY"), 15, "PeriodUnits=FORTNIGHT");
        // The broken section is appended to the working copy directly, behind the document's back,
        // so only the check can find it.
        WriteFile(App->WorkingCopyPath, Working() + bad);
        if (c.ReadOnlySchedule)
            ::chmod(Schedule.c_str(), 0444);
        const std::string before = Stored();
        CModalAnswers answers;
        answers.Messages.assign(c.Answers.begin(), c.Answers.end());
        Doc->OnCheckSchedule();
        EXPECT_EQ(answers.Shown.size(), c.Answers.size());
        // In both cases the schedule file is unchanged and the modified flag is still set.
        EXPECT_EQ(Stored(), before);
        EXPECT_TRUE(Doc->IsModified());
        ::chmod(Schedule.c_str(), 0644);
        Doc.reset();
        App.reset();
    }
}

TEST_F(ScheduleDocTest, CheckScheduleOffersUnreadableEventsForDeletion) {
    Schedule = World.Path("win/qx_sched.sdf");
    std::string text = ScheduleText({"Bad one", "Good", "Bad two"}, "CHANGES_SEEN");
    // 26 is the length of the StartTime line from EventSection; the 24-character replacement
    // leaves a value the loader cannot read as a time.
    for (const char* bad : {"[Event:Bad one]", "[Event:Bad two]"})
        text.replace(text.find("StartTime=", text.find(bad)), 26, "StartTime=not a time    ");
    WriteFile(Schedule, text);
    // Open with no events sets up the fixture; the bad text is then written again, a new working
    // copy is made from it, and MakeDoc runs without Reload, so no load report is shown before the
    // answers below are queued.
    Open({});
    WriteFile(Schedule, text);
    std::string error;
    ASSERT_TRUE(App->WorkingCopy().Create(Schedule, error));
    App->WorkingCopyPath = App->WorkingCopy().Path();
    MakeDoc();
    Scheduler_WriteSaveOption(1);

    CModalAnswers answers;
    // Yes starts the check, Yes deletes Bad one, No keeps Bad two, and OK closes the report; that
    // is why Bad one alone is missing from the schedule file afterwards.
    answers.Messages = {IDYES, IDYES, IDNO, IDOK};
    Doc->OnCheckSchedule();
    ASSERT_EQ(answers.Shown.size(), 4u);
    EXPECT_NE(answers.Shown[1].Text.find("'Bad one'"), std::string::npos);
    EXPECT_NE(answers.Shown[2].Text.find("'Bad two'"), std::string::npos);
    EXPECT_FALSE(HasSection(Stored(), "Event:Bad one"));
    EXPECT_TRUE(HasSection(Stored(), "Event:Bad two"));
    EXPECT_TRUE(HasSection(Stored(), "Event:Good"));
    EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
}

TEST_F(ScheduleDocTest, TheFontComesFromTheSettingsWithItsSizeKeptInRange) {
    const struct {
        const char* Size;
        int Expected;
    } cases[] = {{"20", 10}, {"7", 10}, {"8", 8}, {"14", 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        Scheduler_WriteINIString("WindowDefaults", "Face", "DejaVu Sans");
        Scheduler_WriteINIString("WindowDefaults", "FontSize", c.Size);
        Scheduler_WriteINIString("WindowDefaults", "FontItalic", "True");
        Open({});
        EXPECT_EQ(Doc->Font().Face, "DejaVu Sans");
        EXPECT_EQ(Doc->Font().Size, c.Expected);
        // FontItalic=True in the settings reads back as 1.
        EXPECT_EQ(Doc->Font().Italic, 1);
        EXPECT_EQ(Doc->Font().Weight, 400);
        EXPECT_EQ(DisplayFont(Doc->Font()).pointSize(), c.Expected);
        Doc.reset();
        App.reset();
    }
}

TEST_F(ScheduleDocTest, TheDisplayFontFollowsTheDevicesResolution) {
    Open({});
    Doc->SetFont("DejaVu Sans", 12, 700, 1);
    const auto description = Doc->Font().Description(96);
    EXPECT_EQ(description.Face, "DejaVu Sans");
    // The height is in pixels at the given resolution: 12 points at 96 dots per inch is 12 × 96 /
    // 72 = 16.
    EXPECT_EQ(description.Height, 16);
    EXPECT_EQ(description.Weight, 700);
    EXPECT_EQ(description.Italic, 1);
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterY(5669); // 144 dots per inch
    const QFont font = CreateDisplayFont(Doc->Font(), device);
    // At 144 dots per inch the same 12 points give 12 × 144 / 72 = 24 pixels, and weight 700 is
    // expected as bold.
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(font.weight(), QFont::Bold);
}

// Names that the schedule file cannot hold are refused and leave every file as it was.
TEST_F(ScheduleDocTest, AnEventNameTheFileCannotHoldIsRefusedAndChangesNothing) {
    // The fourth name is built with an explicit length of 8 so that the NUL byte stays inside the
    // string instead of ending it.
    const std::vector<std::string> names = {"", "a]b", "two\nlines", std::string("nul\0byte", 8)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Open({"First"});
        Scheduler_WriteSaveOption(0);
        const std::string working = Working();
        const std::string stored = Stored();
        CModalAnswers answers;
        EXPECT_FALSE(Doc->AddEvent(MakeEvent(name)));
        EXPECT_EQ(Working(), working);
        EXPECT_EQ(Stored(), stored);
        EXPECT_FALSE(Doc->IsModified());
        EXPECT_EQ(Doc->Events().size(), 1u);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Text,
                  CResources::Instance().String(name.empty() ? 63005 : 63062));
        Doc.reset();
        App.reset();
    }
}

TEST_F(ScheduleDocTest, TheFontIsWrittenBackWhenTheDocumentGoes) {
    Open({});
    Doc->SetFont("Liberation Serif", 12, 700, 0);
    // Destroying the document writes its font into the WindowDefaults settings; the values are
    // read back afterwards without any document.
    Doc.reset();
    char face[QXSCH32_BUFFER_SIZE] = {};
    Scheduler_ReadINIString("WindowDefaults", "Face", face);
    EXPECT_STREQ(face, "Liberation Serif");
    EXPECT_EQ(Scheduler_ReadINIVal("WindowDefaults", "FontSize"), 12);
    EXPECT_EQ(Scheduler_ReadINIVal("WindowDefaults", "FontWeight"), 700);
    EXPECT_EQ(Scheduler_ReadINIVal("WindowDefaults", "FontItalic"), 0);
}

TEST_F(ScheduleDocTest, TheClipboardHoldsACopyOfTheNamedEvent) {
    Open({"Alpha", "Beta"});
    Scheduler_WriteSaveOption(0);
    // The first call uses a name that differs from Alpha only in case, and the clipboard is
    // checked only after the call that names Beta.
    EXPECT_TRUE(Doc->CopyToClipboard("alpha")); // names are compared with case
    EXPECT_FALSE(Doc->CopyToClipboard("Beta"));
    EXPECT_EQ(Doc->Clipboard().Name, "Beta");
    EXPECT_EQ(Doc->Clipboard().CmdLine, "/bin/true");
    Doc->DeleteEventByName("Beta", true);
    // Deleting Beta leaves the clipboard's event in place, so the clipboard does not depend on the
    // event still being in the list.
    EXPECT_EQ(Doc->Clipboard().Name, "Beta");
}

// A LOCKED status that no live program holds was left by one that ended while holding the
// file: the change takes the file at once and reaches it.
TEST_F(ScheduleDocTest, ALockLeftByAnEndedProgramDoesNotHoldUpAChange) {
    Open({"First"});
    Scheduler_WriteSaveOption(0);
    // The schedule file is rewritten as LOCKED after the document was opened, with no program
    // holding it.
    WriteFile(Schedule, ScheduleText({"First"}, "LOCKED"));
    int waits = 0;
    // Each wait is counted instead of slept; zero waits means the change took the file at once.
    CWaitOverride noWaiting([&waits](unsigned) { ++waits; });
    CModalAnswers answers;
    EXPECT_TRUE(Doc->AddEvent(MakeEvent("Second")));
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(HasSection(Stored(), "Event:Second"));
    EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
    EXPECT_FALSE(Doc->IsModified());
}

// Save while another program (the engine in its pass) holds the schedule file: the save
// waits its ten readings, then fails with the reason and replaces nothing; once the file is
// free, Save copies the working copy over it.
TEST_F(ScheduleDocTest, ASaveWhileAnotherProgramHoldsTheScheduleWaitsAndSaysWhy) {
    Open({"First"});
    Scheduler_WriteSaveOption(1);
    EXPECT_TRUE(Doc->AddEvent(MakeEvent("Pending")));
    int waits = 0;
    CWaitOverride noWaiting([&waits](unsigned) { ++waits; });
    // The holder keeps the schedule file open for the whole first block, which is the state in
    // which the save is expected to wait.
    auto holder = std::make_unique<CScheduleFile>();
    ASSERT_TRUE(holder->Open(Schedule));
    const std::string before = Stored();
    {
        CModalAnswers answers;
        EXPECT_FALSE(Doc->OnFileSave());
        // The save read the file ten times, waiting between readings, before giving up with a
        // message that says it stayed LOCKED.
        EXPECT_EQ(waits, 10);
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_NE(answers.Shown[0].Text.find("stayed LOCKED"), std::string::npos)
            << answers.Shown[0].Text;
        EXPECT_EQ(Stored(), before);
        EXPECT_TRUE(Doc->IsModified());
    }
    // Releasing the holder frees the file, and the second save then copies the working copy over
    // it.
    holder.reset();
    CModalAnswers answers;
    EXPECT_TRUE(Doc->OnFileSave());
    EXPECT_TRUE(HasSection(Stored(), "Event:Pending"));
    EXPECT_EQ(KeyOf(Stored(), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
    EXPECT_FALSE(Doc->IsModified());
}

// With option 0 and a schedule file that cannot be written any more, the change stays in
// the working copy and Save is still owed, instead of being forgotten.
TEST_F(ScheduleDocTest, AChangeThatCannotReachTheScheduleFileIsKeptForSave) {
    Open({"First"});
    Scheduler_WriteSaveOption(0);
    // Something that is no file now stands where the schedule file was.
    ::unlink(Schedule.c_str());
    ::mkdir(Schedule.c_str(), 0755);
    CModalAnswers answers;
    // AddEvent still returns true: the event is in the working copy, and the document stays
    // modified so that Save can send it to the file later.
    EXPECT_TRUE(Doc->AddEvent(MakeEvent("Second")));
    EXPECT_TRUE(HasSection(Working(), "Event:Second"));
    EXPECT_TRUE(Doc->IsModified());
}

} // namespace

namespace {

// The status bar's panes split the day-and-time text where the time begins, whatever
// separator the regional settings give the time (here the date's own ".").
TEST_F(ScheduleDocTest, StatusPanesSplitAtTheTimeWithAnySeparator) {
    Open({"Nightly scan"});
    CTzGuard zone("UTC");
    // A fixed clock and a fixed zone make the status text the same on every run.
    CFixedClock clock(833985000); // Wednesday 5 June 1996 14:30
    ::mkdir(World.Path("cfg/quorvex").c_str(), 0755);
    // The regional settings give "." both as the date separator and as the time separator, so the
    // split cannot depend on finding ":".
    WriteFile(SystemProfilePath(),
              "[intl]\nsShortDate=dd.MM.yyyy\nsDate=.\nsTime=.\niTime=1\niTLzero=0\n");
    const auto panes = CMainFrame::StatusPanes();
    ASSERT_TRUE(panes.has_value());
    EXPECT_EQ(panes->first, "Wed 05.06.1996");
    // The second pane holds the time with "." between hour and minute, padded by a space on each
    // side, and the first pane ends at the date.
    EXPECT_EQ(panes->second, " 14.30 ");
}

} // namespace
