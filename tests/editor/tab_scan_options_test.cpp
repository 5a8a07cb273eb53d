// The scan options page driven through its real controls: the ScanDefaults of the options
// sheet, a scan event's stored switches read back and built again, the drive buttons and the
// enabling rules, and every question the build asks.

#include "pages/tab_scan_options.h"

#include "editor_fixture.h"
#include "framework/help.h"
#include "framework/property_sheet.h"
#include "resource_ids.h"

#include "qx_sch32.h"
#include "test_files.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Drives of the test's own: c is a local directory, n a network share, by a mount table
// that says so.
class ScanOptionsPageTest : public testing::Test {
protected:
    // Builds a drive map in which the symlinks map/c: and map/n: point at the local and share
    // directories. The mount table lists the root as ext4 and the share as nfs4, so the page sees
    // c as a fixed drive and n as a network drive. The two environment variables point the page at
    // the map and the table. TearDown also unsets QX_WINDOWS_PLATFORM, which one test sets.
    void SetUp() override {
        const fs::path root = World.Path("drives");
        fs::create_directories(root / "map");
        fs::create_directories(root / "local");
        fs::create_directories(root / "share");
        fs::create_directory_symlink(root / "local", root / "map/c:");
        fs::create_directory_symlink(root / "share", root / "map/n:");
        // The lines follow the Linux mountinfo layout: the mount point comes before the "-"
        // separator and the filesystem type after it.
        qx_test::WriteText(root / "mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "2 1 0:9 / " +
                                                   (root / "share").string() +
                                                   " rw - nfs4 server:/export rw\n");
        setenv("QX_DRIVE_MAP", (root / "map").c_str(), 1);
        setenv("QX_MOUNT_TABLE", (root / "mountinfo").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QX_DRIVE_MAP");
        unsetenv("QX_MOUNT_TABLE");
        unsetenv("QX_WINDOWS_PLATFORM");
    }

    // Shows the page in a real sheet and lets `drive` work on it while it is open.
    void Show(CTabScanOptions& page, const std::function<void()>& drive) {
        CModalAnswers answers;
        answers.Dialogs.push_back([&](QDialog& sheet) {
            drive();
            sheet.done(IDOK);
        });
        CPropertySheet sheet("Scan");
        sheet.AddPage(page);
        sheet.DoModal();
    }
    static QCheckBox* Check(CTabScanOptions& page, unsigned id) { return page.Item<QCheckBox>(id); }
    // Each drive's text gets a trailing "*" when it is selected, so "[-n-]*" means n is listed and
    // selected.
    static QStringList Drives(CTabScanOptions& page) {
        QStringList shown;
        auto* list = page.Item<QListWidget>(QxCtl::ScanDrives);
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text() + (list->item(i)->isSelected() ? "*" : "");
        return shown;
    }

    CEditorWorld World;
};

// Seeded ScanDefaults are read into the options sheet: Beep "False" unchecks beep, and ZIP "True"
// checks archives. SelectedDrives "N" selects n although the letter is upper case, and a
// single-blank destination shows as empty. After the clicks and Save, the keys are written back:
// drives in lower case, and empty text as one blank.
TEST_F(ScanOptionsPageTest, TheOptionsSheetEditsTheScanDefaults) {
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Beep", "False"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "ZIP", "True"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Report Location", "/var/reports"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "SelectedDrives", "N"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Network Message Destination", " "), 0);

    CTabScanOptions page; // the options sheet's
    Show(page, [&] {
        EXPECT_EQ(CHelp::Context(), QxHelp::Options);
        EXPECT_TRUE(page.Window()->isEnabled());
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]", "[-n-]*"}));
        EXPECT_FALSE(Check(page, QxCtl::ScanBeep)->isChecked());
        EXPECT_TRUE(Check(page, QxCtl::ScanArchives)->isChecked());
        EXPECT_TRUE(Check(page, QxCtl::ScanBoot)->isChecked()); // built-in, not stored
        EXPECT_EQ(page.Item<QLabel>(QxCtl::ScanReportLocation)->text(), "/var/reports");
        EXPECT_EQ(page.Item<QPushButton>(QxCtl::ScanReportBrowse)->text(),
                  CResources::Instance().Text(QxStr::ReportFolderButton));
        EXPECT_EQ(page.Item<QLineEdit>(QxCtl::ScanDestination)->text(), "");
        // The memory box is always set and cannot be changed; the system log is offered.
        EXPECT_TRUE(Check(page, QxCtl::ScanMemory)->isChecked());
        // Checked and disabled, the memory box shows the user a setting they cannot turn off.
        EXPECT_FALSE(Check(page, QxCtl::ScanMemory)->isEnabled());
        EXPECT_TRUE(Check(page, QxCtl::ScanEventLog)->isVisible());

        // The message fields follow the messages box, the report button the report box.
        EXPECT_FALSE(page.Item(QxCtl::ScanDestination)->isEnabled());
        // The destination field and the report browse button start disabled, because the messages
        // and reporting boxes were not checked in the seeded defaults.
        EXPECT_FALSE(page.Item(QxCtl::ScanReportBrowse)->isEnabled());
        QTest::mouseClick(Check(page, QxCtl::ScanMessages), Qt::LeftButton);
        QTest::mouseClick(Check(page, QxCtl::ScanReporting), Qt::LeftButton);
        EXPECT_TRUE(page.Item(QxCtl::ScanDestination)->isEnabled());
        EXPECT_TRUE(page.Item(QxCtl::ScanMessageTextLabel)->isEnabled());
        EXPECT_TRUE(page.Item(QxCtl::ScanReportBrowse)->isEnabled());

        // Local selects the fixed drive besides the network one; Clear only while any is.
        QTest::mouseClick(page.Item<QPushButton>(QxCtl::ScanSelectLocal), Qt::LeftButton);
        // Select Local adds c to the n that was already selected. Clear then deselects both and
        // disables itself, and Select Network selects n alone.
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]*", "[-n-]*"}));
        EXPECT_TRUE(page.Item(QxCtl::ScanClearDrives)->isEnabled());
        QTest::mouseClick(page.Item<QPushButton>(QxCtl::ScanClearDrives), Qt::LeftButton);
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]", "[-n-]"}));
        EXPECT_FALSE(page.Item(QxCtl::ScanClearDrives)->isEnabled());
        QTest::mouseClick(page.Item<QPushButton>(QxCtl::ScanSelectNetwork), Qt::LeftButton);
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]", "[-n-]*"}));

        // The report folder is chosen in the folder dialog: a drive, then a folder in it.
        CModalAnswers* answers = CModalAnswers::Current();
        // The folder dialog opened by the browse button is answered through the current answers
        // object. Its path edit and OK button are found by the object names the dialog gives them.
        answers->Dialogs.push_back([&](QDialog& folders) {
            auto* path = folders.findChild<QLineEdit*>("1007");
            path->setText(QString::fromStdString(World.Path("reports")));
            QTest::mouseClick(folders.findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        QTest::mouseClick(page.Item<QPushButton>(QxCtl::ScanReportBrowse), Qt::LeftButton);
        EXPECT_EQ(page.Item<QLabel>(QxCtl::ScanReportLocation)->toolTip().toStdString(),
                  World.Path("reports"));
        // Save writes the sheet's choices; the reads below run after the sheet has closed.
        EXPECT_TRUE(page.Save());
    });
    auto stored = [](const char* key) {
        char text[QXSCH32_BUFFER_SIZE] = {};
        Scheduler_ReadINIString("ScanDefaults", key, text);
        return std::string(text);
    };
    EXPECT_EQ(stored("Beep"), "False");
    EXPECT_EQ(stored("ZIP"), "True");
    // Alarm and Reporting Enabled were never seeded, so their "True" can only come from what the
    // sheet saved.
    EXPECT_EQ(stored("Alarm"), "True");
    EXPECT_EQ(stored("Reporting Enabled"), "True");
    EXPECT_EQ(stored("Report Location"), World.Path("reports"));
    EXPECT_EQ(stored("SelectedDrives"), "n");
    EXPECT_EQ(stored("Network Message Destination"), " "); // empty is kept as one blank
    EXPECT_EQ(stored("Command Line"), " ");
}

// In the folder dialog, Return on an item enters it. Going into a, then b, then ".." ends in
// tree/a, and OK stores that folder as the page's report location.
TEST_F(ScanOptionsPageTest, TheFolderDialogWalksTheFolders) {
    fs::create_directories(World.Path("tree/a/b"));
    CTabScanOptions page;
    ASSERT_NE(
        Scheduler_WriteINIString("ScanDefaults", "Report Location", World.Path("tree").c_str()), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Reporting Enabled", "True"), 0);
    Show(page, [&] {
        CModalAnswers::Current()->Dialogs.push_back([&](QDialog& folders) {
            auto* list = folders.findChild<QListWidget*>("1085");
            auto enter = [&](const QString& name) {
                const auto found = list->findItems(name, Qt::MatchExactly);
                ASSERT_EQ(found.size(), 1) << name.toStdString();
                list->setFocus();
                list->setCurrentItem(found.front());
                QTest::keyClick(list, Qt::Key_Return);
            };
            enter("a");
            enter("b");
            enter("..");
            QTest::mouseClick(folders.findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        QTest::mouseClick(page.Item<QPushButton>(QxCtl::ScanReportBrowse), Qt::LeftButton);
    });
    EXPECT_EQ(page.Options().ReportLocation, World.Path("tree/a"));
}

// The stored line is read into the controls: drive c is selected, boot is off, packed is on from
// the lower-case "/pack", reporting is on, and the unknown "X" goes into the extra switches. Not
// shown, BuildCommandLine keeps the line as stored. Shown, it rebuilds the line with the drives,
// the quoted report, the switches in upper case and the extras last, all between blanks.
TEST_F(ScanOptionsPageTest, AStoredScanIsReadIntoTheControlsAndBuiltAgain) {
    CScheduleEvent event;
    event.Name = "Nightly";
    event.EventType = EventType::Norrik;
    event.CmdParams = "/D=c /NOBOOT /pack X /REPORT=\"/var/my reports/scan.txt\"";
    CTabScanOptions page(CTabScanOptions::kEventSheet);
    page.SetEvent(CTabScanOptions::kEventSheet, &event);
    EXPECT_FALSE(page.UsesDefaults());

    // Not shown, the stored line stands as it is.
    CModalAnswers answers;
    // The current answers object records any message, and none is expected here.
    EXPECT_EQ(page.BuildCommandLine(event), IDOK);
    EXPECT_EQ(event.CmdParams, "/D=c /NOBOOT /pack X /REPORT=\"/var/my reports/scan.txt\"");

    int result = 0;
    Show(page, [&] {
        EXPECT_EQ(CHelp::Context(), QxHelp::ScanOptions);
        EXPECT_TRUE(page.Window()->isEnabled());
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]*", "[-n-]"}));
        EXPECT_FALSE(Check(page, QxCtl::ScanBoot)->isChecked());
        EXPECT_TRUE(Check(page, QxCtl::ScanPacked)->isChecked());
        EXPECT_TRUE(Check(page, QxCtl::ScanReporting)->isChecked());
        EXPECT_EQ(page.Item<QLineEdit>(QxCtl::ScanExtraSwitches)->text(), "X ");
        EXPECT_EQ(page.Item<QPushButton>(QxCtl::ScanReportBrowse)->text(),
                  CResources::Instance().Text(QxStr::ReportFileButton));
        result = page.BuildCommandLine(event);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(event.CmdParams, " /D=c /REPORT=\"/var/my reports/scan.txt\" /NOBOOT /PACK X ");
}

// The event scans network drive n and reports to n. Every build first asks DriveOnNetwork: No
// keeps the page (IDRETRY) and Cancel cancels. Yes goes on to ReportOnNetwork, where No keeps the
// page and Yes accepts.
TEST_F(ScanOptionsPageTest, TheBuildAsksAboutMissingDrivesNetworkDrivesAndTheReport) {
    CScheduleEvent event;
    event.Name = "Nightly";
    event.EventType = EventType::Norrik;
    event.CmdParams = " /D=n /REPORT=\"n:\\reports\\scan.txt\" ";
    CTabScanOptions page(CTabScanOptions::kEventSheet);
    page.SetEvent(CTabScanOptions::kEventSheet, &event);
    // canonical resolves World's path, so the expected report path matches the resolved directory
    // that the n: symlink points at.
    const std::string share = fs::canonical(World.Path("drives/share")).string();
    struct CStep {
        std::vector<int> Answers;
        int Result;
        std::vector<unsigned> Asked;
    };
    const std::vector<CStep> steps = {
        {{IDNO}, IDRETRY, {QxStr::DriveOnNetwork}},
        {{IDCANCEL}, IDCANCEL, {QxStr::DriveOnNetwork}},
        {{IDYES, IDNO}, IDRETRY, {QxStr::DriveOnNetwork, QxStr::ReportOnNetwork}},
        {{IDYES, IDYES}, IDOK, {QxStr::DriveOnNetwork, QxStr::ReportOnNetwork}},
    };
    Show(page, [&] {
        for (const CStep& step : steps) {
            CModalAnswers answers;
            answers.Messages.assign(step.Answers.begin(), step.Answers.end());
            EXPECT_EQ(page.BuildCommandLine(event), step.Result);
            ASSERT_EQ(answers.Shown.size(), step.Asked.size());
            for (std::size_t i = 0; i < step.Asked.size(); ++i)
                EXPECT_EQ(answers.Shown[i].Text, CResources::Instance().String(step.Asked[i]));
        }
        // The drive letter of the report is written as the directory it stands for.
        EXPECT_EQ(event.CmdParams, " /D=n /REPORT=\"" + share + "/reports/scan.txt\" ");
    });
}

// A new event shows the defaults in a disabled page with no drive selected. The first build
// answers No to NoDriveChosen and stays. The second answers Yes, then Cancel to NoReportLocation,
// and stays. The third answers Yes, then OK, and builds without /D or /REPORT. The default Command
// Line "/EXTRA" ends the line.
TEST_F(ScanOptionsPageTest, NoDriveAndNoReportAreAskedAboutAndLeftOut) {
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Reporting Enabled", "True"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Report Location", "/var/reports"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Command Line", "/EXTRA"), 0);
    CScheduleEvent event; // a new event: the page shows the defaults, disabled
    CTabScanOptions page(CTabScanOptions::kEventSheet);
    page.SetEvent(CTabScanOptions::kEventSheet, &event);
    EXPECT_FALSE(page.PageEnabled());
    Show(page, [&] {
        EXPECT_FALSE(page.Window()->isEnabled());
        // In the event sheet the stored location only presets the browse dialog.
        EXPECT_EQ(page.Item<QLabel>(QxCtl::ScanReportLocation)->text(), "");
        EXPECT_EQ(Drives(page), (QStringList{"[-c-]", "[-n-]"}));
        CModalAnswers answers;
        answers.Messages = {IDNO, IDYES, IDCANCEL, IDYES, IDOK};
        EXPECT_EQ(page.BuildCommandLine(event), IDRETRY); // no drive: stay
        EXPECT_EQ(page.BuildCommandLine(event), IDRETRY); // no report location: stay
        EXPECT_EQ(page.BuildCommandLine(event), IDOK);
        EXPECT_EQ(event.CmdParams, " /BEEP /NOMSG /EXTRA");
        std::vector<std::string> asked;
        for (const auto& shown : answers.Shown)
            asked.push_back(shown.Text);
        const auto text = [](unsigned id) { return CResources::Instance().String(id); };
        EXPECT_EQ(asked, (std::vector<std::string>{
                             text(QxStr::NoDriveChosen), text(QxStr::NoDriveChosen),
                             text(QxStr::NoReportLocation), text(QxStr::NoDriveChosen),
                             text(QxStr::NoReportLocation)}));
    });
}

// Never shown, a new scan takes every fixed drive, here only c, when SelectedDrives is not set.
// The Beep "False" default does not remove /BEEP, since the switches are built in. With
// SelectedDrives "n", the build asks once about the network drive, and Yes accepts it.
TEST_F(ScanOptionsPageTest, ANewScanNeverShownTakesTheDefaultDrivesWithBuiltInOptions) {
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Beep", "False"), 0);
    CTabScanOptions page(CTabScanOptions::kEventSheet);
    CScheduleEvent event;
    page.SetEvent(CTabScanOptions::kEventSheet, &event);
    CModalAnswers answers;
    EXPECT_EQ(page.BuildCommandLine(event), IDOK);
    EXPECT_EQ(event.CmdParams, " /D=c /BEEP /NOMSG "); // every fixed drive
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "SelectedDrives", "n"), 0);
    answers.Messages = {IDYES};
    EXPECT_EQ(page.BuildCommandLine(event), IDOK);
    EXPECT_EQ(event.CmdParams, " /D=n /BEEP /NOMSG ");
    EXPECT_EQ(answers.Shown.size(), 1u); // the network drive
}

TEST_F(ScanOptionsPageTest, WithoutASystemLogTheBoxIsHiddenAndAServersScheduleOffersCToZ) {
    // With QX_WINDOWS_PLATFORM "2" the system-log box is hidden and disabled. A schedule kept on
    // the share makes the drive list offer 24 letters, c to z, and Select Network is disabled.
    setenv("QX_WINDOWS_PLATFORM", "2", 1);
    CTabScanOptions page;
    page.SetSchedulePath(World.Path("drives/share/qx_sched.sdf"));
    Show(page, [&] {
        EXPECT_FALSE(Check(page, QxCtl::ScanEventLog)->isVisible());
        EXPECT_FALSE(Check(page, QxCtl::ScanEventLog)->isEnabled());
        EXPECT_EQ(page.Item<QListWidget>(QxCtl::ScanDrives)->count(), 24);
        EXPECT_FALSE(page.Item(QxCtl::ScanSelectNetwork)->isEnabled());
    });
}

} // namespace
