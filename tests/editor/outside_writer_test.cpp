// The editor while another writer changes the schedule file under it: a hand edit renamed
// into place or written in place, and the real engine adding its demo event. The editor's
// Save keeps what the other writer did, asks about an event both changed, and the open
// window offers to load the changed file.

#include "console_engine.h"
#include "editor_fixture.h"

#include "controls/column_list_box.h"
#include "main_frame.h"
#include "resource_ids.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include "qx_sch32.h"
#include "test_files.h"

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>

namespace {

std::string EventText(const std::string& name, const std::string& description) {
    return "\n[Event:" + name + "]\nDescription=" + description +
           "\nStartTime=05-06-2030 23:00\nPeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\n"
           "CmdLine=/bin/true\nEnabled=TRUE\n";
}

// The editor started on a schedule of three events; changes wait for Save unless a test
// sets another save option.
class COutsideWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Schedule = World.WinDir() + "/qx_sched.sdf";
        WriteFile(Schedule, "[SchedulerSetup]\nLogFile=" + World.Path("work/run.log") +
                                "\nFileStatus=CHANGES_SEEN\n" + EventText("Backup", "shares") +
                                EventText("Scan", "weekly") + EventText("Notice", "team"));
        Scheduler_WriteSaveOption(1);
    }
    void Start() {
        ASSERT_TRUE(App.InitInstance({}));
        Frame = App.Frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame));
    }
    CScheduleDoc& Doc() const { return *App.Document(); }

    // A hand edit as an editor program saves it: the new text written beside the file and
    // renamed over it, announced with CHANGES_MADE.
    void EditByRename(const std::string& from, const std::string& to) {
        std::string text = ReadFile(Schedule);
        const auto place = text.find(from);
        ASSERT_NE(place, std::string::npos) << from;
        text.replace(place, from.size(), to);
        SetStatus(text, "CHANGES_MADE");
        const std::string temporary = Schedule + ".swp";
        WriteFile(temporary, text);
        ASSERT_EQ(std::rename(temporary.c_str(), Schedule.c_str()), 0);
    }
    static void SetStatus(std::string& text, const std::string& status) {
        const auto key = text.find("FileStatus=") + 11;
        text.replace(key, text.find('\n', key) - key, status);
    }
    // Lets the window take up the file's change until the `count`th message has been shown.
    bool WaitForMessages(std::size_t count) {
        return QTest::qWaitFor([&] { return Answers.Shown.size() >= count; }, 10000);
    }
    std::string Row(const std::string& name) const {
        auto* list = Frame->View()->List();
        for (int row = 0; row < list->Count(); ++row)
            if (CScheduleView::RowName(list->Text(row)) == name)
                return list->Text(row).toStdString();
        return {};
    }
    std::string Text(unsigned id) const {
        std::string text = CResources::Instance().String(id);
        text.replace(text.find("%s"), 2, Schedule);
        return text;
    }

    CEditorWorld World;
    CModalAnswers Answers;
    CScheduleApp App;
    std::string Schedule;
    CMainFrame* Frame = nullptr;
};

} // namespace

// The lost-event case: an event added by hand while the editor is open, then an event
// deleted in the editor and kept there until Save ("Keep it in the editor until the schedule
// is saved"). Save deletes the one event and keeps the other writer's.
TEST_F(COutsideWriterTest, SaveKeepsAnEventAddedByHandWhileTheEditorWasOpen) {
    Scheduler_WriteSaveOption(2);
    Start();
    Answers.Messages = {IDNO}; // the offer to load the changed file: not now
    EditByRename("\n[Event:Scan]", EventText("Hand", "added by hand") + "\n[Event:Scan]");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Answers.Shown[0].Text, Text(QxStr::ReloadOffer));
    EXPECT_TRUE(Row("Hand").empty());

    Answers.Dialogs.push_back([](QDialog& dialog) {
        auto* later = dialog.findChild<QRadioButton*>("1108");
        auto* ok = dialog.findChild<QPushButton*>("1");
        ASSERT_TRUE(later && ok);
        later->setChecked(true);
        ok->click();
    });
    ASSERT_TRUE(Doc().DeleteEventByName("Scan", true));
    ASSERT_TRUE(Doc().IsModified());
    ASSERT_TRUE(Frame->Execute(57603));

    const std::string file = ReadFile(Schedule);
    EXPECT_TRUE(HasSection(file, "Event:Hand"));
    EXPECT_EQ(KeyOf(file, "Event:Hand", "Description"), "added by hand");
    EXPECT_FALSE(HasSection(file, "Event:Scan"));
    EXPECT_TRUE(HasSection(file, "Event:Backup"));
    EXPECT_TRUE(HasSection(file, "Event:Notice"));
    EXPECT_EQ(KeyOf(file, "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
    // The editor now shows the merged schedule, saved.
    EXPECT_FALSE(Row("Hand").empty());
    EXPECT_TRUE(Row("Scan").empty());
    EXPECT_FALSE(Doc().IsModified());
    Doc().OfferReload();
    EXPECT_EQ(Answers.Shown.size(), 1u) << Answers.Shown.back().Text;
}

// The real engine adds its demo event while the editor is open; a deletion waiting for Save
// is saved without taking the demo event with it.
TEST_F(COutsideWriterTest, SaveKeepsTheDemoEventTheRealEngineAdded) {
    Start();
    Answers.Messages = {IDNO};
    const std::string console = World.Path("work/console.txt");
    const pid_t pid = qx_test::StartConsoleEngine(
        std::string(QX_BIN_DIR) + "/qxschnts", {"QX_SYSLOG_SOCKET=" + World.Path("work/no.sock")},
        console, console, {"-demo"});
    ASSERT_GT(pid, 0);
    const bool added = qx_test::WaitForTextInFile(Schedule, "[Event:Demo (delete to stop)]", 20000);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(added) << ReadFile(console);
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Answers.Shown[0].Text, Text(QxStr::ReloadOffer));

    ASSERT_TRUE(Doc().DeleteEventByName("Backup", true));
    ASSERT_TRUE(Frame->Execute(57603));
    const std::string file = ReadFile(Schedule);
    EXPECT_TRUE(HasSection(file, "Event:Demo (delete to stop)"));
    EXPECT_FALSE(HasSection(file, "Event:Backup"));
    EXPECT_TRUE(HasSection(file, "Event:Scan"));
    EXPECT_FALSE(Row("Demo (delete to stop)").empty());
}

// One event changed in the editor and, in place as nano saves, by hand: the window offers to
// load the file, warning of the unsaved change; Save then asks about the event both changed,
// naming it, and the answer decides whose version is saved. The other writer's new event is
// kept either way; Cancel saves nothing.
struct CConflictCase {
    const char* Case;
    int Answer;
    const char* Saved; // Backup's description in the file afterwards
};

void PrintTo(const CConflictCase& c, std::ostream* out) {
    *out << c.Case;
}

class COutsideConflictTest : public COutsideWriterTest,
                             public ::testing::WithParamInterface<CConflictCase> {};

TEST_P(COutsideConflictTest, AnEventChangedOnBothSidesIsAskedAbout) {
    const CConflictCase& c = GetParam();
    Start();
    const CScheduleEvent* backup = Doc().FindEvent("Backup");
    ASSERT_NE(backup, nullptr);
    CScheduleEvent edited = *backup;
    edited.Description = "editor's";
    ASSERT_TRUE(Doc().ReplaceEvent(*backup, edited));
    ASSERT_TRUE(Doc().IsModified());

    std::string text = ReadFile(Schedule);
    const auto key = text.find("Description=shares");
    ASSERT_NE(key, std::string::npos);
    text.replace(key, 18, "Description=hand's");
    SetStatus(text, "CHANGES_MADE");
    WriteFile(Schedule, text + EventText("Hand", "added by hand"));
    Answers.Messages = {IDNO, c.Answer};
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Answers.Shown[0].Text, Text(QxStr::ReloadOfferUnsaved));
    EXPECT_EQ(Answers.Shown[0].Type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);

    Frame->Execute(57603);
    ASSERT_EQ(Answers.Shown.size(), 2u);
    const CShownMessage& question = Answers.Shown[1];
    EXPECT_EQ(question.Type, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    EXPECT_NE(question.Text.find(Schedule), std::string::npos);
    EXPECT_NE(question.Text.find("'Backup': changed in both\n"), std::string::npos)
        << question.Text;
    EXPECT_EQ(question.Text.find("'Hand'"), std::string::npos);
    const std::string file = ReadFile(Schedule);
    EXPECT_EQ(KeyOf(file, "Event:Backup", "Description"), c.Saved);
    EXPECT_TRUE(HasSection(file, "Event:Hand"));
    EXPECT_EQ(Doc().IsModified(), c.Answer == IDCANCEL);
    if (c.Answer != IDCANCEL) {
        EXPECT_NE(Row("Backup").find(c.Saved), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, COutsideConflictTest,
                         ::testing::Values(CConflictCase{"yes", IDYES, "editor's"},
                                           CConflictCase{"no", IDNO, "hand's"},
                                           CConflictCase{"cancel", IDCANCEL, "hand's"}),
                         [](const auto& param) { return std::string(param.param.Case); });

// The offer to load: a change of the status alone is no change; a hand edit is offered once,
// and Yes shows the file as it is now. With unsaved changes the question says they would be
// lost and defaults to No.
TEST_F(COutsideWriterTest, TheWindowOffersToLoadAChangedFile) {
    Start();
    std::string text = ReadFile(Schedule);
    SetStatus(text, "CHANGES_SEEN_BY_NOBODY");
    WriteFile(Schedule, text); // what the engine's status writes change
    Doc().OfferReload();
    EXPECT_TRUE(Answers.Shown.empty());
    // Nor is the editor's own save.
    ASSERT_TRUE(Doc().DeleteEventByName("Backup", true));
    ASSERT_TRUE(Frame->Execute(57603));
    EXPECT_FALSE(HasSection(ReadFile(Schedule), "Event:Backup"));
    Doc().OfferReload();
    EXPECT_TRUE(Answers.Shown.empty());

    Answers.Messages = {IDYES};
    EditByRename("\n[Event:Notice]", EventText("Hand", "added by hand") + "\n[Event:Notice]");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Answers.Shown[0].Text, Text(QxStr::ReloadOffer));
    EXPECT_EQ(Answers.Shown[0].Type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(Row("Hand").empty());
    // Offered once: asking again finds nothing new.
    Doc().OfferReload();
    EXPECT_EQ(Answers.Shown.size(), 1u);

    // Unsaved changes: declined, they stay; the same change is not offered again.
    ASSERT_TRUE(Doc().DeleteEventByName("Hand", true));
    Doc().UpdateAllViews();
    Answers.Messages = {IDNO};
    EditByRename("Description=weekly", "Description=fortnightly");
    ASSERT_TRUE(WaitForMessages(2));
    EXPECT_EQ(Answers.Shown[1].Text, Text(QxStr::ReloadOfferUnsaved));
    EXPECT_EQ(Answers.Shown[1].Type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_TRUE(Row("Hand").empty());
    EXPECT_EQ(Row("Scan").find("fortnightly"), std::string::npos);
    EXPECT_TRUE(Doc().IsModified());
    Doc().OfferReload();
    EXPECT_EQ(Answers.Shown.size(), 2u);
}

// After File > Open of a schedule in another folder, the window follows that file.
TEST_F(COutsideWriterTest, TheOfferFollowsTheScheduleOpenedLater) {
    Start();
    const std::string other = World.Path("work/other.sdf");
    WriteFile(other, ReadFile(Schedule));
    ASSERT_TRUE(Doc().OpenSchedule(other));
    Schedule = other;
    Answers.Messages = {IDYES};
    EditByRename("\n[Event:Notice]", EventText("Hand", "added by hand") + "\n[Event:Notice]");
    ASSERT_TRUE(WaitForMessages(1));
    EXPECT_EQ(Answers.Shown[0].Text, Text(QxStr::ReloadOffer));
    EXPECT_FALSE(Row("Hand").empty());
}
