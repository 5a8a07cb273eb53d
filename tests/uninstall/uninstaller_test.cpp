// The real uninstaller application in a prepared, relocated system tree: a registry store
// with the toolkit's keys, a file list and files, the program group, the engine's service unit
// and copies of the real qxuninst and qxschnts; the user's answers come through the
// framework's modal hook.

#include "main_frame.h"
#include "qxuninst_app.h"
#include "qxuninst_view.h"
#include "removal_steps.h"
#include "resource_ids.h"
#include "restart_dialog.h"
#include "uninstall_options_dialog.h"

#include "dialog.h"
#include "modal.h"
#include "registry_store.h"
#include "system_restart.h"

#include "environment_guard.h"
#include "test_files.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

using namespace qx_test;

namespace {

// kScanner holds the saved logon library under OldGina; a run writes that value back as
// kWinLogon's GinaDLL, which the first test checks.
constexpr const char* kScanner = "SYSTEM\\CurrentControlSet\\Services\\Sentrel\\Scanner Settings";
constexpr const char* kWinLogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinLogon";
// The per-user key gets a WindowDefaults subkey in SetUp, so removing it means removing a key that
// has a child; the last test reads its survival as "nothing changed".
constexpr const char* kSchedulerKey = "Software\\Velmont\\Quorvex Scheduler";

// The systemctl stand-in: records its calls; the unit is inactive.
constexpr const char* kSystemctlStandIn = R"(#!/bin/sh
echo "$*" >> "$QX_TEST_STATE/systemctl.calls"
case " $* " in *" is-active "*) echo inactive; exit 3 ;; esac
exit 0
)";
// The on-access scanner's stand-in: records its command line.
constexpr const char* kScannerStandIn = R"(#!/bin/sh
echo "$*" >> "$QX_TEST_STATE/sentrel.calls"
)";

void MakeExecutable(const fs::path& path, const std::string& text) {
    WriteText(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

void CopyProgram(const std::string& name, const fs::path& to) {
    // overwrite_existing lets the copy succeed even when a file of that name is already there.
    fs::copy_file(fs::path(QX_BIN_DIR) / name, to / name, fs::copy_options::overwrite_existing);
}

// Presses button `id` of a dialog, after noting which dialog it was.
std::function<void(QDialog&)> Press(unsigned id, std::vector<std::string>* shown) {
    // The objectName is recorded before the click, so the order of dialogs is kept even when
    // Control finds no button and nothing is pressed.
    return [id, shown](QDialog& dialog) {
        shown->push_back(dialog.objectName().toStdString());
        if (auto* button = Control<QPushButton>(dialog, id))
            button->click();
    };
}

// Globals because &CountedRestart is a plain function with no captures; SetUp zeroes both.
// gRestartResult is what the request returns: 0 normally, 1314 where a test needs it refused.
int gRestartRequests = 0;
int gRestartResult = 0;
int CountedRestart() {
    ++gRestartRequests;
    return gRestartResult;
}

// Root stands in for the system root, Toolkit is the installed directory inside it and Home is the
// user's home, all under Temp. Each test gets a fresh tree and a fresh environment.
class UninstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Temp.Path / "root";
        Toolkit = Root / "opt/Quorvex Zandrel";
        Home = Temp.Path / "home";
        for (const fs::path& dir :
             {Toolkit, Home / "data/applications/Quorvex Zandrel", Temp.Path / "stand-ins",
              Temp.Path / "state", Temp.Path / "units", Temp.Path / "win", Temp.Path / "other",
              Root / "run/systemd/system"})
            fs::create_directories(dir);
        // Each variable goes through Environment, so TearDown gives back its old value. The QX_
        // variables point the program's paths into the tree, and QX_SYSLOG_SOCKET names a path
        // that nothing here creates.
        SetEnvironment("QX_SYSTEM_ROOT", Root.string());
        SetEnvironment("HOME", Home.string());
        SetEnvironment("XDG_CONFIG_HOME", (Home / "config").string());
        SetEnvironment("XDG_DATA_HOME", (Home / "data").string());
        SetEnvironment("QX_WINDIR", (Temp.Path / "win").string());
        SetEnvironment("QX_UNIT_DIR", (Temp.Path / "units").string());
        SetEnvironment("QX_SYSLOG_SOCKET", (Temp.Path / "no-syslog").string());
        SetEnvironment("QX_TEST_STATE", (Temp.Path / "state").string());
        SetEnvironment("PATH", (Temp.Path / "stand-ins").string() + ":/usr/bin:/bin");

        MakeExecutable(Temp.Path / "stand-ins/systemctl", kSystemctlStandIn);
        MakeExecutable(Toolkit / "SENTREL.EXE", kScannerStandIn);
        // The real binaries are copied in because the run starts from Toolkit/qxuninst and checks
        // that file, and one test alters its bytes.
        for (const char* program : {"qxuninst", "qxschnts", "libqx_schui.so"})
            CopyProgram(program, Toolkit);
        WriteText(Temp.Path / "units/ZandrelScheduler.service", "[Service]\n");
        WriteText(Home / "data/applications/Quorvex Zandrel/qx_sched.desktop", "[Desktop Entry]\n");

        // The setup's file list: "2" is missing, so "3" is never read; the uninstaller's own
        // entry, in another case, is left to the script.
        for (const char* name : {"qx_sched", "qx_sch32.so", "late.txt"})
            WriteText(Toolkit / name, name);
        // qx_sch32.so is listed under [Other], not [Files], and the first test expects it to
        // survive the run.
        WriteText(Toolkit / "qxuninst.dat",
                  "[Files]\n0=" + (Toolkit / "qx_sched").string() + "\n1=" +
                      (Toolkit / "QXUNINST").string() + "\n3=" + (Toolkit / "late.txt").string() +
                      "\n[Other]\n0=" + (Toolkit / "qx_sch32.so").string() + "\n");

        // Only these creations are asserted, since every removal check later assumes the keys were
        // there.
        CRegistryStore machine(RegistryHive::LocalMachine);
        for (const char* key :
             {kScanner, "SYSTEM\\CurrentControlSet\\Services\\Sentrel\\Security",
              "SYSTEM\\CurrentControlSet\\Services\\qvcntrl\\Parameters",
              "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvex", kWinLogon})
            ASSERT_EQ(machine.CreateKey(key), RegistryError::Success);
        machine.SetString(kScanner, "OldGina", "msgina.dll");
        // GinaDLL starts with a value other than OldGina's, so only a run that restores the old
        // library turns it into "msgina.dll".
        machine.SetString(kWinLogon, "GinaDLL", "sentgina.dll");
        CRegistryStore user(RegistryHive::CurrentUser);
        user.CreateKey(std::string(kSchedulerKey) + "\\WindowDefaults");
        user.CreateKey("Environment");
        // The toolkit entry sits between two others, so removing it shows that the neighbours keep
        // their order: "/usr/bin;/bin".
        user.SetString("Environment", "Path", "/usr/bin;" + Toolkit.string() + ";/bin");
        CRegistryStore classes(RegistryHive::ClassesRoot);
        classes.CreateKey(".SDF");
        // The association's removal follows this type name; the failures test deletes the value
        // and finds both keys kept.
        classes.SetString(".SDF", "", "QxSchedule");
        classes.CreateKey("QxSchedule\\shell\\open\\command");

        // Globals outlive fixtures, so both counters are reset; CountedRestart replaces the
        // refusing request that main installed.
        gRestartRequests = 0;
        gRestartResult = 0;
        ReplaceRestartRequest(&CountedRestart);
    }

    void TearDown() override {
        // The refusing request goes back first, so no later code can reach CountedRestart. The
        // environment is restored only after the wait, and Temp is removed later still, when the
        // fixture is destroyed.
        ReplaceRestartRequest([] { return EPERM; });
        // The script may still be at work in the tree; let it finish before the tree goes.
        WaitForScriptToEnd();
        Environment.Restore();
    }

    void SetEnvironment(const std::string& name, const std::string& value) {
        Environment.Set(name, value);
    }

    // Runs the application from its start to the end of its sequence.
    void RunUninstaller() {
        // The spy is made after InitInstance returns, so this works only because the sequence runs
        // on later event-loop turns. wait() spins that loop, which lets the modal answers fire,
        // for up to 60 s.
        CQXUninstApp app;
        ASSERT_TRUE(app.InitInstance((Toolkit / "qxuninst").string()));
        QSignalSpy finished(app.View(), &CQXUninstView::SequenceFinished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_FALSE(app.Frame()->isVisible());
    }

    // The script lives at Root/DelUS.sh and its absence marks its end. qWaitFor keeps processing
    // events while it polls and returns false after 20 s.
    bool WaitForScriptToEnd() {
        return QTest::qWaitFor([this] { return !fs::exists(Root / "DelUS.sh"); }, 20000);
    }

    bool KeyExists(RegistryHive hive, const std::string& key) {
        // A new store is made on each call, so every check reads the hive as it is now; a key
        // counts as present when it opens.
        return CRegistryStore(hive).OpenKey(key) == RegistryError::Success;
    }

    // Only the text of each message box, in the order shown; caption and type are checked on their
    // own in the failures test.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : Answers.Shown)
            texts.push_back(shown.Text);
        return texts;
    }

    // Declared first, so destroyed last: the guard, the answers and the other members go while the
    // tree still exists. Restore empties its list, so the guard's destructor after TearDown
    // changes nothing.
    CTempDirectory Temp;
    fs::path Root;
    fs::path Toolkit;
    fs::path Home;
    qx_test::CEnvironmentGuard Environment;
    CModalAnswers Answers;
    // The objectName of each dialog met by a Press answer or an inline answer, in order.
    std::vector<std::string> Dialogs;
};

} // namespace

TEST_F(UninstallerTest, OneRunRemovesTheToolkitAndTheScriptRemovesTheRest) {
    Answers.Dialogs = {Press(IDOK, &Dialogs), Press(IDOK, &Dialogs), Press(IDOK, &Dialogs),
                       Press(IDNO, &Dialogs)};
    RunUninstaller();

    // Runs that fail show "130" as the third dialog in place of "129".
    EXPECT_EQ(Dialogs, (std::vector<std::string>{"102", "131", "129", "6456"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    // The logon library is back, and every key and the association are gone.
    std::string gina;
    CRegistryStore(RegistryHive::LocalMachine).QueryString(kWinLogon, "GinaDLL", gina);
    EXPECT_EQ(gina, "msgina.dll");
    for (const char* key : {"SYSTEM\\CurrentControlSet\\Services\\Sentrel",
                            "SYSTEM\\CurrentControlSet\\Services\\qvcntrl",
                            "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvex"})
        EXPECT_FALSE(KeyExists(RegistryHive::LocalMachine, key)) << key;
    EXPECT_FALSE(KeyExists(RegistryHive::CurrentUser, kSchedulerKey));
    EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, ".SDF"));
    EXPECT_FALSE(KeyExists(RegistryHive::ClassesRoot, "QxSchedule"));
    // The engine removed its own unit; the scanner was asked to.
    EXPECT_FALSE(fs::exists(Temp.Path / "units/ZandrelScheduler.service"));
    EXPECT_EQ(ReadText(Temp.Path / "state/sentrel.calls"), "-remove\n");
    // Files up to the gap, the list and the group are gone; the rest stays.
    EXPECT_FALSE(fs::exists(Toolkit / "qx_sched"));
    EXPECT_TRUE(fs::exists(Toolkit / "late.txt"));
    EXPECT_TRUE(fs::exists(Toolkit / "qx_sch32.so"));
    EXPECT_FALSE(fs::exists(Toolkit / "qxuninst.dat"));
    EXPECT_FALSE(fs::exists(Home / "data/applications/Quorvex Zandrel"));
    // The PATH lost the toolkit directory.
    std::string path;
    CRegistryStore(RegistryHive::CurrentUser).QueryString("Environment", "Path", path);
    // Worked example: "/usr/bin;<Toolkit>;/bin" loses its middle entry and becomes
    // "/usr/bin;/bin".
    EXPECT_EQ(path, "/usr/bin;/bin");
    EXPECT_EQ(gRestartRequests, 0);
    // The script deleted the uninstaller and itself; the directory still holds files.
    ASSERT_TRUE(WaitForScriptToEnd());
    EXPECT_FALSE(fs::exists(Toolkit / "qxuninst"));
    // The directory option is on by default (see the dialog test), but rmdir cannot remove a
    // directory that still holds late.txt and the others.
    EXPECT_TRUE(fs::is_directory(Toolkit));
}

TEST_F(UninstallerTest, CancelOnTheConfirmationChangesNothing) {
    // A snapshot of the whole temporary tree, each path with the contents of the regular files,
    // taken before and after the run.
    const auto before = [this] {
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(Temp.Path))
            files.push_back(entry.path().string() + "=" +
                            (entry.is_regular_file() ? ReadText(entry.path()) : ""));
        return files;
    };
    const std::vector<std::string> tree = before();
    Answers.Dialogs = {Press(IDCANCEL, &Dialogs)};
    RunUninstaller();
    // Cancel on the first dialog ends the sequence at once, and RunUninstaller still receives
    // SequenceFinished.
    EXPECT_EQ(Dialogs, std::vector<std::string>{"102"});
    EXPECT_EQ(before(), tree);
}

TEST_F(UninstallerTest, FailuresAreSaidAndEndInTheIncompleteDialog) {
    // A listed file that cannot be deleted, no program group, no ".SDF" type; the restart is
    // asked for and refused.
    WriteText(Toolkit / "qxuninst.dat", "[Files]\n0=" + (Toolkit / "gone/qx_sched").string() +
                                            "\n1=" + (Toolkit / "qx_sched").string() + "\n");
    fs::remove_all(Home / "data/applications/Quorvex Zandrel");
    CRegistryStore(RegistryHive::ClassesRoot).DeleteValue(".SDF", "");
    // The restart request returns 1314, and the third message shows that number after "Error code
    // =".
    gRestartResult = 1314;
    Answers.Messages = {IDOK, IDOK, IDOK};
    QStringList outcome;
    // The third dialog's labels are read before its button is pressed, then the usual Press
    // records it and clicks OK.
    Answers.Dialogs = {Press(IDOK, &Dialogs), Press(IDOK, &Dialogs),
                       [this, &outcome](QDialog& dialog) {
                           for (const QLabel* label : dialog.findChildren<QLabel*>())
                               outcome << label->text();
                           Press(IDOK, &Dialogs)(dialog);
                       },
                       Press(IDOK, &Dialogs)};
    RunUninstaller();
    EXPECT_TRUE(outcome.contains("Not all of the toolkit was removed succesfully."))
        << outcome.join('|').toStdString();

    EXPECT_EQ(Dialogs, (std::vector<std::string>{"102", "131", "130", "6456"}));
    // Worked example: entry 0 points into a directory that does not exist, so the delete fails
    // with ENOENT and its number follows "\r\nError code=". The run then goes on to entry 1, which
    // is deleted.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Unable to delete toolkit file :-  " +
                                            (Toolkit / "gone/qx_sched").string() +
                                            "\r\nError code=" + std::to_string(ENOENT),
                                        "Unable to delete Progam Group :- 'Quorvex Zandrel'",
                                        " Unable to restart the computer.\nError code =1314"}));
    for (const auto& shown : Answers.Shown) {
        EXPECT_EQ(shown.Caption, "Uninstaller");
        // Every box uses the same caption, an OK button and the stop icon.
        EXPECT_EQ(shown.Type, MB_OK | MB_ICONSTOP);
    }
    // OK on the last dialog led to exactly one restart request, which returned 1314.
    EXPECT_EQ(gRestartRequests, 1);
    EXPECT_FALSE(fs::exists(Toolkit / "qx_sched"));
    // Without a type name the association stays.
    EXPECT_TRUE(KeyExists(RegistryHive::ClassesRoot, ".SDF"));
    EXPECT_TRUE(KeyExists(RegistryHive::ClassesRoot, "QxSchedule\\shell\\open\\command"));
}

TEST_F(UninstallerTest, WithoutAFileListNoFileGoesAndTheDirectoryOptionsDecideTheScript) {
    fs::remove(Toolkit / "qxuninst.dat");
    // One message box, the one about the missing file list, answered OK.
    Answers.Messages = {IDOK};
    // The directory is kept and the PATH left alone.
    Answers.Dialogs = {Press(IDOK, &Dialogs),
                       [this](QDialog& dialog) {
                           Dialogs.push_back(dialog.objectName().toStdString());
                           // Both boxes start checked, with the PATH option locked while the
                           // directory option is checked. Clicking DeleteDirectory first unlocks
                           // RemoveFromPath, so the second click can uncheck it.
                           Control<QCheckBox>(dialog, QxUninstCtl::DeleteDirectory)->click();
                           Control<QCheckBox>(dialog, QxUninstCtl::RemoveFromPath)->click();
                           Control<QPushButton>(dialog, IDOK)->click();
                       },
                       Press(IDOK, &Dialogs), Press(IDNO, &Dialogs)};
    RunUninstaller();
    EXPECT_EQ(Dialogs, (std::vector<std::string>{"102", "131", "130", "6456"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to open the Uninstall file list. "
                                                   "Toolkit files will not be deleted."});
    EXPECT_TRUE(fs::exists(Toolkit / "qx_sched"));
    std::string path;
    CRegistryStore(RegistryHive::CurrentUser).QueryString("Environment", "Path", path);
    // The PATH value is exactly as SetUp wrote it.
    EXPECT_EQ(path, "/usr/bin;" + Toolkit.string() + ";/bin");
    ASSERT_TRUE(WaitForScriptToEnd());
    // Without a file list the script is still written and still deletes the uninstaller.
    EXPECT_FALSE(fs::exists(Toolkit / "qxuninst"));
    // With the directory option off, the script's rmdir line is a comment, so the directory stays.
    EXPECT_TRUE(fs::is_directory(Toolkit));
}

TEST_F(UninstallerTest, TheScriptRemovesAnEmptiedDirectoryAndCannotBeRedirected) {
    // Everything in the directory is listed; a link planted where the script goes points at a
    // file that must survive.
    WriteText(Toolkit / "qxuninst.dat", "[Files]\n0=" + (Toolkit / "qx_sched").string() +
                                            "\n1=" + (Toolkit / "qx_sch32.so").string() +
                                            "\n2=" + (Toolkit / "late.txt").string() + "\n");
    // Moving the other programs out, and keeping them on PATH through "other", leaves only listed
    // files and the uninstaller in Toolkit, so the script's rmdir can succeed.
    for (const char* name : {"qxschnts", "libqx_schui.so", "SENTREL.EXE"})
        fs::rename(Toolkit / name, Temp.Path / "other" / name);
    SetEnvironment("PATH", (Temp.Path / "stand-ins").string() + ":" +
                               (Temp.Path / "other").string() + ":/usr/bin:/bin");
    WriteText(Temp.Path / "victim", "keep me");
    // A link waits where the script will be written; the run must replace it, not write through
    // it.
    fs::create_symlink(Temp.Path / "victim", Root / "DelUS.sh");
    Answers.Dialogs = {Press(IDOK, &Dialogs), Press(IDOK, &Dialogs), Press(IDOK, &Dialogs),
                       Press(IDNO, &Dialogs)};
    RunUninstaller();
    EXPECT_EQ(Dialogs, (std::vector<std::string>{"102", "131", "129", "6456"}));
    EXPECT_EQ(ReadText(Temp.Path / "victim"), "keep me");
    ASSERT_TRUE(WaitForScriptToEnd());
    // Toolkit is gone entirely: the files in the list, then the uninstaller and the directory,
    // removed by the script.
    EXPECT_FALSE(fs::exists(Toolkit));
    EXPECT_FALSE(fs::exists(Temp.Path / "units/ZandrelScheduler.service"));
}

TEST_F(UninstallerTest, AnAlteredProgramFileFailsItsIntegrityCheck) {
    // One byte of the program's loaded data changed (bytes past the loaded image, such as
    // what stripping removes, are not the program).
    std::string image = ReadText(Toolkit / "qxuninst");
    // The message text lies in the program's loaded data; changing its first character changes one
    // byte and keeps the file's length.
    const std::size_t text = image.find("has failed it's integrity check.");
    ASSERT_NE(text, std::string::npos);
    image[text] = 'H';
    WriteText(Toolkit / "qxuninst", image);
    CQXUninstApp app;
    // The check fails inside InitInstance, before any frame is made and before the file list is
    // touched.
    EXPECT_FALSE(app.InitInstance((Toolkit / "qxuninst").string()));
    EXPECT_EQ(Messages(), std::vector<std::string>{(Toolkit / "qxuninst").string() +
                                                   " has failed it's integrity check."});
    EXPECT_EQ(app.Frame(), nullptr);
    EXPECT_TRUE(fs::exists(Toolkit / "qxuninst.dat"));
}

TEST(UninstallerWindow, NinetyPercentOfTheScreenCentredWithoutMenuAndAGradient) {
    CUninstallResources resources;
    resources.Install();
    CMainFrame frame;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frame.windowTitle(), "Quorvex Zandrel for Windows NT");
    // Worked example: on a 1000×800 screen the frame is 900×720 at (50, 40); integer division
    // truncates any odd sizes.
    EXPECT_EQ(frame.geometry().size(),
              QSize(screen.width() * 90 / 100, screen.height() * 90 / 100));
    EXPECT_EQ(frame.geometry().topLeft(),
              QPoint(screen.width() * 5 / 100, screen.height() * 5 / 100));
    EXPECT_EQ(frame.menuWidget(), nullptr);

    CQXUninstDoc document;
    CQXUninstView view(document, "/nowhere/qxuninst");
    // The view is 1000 pixels tall, so rows 0, 500 and 999 cover the top, middle and bottom; at
    // row 500 BrushIndex gives 127 and the blue is 128.
    view.resize(40, 1000);
    const QImage image = view.grab().toImage();
    const struct {
        int Row;
        int Blue;
    } kRows[] = {{0, 255}, {500, 128}, {999, 1}};
    for (const auto& row : kRows)
        EXPECT_EQ(image.pixelColor(20, row.Row), QColor(0, 0, row.Blue)) << row.Row;
    EXPECT_EQ(CQXUninstView::BrushIndex(500, 1000), 127);
}

TEST(UninstallerDialogs, DeletingTheDirectoryChecksAndLocksThePathOption) {
    CUninstallResources resources;
    resources.Install();
    CModalAnswers answers;
    bool checked = false;
    // ASSERT inside the lambda returns only from the lambda, so `checked` is set at its end to
    // prove that all of it ran.
    answers.Dialogs = {[&checked](QDialog& dialog) {
        auto* deleteDirectory = Control<QCheckBox>(dialog, QxUninstCtl::DeleteDirectory);
        auto* removeFromPath = Control<QCheckBox>(dialog, QxUninstCtl::RemoveFromPath);
        ASSERT_NE(deleteDirectory, nullptr);
        ASSERT_NE(removeFromPath, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Uninstaller");
        EXPECT_TRUE(deleteDirectory->isChecked());
        EXPECT_TRUE(removeFromPath->isChecked());
        EXPECT_FALSE(removeFromPath->isEnabled());
        deleteDirectory->click(); // unchecked: the PATH option is free again, still checked
        EXPECT_TRUE(removeFromPath->isEnabled());
        EXPECT_TRUE(removeFromPath->isChecked());
        removeFromPath->click();
        EXPECT_FALSE(removeFromPath->isChecked());
        deleteDirectory->click(); // checked again: the PATH option is checked and locked
        EXPECT_TRUE(removeFromPath->isChecked());
        EXPECT_FALSE(removeFromPath->isEnabled());
        // This ends with both boxes off: unchecking DeleteDirectory unlocks RemoveFromPath, and
        // its click then unchecks it. The dialog's members then read false after IDOK.
        deleteDirectory->click();
        removeFromPath->click();
        checked = true;
        Control<QPushButton>(dialog, IDOK)->click();
    }};
    CUninstallOptionsDialog options;
    EXPECT_EQ(options.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(options.DeleteDirectory);
    EXPECT_FALSE(options.RemoveFromPath);

    // The restart question: "&Restart Now" says yes, the default and Escape say no.
    CRestartDialog restart;
    // Pressing button 1 makes the first DoModal return IDYES; the second answer sends Escape,
    // which returns IDNO.
    answers.Dialogs = {[](QDialog& dialog) {
                           auto* dontRestart = Control<QPushButton>(dialog, 2);
                           ASSERT_NE(dontRestart, nullptr);
                           EXPECT_EQ(dontRestart->text(), "&Don't Restart Now");
                           EXPECT_TRUE(dontRestart->isDefault());
                           EXPECT_FALSE(Control<QLabel>(dialog, 3)->pixmap().isNull());
                           Control<QPushButton>(dialog, 1)->click();
                       },
                       [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }};
    EXPECT_EQ(restart.DoModal(), IDYES);
    EXPECT_EQ(restart.DoModal(), IDNO);
}

TEST_F(UninstallerTest, TheRealProgramRunByAnOrdinaryUserSaysSoAndChangesNothing) {
    // Dropping to another user needs root and setpriv, so without them the test is skipped.
    if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    // The user "nobody" needs to reach the program; the file list must stay.
    for (const fs::path& path : {Temp.Path, Root, Root / "opt", Toolkit, Toolkit / "qxuninst"})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setReadChannel(QProcess::StandardError);
    // setpriv sets the real and effective uid and gid to 65534 and clears the supplementary
    // groups, then runs the program.
    program.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       QString::fromStdString((Toolkit / "qxuninst").string())});
    ASSERT_TRUE(program.waitForStarted());
    // The message box waits for a user; what it says reaches the standard error first.
    const QByteArray expected =
        "Uninstaller: This program must be run from an Administrator's account.";
    QByteArray errors;
    // Reads standard error until the text has arrived, or until 20 s pass with no new output.
    while (!errors.contains(expected) && program.waitForReadyRead(20000))
        errors += program.readAllStandardError();
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString();
    // The message box is never answered, so the process is killed and reaped.
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(fs::exists(Toolkit / "qxuninst.dat"));
    EXPECT_TRUE(KeyExists(RegistryHive::CurrentUser, kSchedulerKey));
}
