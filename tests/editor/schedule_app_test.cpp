// The editor's start-up in its order, run in the test's process with the real resource
// library, settings library, files and main window (offscreen).

#include "editor_fixture.h"

#include "controls/column_list_box.h"
#include "framework/dialog.h"
#include "main_frame.h"
#include "schedule_app.h"
#include "schedule_doc.h"
#include "schedule_view.h"

#include "clock.h"
#include "file_copy.h"

#include "qx_sch32.h"

#include <QLabel>
#include <QStatusBar>

namespace {

// A small valid schedule with one daily event named Nightly; several tests compare a file with it
// byte for byte to show it was left as it was.
const char* const kOneEvent =
    "[SchedulerSetup]\nLogFile=/tmp/qx_sched.log\nFileStatus=CHANGES_SEEN\n"
    "\n[Event:Nightly]\nDescription=Night run\nStartTime=05-06-2030 23:00\n"
    "PeriodUnits=DAY\nPeriodValue=1\nEventType=SPAWN\nCmdLine=/bin/true\n"
    "LogAction=ALWAYS\n";

// With no arguments the app uses qx_sched.sdf in WinDir; when it is missing, one yes/no question
// (the path, a space, then string 63056) is asked, and IDYES creates the file with a
// SchedulerSetup section whose LogFile lies beside it.
TEST(ScheduleAppTest, WithoutArgumentsAMissingScheduleIsCreatedAfterAskingAndShown) {
    CEditorWorld world;
    const std::string schedule = world.WinDir() + "/qx_sched.sdf";
    CModalAnswers answers;
    // Queued answers go, in order, to the message boxes the app shows; Shown records each box's
    // text and type.
    answers.Messages.push_back(IDYES);
    {
        CScheduleApp app;
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_EQ(answers.Shown.size(), 1u);
        EXPECT_EQ(answers.Shown[0].Text, schedule + " " + CResources::Instance().String(63056));
        EXPECT_EQ(answers.Shown[0].Type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(app.SchedulePath, schedule);
        EXPECT_TRUE(HasSection(ReadFile(schedule), "SchedulerSetup"));
        EXPECT_EQ(KeyOf(ReadFile(schedule), "SchedulerSetup", "LogFile"),
                  world.WinDir() + "/qx_sched.log");

        // The working copy: in the temporary directory, private, a copy of the schedule.
        ASSERT_EQ(world.WorkingCopies().size(), 1u);
        // Exactly one working copy exists in the temporary directory, it is the app's
        // WorkingCopyPath, and it has mode 0600.
        EXPECT_EQ(world.WorkingCopies()[0], app.WorkingCopyPath);
        struct stat st {};
        ASSERT_EQ(::stat(app.WorkingCopyPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // The caption: title, date and time, and the path.
        const std::string caption = app.Frame()->windowTitle().toStdString();
        // rfind from position 0 returns 0 only when the caption begins with that title.
        EXPECT_EQ(caption.rfind("Quorvex Schedule Editor - ", 0), 0u) << caption;
        EXPECT_NE(caption.find(" [" + schedule + "]"), std::string::npos) << caption;
        EXPECT_TRUE(app.Frame()->isVisible());
        EXPECT_FALSE(app.Frame()->findChild<QLabel*>(QString::number(0xE707))->text().isEmpty());
        EXPECT_EQ(app.VersionMajor, 1);
        EXPECT_EQ(app.VersionMinor, 7);
        // ExitInstance runs before the app leaves its scope; afterwards the working copy is gone
        // while the schedule remains.
        app.ExitInstance();
    }
    EXPECT_TRUE(world.WorkingCopies().empty());
    EXPECT_TRUE(HasSection(ReadFile(schedule), "SchedulerSetup"));
}

// Two ways a start ends before any file is made: declining the question shows only the question,
// and a path in a missing directory shows the question and then a stop message with string 63057.
TEST(ScheduleAppTest, StartUpStopsWithoutTouchingTheScheduleFile) {
    const struct {
        const char* Case;
        std::vector<std::string> Arguments;
        int Answer;
        // 0 means only one message is shown.
        unsigned Message; // 0: the question only
    } cases[] = {
        {"No to creating the file", {}, IDNO, 0},
        {"a file that cannot be created", {"/no/such/dir/x.sdf"}, IDYES, 63057},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        CEditorWorld world;
        CModalAnswers answers;
        answers.Messages.push_back(c.Answer);
        CScheduleApp app;
        EXPECT_FALSE(app.InitInstance(c.Arguments));
        EXPECT_EQ(app.Frame(), nullptr);
        EXPECT_FALSE(FileExists(world.WinDir() + "/qx_sched.sdf"));
        EXPECT_TRUE(world.WorkingCopies().empty());
        ASSERT_EQ(answers.Shown.size(), c.Message == 0 ? 1u : 2u);
        if (c.Message != 0) {
            EXPECT_EQ(answers.Shown[1].Text, CResources::Instance().String(c.Message));
            EXPECT_EQ(answers.Shown[1].Type, MB_OK | MB_ICONSTOP);
        }
    }
}

// A schedule that another user could have written, or that cannot be read, is refused at the
// start with the reason in one message, and nothing is made of it: no working copy, no
// question, the file as it was.
TEST(ScheduleAppTest, AScheduleAnotherUserCouldChangeIsRefusedWithTheReason) {
    // Changing an owner needs root, and an unreadable file fails only for a user who is not root,
    // so Applies keeps only the cases this user can set up.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* Case;
        mode_t DirectoryMode;
        mode_t FileMode;
        uid_t Owner; // of the directory (or, for FileOwner, of the file); -1: this user
        bool FileOwner;
        bool Applies;
        const char* Reason;
    } cases[] = {
        {"a directory others can write", 0777, 0644, uid_t(-1), false, true,
         "can be written by group or others"},
        {"a file others can write", 0755, 0666, uid_t(-1), false, true,
         "can be written by group or others"},
        {"a directory of another user", 0755, 0644, 65534, false, root, "owned by user id 65534"},
        {"a file of another user", 0755, 0644, 65534, true, root, "owned by user id 65534"},
        // Root reads any file; another user cannot read this one.
        {"a file that cannot be read", 0755, 0, uid_t(-1), false, !root, "Permission denied"},
    };
    for (const auto& c : cases) {
        if (!c.Applies)
            continue;
        SCOPED_TRACE(c.Case);
        CEditorWorld world;
        const std::string schedule = world.Path("work/team/Team.sdf");
        ::mkdir(world.Path("work/team").c_str(), 0755);
        WriteFile(schedule, kOneEvent);
        ASSERT_EQ(::chmod(schedule.c_str(), c.FileMode), 0);
        // The directory's mode is set after the file's; a chown follows only for the cases that
        // name an owner.
        ASSERT_EQ(::chmod(world.Path("work/team").c_str(), c.DirectoryMode), 0);
        if (c.Owner != uid_t(-1)) {
            const std::string owned = c.FileOwner ? schedule : world.Path("work/team");
            ASSERT_EQ(::chown(owned.c_str(), c.Owner, c.Owner), 0);
        }
        CModalAnswers answers;
        CScheduleApp app;
        // The schedule path is the only argument; the message must start with the path and "cannot
        // be used: " and contain the case's reason.
        EXPECT_FALSE(app.InitInstance({schedule}));
        EXPECT_EQ(app.Frame(), nullptr);
        ASSERT_EQ(answers.Shown.size(), 1u);
        const std::string& text = answers.Shown[0].Text;
        EXPECT_EQ(text.rfind("The schedule file '" + schedule + "' cannot be used: ", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
        EXPECT_EQ(answers.Shown[0].Type, MB_OK | MB_ICONSTOP);
        // No working copy may have been made before the refusal.
        EXPECT_TRUE(world.WorkingCopies().empty());
        ::chmod(schedule.c_str(), 0644);
        EXPECT_EQ(ReadFile(schedule), kOneEvent);
    }
}

// A file that is no schedule file is said so at the start, and left as it was.
TEST(ScheduleAppTest, AFileThatIsNoScheduleIsRefusedAndLeftAsItWas) {
    // Plain text with no schedule section is refused with one message, and no working copy is
    // made.
    CEditorWorld world;
    const std::string file = world.Path("work/notes.txt");
    WriteFile(file, "shopping list\nmilk\n");
    CModalAnswers answers;
    CScheduleApp app;
    EXPECT_FALSE(app.InitInstance({file}));
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_NE(answers.Shown[0].Text.find("it is not a schedule file"), std::string::npos)
        << answers.Shown[0].Text;
    EXPECT_TRUE(world.WorkingCopies().empty());
    EXPECT_EQ(ReadFile(file), "shopping list\nmilk\n");
}

TEST(ScheduleAppTest, NoTemporaryDirectoryMeansNoStart) {
    CEditorWorld world;
    WriteFile(world.WinDir() + "/qx_sched.sdf", kOneEvent);
    ::setenv("TMPDIR", world.Path("no such dir").c_str(), 1);
    CModalAnswers answers;
    CScheduleApp app;
    EXPECT_FALSE(app.InitInstance({}));
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_NE(answers.Shown[0].Text.find(world.Path("no such dir")), std::string::npos);
    EXPECT_EQ(ReadFile(world.WinDir() + "/qx_sched.sdf"), kOneEvent);
}

TEST(ScheduleAppTest, AnExistingScheduleIsLoadedIntoTheView) {
    CEditorWorld world;
    ::mkdir(world.Path("work/team").c_str(), 0755);
    const std::string schedule = world.Path("work/team/Team.sdf");
    WriteFile(schedule, kOneEvent);
    CModalAnswers answers;
    CScheduleApp app;
    ASSERT_TRUE(app.InitInstance({schedule}));
    EXPECT_TRUE(answers.Shown.empty());
    EXPECT_EQ(app.SchedulePath, schedule);
    ASSERT_EQ(app.Document()->Events().size(), 1u);
    CColumnListBox* list = app.Frame()->View()->List();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Text(0).section('\t', 3, 3), "Nightly");
    EXPECT_EQ(list->Text(0).section('\t', 4, 4), "1 Days");
    EXPECT_EQ(ReadFile(app.WorkingCopyPath), kOneEvent);

    // A picture of the window, to look at.
    const QPixmap picture = app.Frame()->grab();
    EXPECT_FALSE(picture.isNull());
    picture.save(QString(QX_BIN_DIR) + "/../qx_sched_window.png");
}

// Replacing DAY with XXX (the same 15 characters long) makes the event unreadable; answering
// IDCANCEL to the question it raises stops the start, and ExitInstance must still leave no working
// copy and the file unchanged.
TEST(ScheduleAppTest, AnUnreadableEventCancelledAtStartEndsTheProgram) {
    CEditorWorld world;
    std::string text = kOneEvent;
    text.replace(text.find("PeriodUnits=DAY"), 15, "PeriodUnits=XXX");
    WriteFile(world.WinDir() + "/qx_sched.sdf", text);
    CModalAnswers answers;
    answers.Messages.push_back(IDCANCEL);
    CScheduleApp app;
    EXPECT_FALSE(app.InitInstance({}));
    EXPECT_EQ(app.Frame(), nullptr);
    app.ExitInstance();
    EXPECT_TRUE(world.WorkingCopies().empty());
    EXPECT_EQ(ReadFile(world.WinDir() + "/qx_sched.sdf"), text);
}

// The "/!IVN" switch shows the About dialog, whose label 1111 holds string 62023 followed by the
// version; the switch does not change which schedule is opened.
TEST(ScheduleAppTest, TheAboutSwitchShowsTheVersion) {
    CEditorWorld world;
    WriteFile(world.WinDir() + "/qx_sched.sdf", kOneEvent);
    CModalAnswers answers;
    std::string shown;
    answers.Dialogs.push_back([&shown](QDialog& dialog) {
        if (auto* label = Control<QLabel>(dialog, 1111))
            shown = label->text().toStdString();
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_about.png");
        dialog.accept();
    });
    CScheduleApp app;
    ASSERT_TRUE(app.InitInstance({"/!IVN"}));
    ASSERT_EQ(answers.DialogsShown.size(), 1u);
    EXPECT_EQ(shown, CResources::Instance().String(62023) + " : 1.7.4  (1.7)");
    EXPECT_EQ(app.SchedulePath, world.WinDir() + "/qx_sched.sdf");
}

// The caption is rebuilt only when forced or when the minute changed since the last build.
TEST(ScheduleAppTest, TheCaptionIsRebuiltOnlyWhenForcedOrTheMinuteChanged) {
    CEditorWorld world;
    WriteFile(world.WinDir() + "/qx_sched.sdf", kOneEvent);
    CFixedClock clock(1894179900); // 9 Jan 2030 09:05:00 UTC
    CScheduleApp app;
    ASSERT_TRUE(app.InitInstance({}));
    const QString first = app.Caption();
    app.SchedulePath = "/elsewhere.sdf";
    clock.Advance(30);
    // 30 seconds on, the time is 09:05:30, still the same minute, so the caption keeps the old
    // path though SchedulePath changed; 30 more reach 09:06:00 and the caption is rebuilt with the
    // new path.
    app.SetMainCaption(false);
    EXPECT_EQ(app.Caption(), first); // same minute: unchanged
    clock.Advance(30);
    app.SetMainCaption(false);
    EXPECT_NE(app.Caption(), first);
    EXPECT_TRUE(app.Caption().endsWith("[/elsewhere.sdf]"));
}

TEST(ScheduleAppTest, ClosingTheWindowWithChangesAsksToSave) {
    CEditorWorld world;
    const std::string schedule = world.WinDir() + "/qx_sched.sdf";
    WriteFile(schedule, kOneEvent);
    // Save option 1 together with an unsaved deletion makes closing ask whether to save.
    Scheduler_WriteSaveOption(1);
    CModalAnswers answers;
    CScheduleApp app;
    ASSERT_TRUE(app.InitInstance({}));
    app.Document()->DeleteEventByName("Nightly", true);
    EXPECT_TRUE(app.Frame()->isVisible());

    answers.Messages.push_back(IDCANCEL);
    // IDCANCEL keeps the window open and the file as it was; IDYES then saves and closes, and the
    // saved file is marked CHANGES_MADE.
    EXPECT_FALSE(app.Frame()->close());
    EXPECT_TRUE(HasSection(ReadFile(schedule), "Event:Nightly"));

    answers.Messages.push_back(IDYES);
    EXPECT_TRUE(app.Frame()->close());
    EXPECT_FALSE(HasSection(ReadFile(schedule), "Event:Nightly"));
    EXPECT_EQ(KeyOf(ReadFile(schedule), "SchedulerSetup", "FileStatus"), "CHANGES_MADE");
}

TEST(ScheduleAppTest, SaveAndOpenCommandsRunThroughTheMenuActions) {
    CEditorWorld world;
    const std::string schedule = world.WinDir() + "/qx_sched.sdf";
    WriteFile(schedule, kOneEvent);
    Scheduler_WriteSaveOption(1);
    CModalAnswers answers;
    CScheduleApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame& frame = *app.Frame();
    frame.UpdateCommands();
    // Save (57603) stays disabled until there is a change; disabling Nightly enables it, and
    // triggering it writes Enabled=FALSE to the file.
    EXPECT_FALSE(frame.Action(57603)->isEnabled());
    app.Document()->SetEnabled({"Nightly"}, false);
    frame.UpdateCommands();
    ASSERT_TRUE(frame.Action(57603)->isEnabled());
    frame.Action(57603)->trigger();
    EXPECT_EQ(KeyOf(ReadFile(schedule), "Event:Nightly", "Enabled"), "FALSE");

    // Open through the menu, then reopen the first file from the recently used files.
    const std::string other = world.Path("work/other.sdf");
    // Answers.Files supplies the path the open-file dialog returns, so triggering 57601 switches
    // the app and caption to that file without a message.
    answers.Files.push_back(other);
    frame.Action(57601)->trigger();
    EXPECT_EQ(app.SchedulePath, other);
    EXPECT_TRUE(frame.windowTitle().endsWith(QString::fromStdString("[" + other + "]")));
    EXPECT_TRUE(app.Document()->OpenSchedule(schedule));
    ASSERT_EQ(app.Document()->Events().size(), 1u);
    EXPECT_FALSE(app.Document()->Events()[0]->Enabled);
    // Recent files are listed newest first: the reopened schedule ahead of the other file.
    EXPECT_EQ(app.RecentFiles().Files(), (std::vector<std::string>{schedule, other}));
    EXPECT_TRUE(answers.Shown.empty());
}

} // namespace
