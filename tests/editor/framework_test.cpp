// The framework layer: pages made when first shown, help by context, the save-change
// dialog's help, and the recently used files.

#include "editor_fixture.h"

#include "framework/dialog.h"
#include "framework/help.h"
#include "framework/property_sheet.h"
#include "framework/recent_file_list.h"
#include "save_change_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <map>

namespace {

class CCountingPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    int Initialised = 0;

protected:
    void OnInitDialog() override { ++Initialised; }
};

TEST(FrameworkTest, APageIsMadeWhenFirstShownAndSetsItsHelpContext) {
    CEditorWorld world;
    CCountingPage first(11, 211);
    CCountingPage second(4, 213);
    CCountingPage third(117, 212);
    CPropertySheet sheet("Event");
    sheet.AddPage(first);
    sheet.AddPage(second);
    sheet.AddPage(third);
    EXPECT_FALSE(first.WasCreated());

    CModalAnswers answers;
    answers.Dialogs.push_back([&](QDialog&) {
        EXPECT_TRUE(first.WasCreated());
        EXPECT_EQ(CHelp::Context(), 211);
        EXPECT_NE(first.Item<QLineEdit>(1007), nullptr);
        sheet.Tabs()->setCurrentIndex(2);
        EXPECT_EQ(CHelp::Context(), 212);
        sheet.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_sheet.png");
        sheet.Tabs()->setCurrentIndex(0);
        sheet.Tabs()->setCurrentIndex(2);
        Control<QPushButton>(sheet, 1)->click();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.Initialised, 1);
    EXPECT_EQ(third.Initialised, 1);
    EXPECT_FALSE(second.WasCreated()); // never shown, never made
    EXPECT_EQ(second.Item(1030), nullptr);
}

TEST(FrameworkTest, HelpOpensThePageOfTheContext) {
    CEditorWorld world;
    CHelpRecorder recorder;
    const std::vector<std::uint16_t> contexts = {100, 150, 211, 212, 213, 250, 310, 600};
    for (std::uint16_t context : contexts)
        EXPECT_TRUE(CHelp::Open(context)) << context;
    EXPECT_FALSE(CHelp::Open(4242));
    EXPECT_EQ(recorder.Opened, contexts);
}

TEST(FrameworkTest, TheSaveChangeDialogTakesHelpContext250) {
    CEditorWorld world;
    CHelp::SetContext(150);
    CHelpRecorder recorder;
    CModalAnswers answers;
    answers.Dialogs.push_back([](QDialog& dialog) {
        EXPECT_EQ(CHelp::Context(), 250);
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_save_change.png");
        Control<QPushButton>(dialog, 9)->click();
        dialog.reject();
    });
    {
        CSaveChangeDialog dialog;
        EXPECT_FALSE(dialog.Ask()); // closed without OK: the change stays in the editor
    }
    EXPECT_EQ(recorder.Opened, (std::vector<std::uint16_t>{250}));
    EXPECT_EQ(CHelp::Context(), 250);
}

TEST(FrameworkTest, TheRecentFileListKeepsFourNewestFirstAndSurvivesARestart) {
    std::map<std::string, std::string> store;
    auto read = [&](const std::string& key) { return store.count(key) ? store[key] : ""; };
    auto write = [&](const std::string& key, const std::string& value) {
        store[key] = value == " " ? "" : value;
        return true;
    };
    CRecentFileList list(4, read, write);
    for (const char* path : {"/a.sdf", "/b.sdf", "/c.sdf", "/a.sdf", "/d.sdf", "/e.sdf"})
        list.Add(path);
    const std::vector<std::string> expected = {"/e.sdf", "/d.sdf", "/a.sdf", "/c.sdf"};
    EXPECT_EQ(list.Files(), expected);
    EXPECT_TRUE(list.Save());
    CRecentFileList again(4, read, write);
    again.Load();
    EXPECT_EQ(again.Files(), expected);
}

} // namespace
