// The options sheet and its general page for real: what the page shows from the settings,
// what OK writes, a store that cannot be written (Retry and Cancel), help, and the way the
// defaults saved here reach a new event and the document.

#include "options_sheet_fixture.h"

#include "controls/number_edit.h"
#include "framework/help.h"
#include "pages/tab_event_frequency.h"
#include "resource_ids.h"

#include "qx_sch32.h"
#include "registry_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr char kDefaults[] = "SchedulerDefaults";

std::string ReadString(const char* key) {
    char buffer[QXSCH32_BUFFER_SIZE];
    return Scheduler_ReadINIString(kDefaults, key, buffer) != 0 ? buffer : "<missing>";
}

void Click(QWidget& window, unsigned id) {
    auto* button = window.findChild<QAbstractButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// What the general page shows.
struct CShown {
    bool Skip;
    std::string Value;
    int Unit;
    unsigned EndRadio, LogRadio, SaveRadio; // the checked button of each group
};

CShown ShownOn(CTabGeneralOptions& page) {
    auto checked = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids)
            if (page.Item<QRadioButton>(id)->isChecked())
                return id;
        return 0u;
    };
    return {page.Item<QCheckBox>(QxCtl::GenSkipWeekends)->isChecked(),
            page.Item<QLineEdit>(QxCtl::GenValue)->text().toStdString(),
            page.Item<QComboBox>(QxCtl::GenUnit)->currentIndex(),
            checked({1034, 1035}),
            checked({1095, 1096, 1097}),
            checked({1106, 1107, 1108})};
}

class GeneralOptionsTest : public OptionsSheetTest {
protected:
    // Opens the sheet, notes what the general page shows, and presses OK (or Cancel).
    CShown OpenAndClose(unsigned button = QxCtl::Ok) {
        CShown shown{};
        Run([&](COptionsContainerDialog& sheet) {
            shown = ShownOn(sheet.General);
            Click(sheet, button);
        });
        return shown;
    }

    // The settings store refuses every write while its lock companion is a directory;
    // reading goes on as before.
    std::string LockCompanion() const {
        return CRegistryStore(RegistryHive::CurrentUser).FilePath() + ".lock";
    }
    void BlockWrites() {
        std::filesystem::remove(LockCompanion());
        std::filesystem::create_directories(LockCompanion() + "/held");
    }
    void AllowWrites() { std::filesystem::remove_all(LockCompanion()); }
    std::string StoreText() const {
        return ReadFile(CRegistryStore(RegistryHive::CurrentUser).FilePath());
    }
};

TEST_F(GeneralOptionsTest, WithoutSettingsThePageShowsTheBuiltInDefaultsAndOkWritesThemAll) {
    ASSERT_EQ(Scheduler_SectionPresent(kDefaults), 0);
    const CShown shown = OpenAndClose();
    EXPECT_TRUE(shown.Skip);
    EXPECT_EQ(shown.Value, "1");
    EXPECT_EQ(shown.Unit, 2); // days
    EXPECT_EQ(shown.EndRadio, 1034u);
    EXPECT_EQ(shown.LogRadio, 1095u);
    EXPECT_EQ(shown.SaveRadio, 1108u); // ask each time
    EXPECT_EQ(Answers.Shown.size(), 0u);

    EXPECT_EQ(ReadString("SkipWeekends"), "true");
    EXPECT_EQ(ReadString("DefTimeValue"), "1");
    EXPECT_EQ(Scheduler_ReadINIVal(kDefaults, "DefTimeUnit"), 2);
    EXPECT_EQ(Scheduler_ReadINIVal(kDefaults, "EndTime"), 0);
    EXPECT_EQ(Scheduler_ReadINIVal(kDefaults, "ReportLog"), 0);
    EXPECT_EQ(Scheduler_ReadINIVal(kDefaults, "SaveOption"), 2);
}

TEST_F(GeneralOptionsTest, StoredValuesShowWithTheirFallbacks) {
    const struct {
        const char* Case;
        const char* Value;
        int Save;
        std::string ShownValue;
        unsigned SaveRadio;
    } cases[] = {
        {"zero", "0", 0, "1", 1106},           {"negative", "-5", 1, "1", 1107},
        {"not a number", "abc", 7, "1", 1108}, {"a period", "15", 2, "15", 1108},
        {"too long", "12345", 1, "999", 1107},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        ASSERT_NE(Scheduler_WriteINIString(kDefaults, "DefTimeValue", c.Value), 0);
        ASSERT_NE(Scheduler_WriteINIVal(kDefaults, "SaveOption", c.Save), 0);
        const CShown shown = OpenAndClose(QxCtl::Cancel);
        EXPECT_EQ(shown.Value, c.ShownValue);
        EXPECT_EQ(shown.SaveRadio, c.SaveRadio);
    }
    // The rest as stored: weekends as the word the page writes, unit, end, log choice.
    ASSERT_NE(Scheduler_WriteINIString(kDefaults, "SkipWeekends", "false"), 0);
    ASSERT_NE(Scheduler_WriteINIVal(kDefaults, "DefTimeUnit", 1), 0);
    ASSERT_NE(Scheduler_WriteINIVal(kDefaults, "EndTime", 1), 0);
    ASSERT_NE(Scheduler_WriteINIVal(kDefaults, "ReportLog", 2), 0);
    const CShown shown = OpenAndClose();
    EXPECT_FALSE(shown.Skip);
    EXPECT_EQ(shown.Unit, 1);
    EXPECT_EQ(shown.EndRadio, 1035u);
    EXPECT_EQ(shown.LogRadio, 1097u);
    // And saved again as they were.
    EXPECT_EQ(ReadString("SkipWeekends"), "false");
    EXPECT_EQ(ReadString("DefTimeValue"), "999");
    EXPECT_EQ(Scheduler_ReadINIVal(kDefaults, "ReportLog"), 2);
}

// A store that cannot be written: the message offers Retry and Cancel. Cancel closes the
// sheet with nothing written; Retry once the store is writable again writes everything.
TEST_F(GeneralOptionsTest, AFailedWriteOffersRetryAndCancelAndLeavesNothingHalfWritten) {
    ASSERT_NE(Scheduler_WriteINIString(kDefaults, "DefTimeValue", "4"), 0);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "Disk full"), 0);
    const std::string before = StoreText();

    const auto changeAndOk = [&](COptionsContainerDialog& sheet) {
        auto* value = sheet.General.Item<QLineEdit>(QxCtl::GenValue);
        value->selectAll();
        QTest::keyClicks(value, "12");
        Click(*sheet.General.Window(), 1107);
        ShowPage(sheet, sheet.Spawn);
        BlockWrites();
        Click(sheet, QxCtl::Ok);
    };

    Answers.Messages = {IDCANCEL};
    EXPECT_EQ(Run(changeAndOk), IDOK);
    ASSERT_EQ(Answers.Shown.size(), 1u);
    EXPECT_EQ(Answers.Shown[0].Text, FrameworkResources().String(QxStr::OptionsNotSaved));
    EXPECT_EQ(Answers.Shown[0].Type, MB_RETRYCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(Answers.Shown[0].Caption, FrameworkResources().ApplicationTitle());
    EXPECT_EQ(StoreText(), before);
    AllowWrites();

    // Retry twice: still blocked the first time, writable before the second.
    Answers.Shown.clear();
    Answers.Messages = {IDRETRY, IDRETRY};
    Answers.OnMessage = [&](const CShownMessage&) {
        if (Answers.Shown.size() == 2)
            AllowWrites();
    };
    EXPECT_EQ(Run(changeAndOk), IDOK);
    EXPECT_EQ(Answers.Shown.size(), 2u);
    EXPECT_EQ(Answers.Unanswered, 0);
    EXPECT_EQ(ReadString("DefTimeValue"), "12");
    EXPECT_EQ(Scheduler_ReadSaveOption(), 1);
    EXPECT_EQ(ReadString("SkipWeekends"), "true");
    char message[QXSCH32_BUFFER_SIZE];
    ASSERT_NE(Scheduler_ReadINIMessageListBox(1, message), 0);
    EXPECT_STREQ(message, "Disk full");
}

TEST_F(GeneralOptionsTest, SheetShowsItsPagesCaptionsAndHelp) {
    CHelpRecorder help;
    CHelp::SetContext(QxHelp::Editor);
    Run([&](COptionsContainerDialog& sheet) {
        ASSERT_EQ(sheet.Tabs()->count(), 3);
        EXPECT_EQ(sheet.Tabs()->tabText(0), sheet.General.Title());
        EXPECT_EQ(sheet.Tabs()->tabText(1), sheet.Scan.Title());
        EXPECT_EQ(sheet.Tabs()->tabText(2), sheet.Spawn.Title());
        EXPECT_EQ(sheet.Scan.SheetMode(), CTabScanOptions::kOptionsSheet);
        EXPECT_TRUE(sheet.Scan.UsesDefaults());
        const std::vector<std::string> captions = FrameworkResources().Lines(QxStr::SheetButtons);
        ASSERT_EQ(captions.size(), 3u);
        unsigned ids[] = {QxCtl::Ok, QxCtl::Cancel, QxCtl::HelpButton};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(sheet.findChild<QPushButton*>(QString::number(ids[i]))->text().toStdString(),
                      captions[i]);
        EXPECT_EQ(sheet.findChild<QWidget*>(QString::number(QxCtl::SheetApply)), nullptr);
        EXPECT_EQ(CHelp::Context(), QxHelp::Options);
        for (const CPropertyPage* page :
             std::initializer_list<const CPropertyPage*>{&sheet.Scan, &sheet.Spawn}) {
            ShowPage(sheet, *page);
            EXPECT_EQ(CHelp::Context(), QxHelp::Options);
        }
        Click(sheet, QxCtl::HelpButton);
        Click(sheet, QxCtl::Cancel);
    });
    EXPECT_EQ(help.Opened, std::vector<std::uint16_t>{QxHelp::Options});
    EXPECT_EQ(CHelp::Context(), QxHelp::Editor);
    EXPECT_EQ(Scheduler_INIPresent(), 0); // Cancel wrote nothing
}

// OK after a change on the general page alone keeps the scan defaults the user set before:
// the scan page, never shown, read nothing and writes nothing. Shown, it writes what it read.
TEST_F(GeneralOptionsTest, OkWithoutTheScanPageKeepsTheStoredScanDefaults) {
    const std::pair<const char*, const char*> stored[] = {
        {"Beep", "False"},
        {"ZIP", "True"},
        {"Command Line", "/X"},
        {"Report Location", "/var/reports"},
        {"Network Message Destination", "ops"},
        {"Network Message Text", "scan done"},
    };
    for (const auto& [key, value] : stored)
        ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", key, value), 0);
    auto scanDefault = [](const char* key) {
        char text[QXSCH32_BUFFER_SIZE] = {};
        return Scheduler_ReadINIString("ScanDefaults", key, text) != 0 ? std::string(text)
                                                                       : "<missing>";
    };

    for (const bool openScanPage : {false, true}) {
        SCOPED_TRACE(openScanPage ? "scan page shown" : "scan page never shown");
        Run([&](COptionsContainerDialog& sheet) {
            auto* value = sheet.General.Item<QLineEdit>(QxCtl::GenValue);
            value->selectAll();
            QTest::keyClicks(value, openScanPage ? "6" : "5");
            if (openScanPage)
                ShowPage(sheet, sheet.Scan);
            Click(sheet, QxCtl::Ok);
        });
        EXPECT_EQ(ReadString("DefTimeValue"), openScanPage ? "6" : "5");
        for (const auto& [key, value] : stored)
            EXPECT_EQ(scanDefault(key), value) << key;
        // Keys the user never set stay unset until the page has been shown.
        EXPECT_EQ(scanDefault("Boot Sectors"), openScanPage ? "True" : "<missing>");
    }
}

// What OK stores is what the frequency page gives a new event, shown or not.
TEST_F(GeneralOptionsTest, SavedDefaultsAreWhatANewEventGets) {
    Run([&](COptionsContainerDialog& sheet) {
        QWidget& page = *sheet.General.Window();
        auto* value = sheet.General.Item<QLineEdit>(QxCtl::GenValue);
        value->selectAll();
        QTest::keyClicks(value, "3");
        sheet.General.Item<QComboBox>(QxCtl::GenUnit)->setCurrentIndex(1); // hours
        Click(page, QxCtl::GenSkipWeekends);
        Click(page, 1035); // with an end
        Click(sheet, QxCtl::Ok);
    });
    CScheduleEvent event;
    CTabEventFrequency unshown;
    ASSERT_EQ(unshown.ApplyToEvent(event), IDOK);
    EXPECT_EQ(event.PeriodUnits, PeriodUnit::Hour);
    EXPECT_EQ(event.PeriodValue, 3u);
    EXPECT_FALSE(event.WeekendDisable);

    CTabEventFrequency shown;
    CPropertySheet sheet("Event");
    sheet.AddPage(shown);
    Answers.Dialogs.push_back([&](QDialog& open) {
        EXPECT_EQ(shown.Item<QLineEdit>(QxCtl::FreqValue)->text(), "3");
        EXPECT_EQ(shown.Item<QComboBox>(QxCtl::FreqUnit)->currentIndex(), 1);
        EXPECT_FALSE(shown.Item<QCheckBox>(QxCtl::FreqSkipWeekends)->isChecked());
        EXPECT_TRUE(shown.Item<QCheckBox>(QxCtl::FreqHasEnd)->isChecked());
        open.done(IDCANCEL);
    });
    sheet.DoModal();
}

} // namespace
