// The framework layer: pages made when first shown, help by context, the save-change
// dialog's help, and the recently used files.

#include "editor_fixture.h"

#include "framework/dialog.h"
#include "framework/help.h"
#include "framework/property_sheet.h"
#include "framework/recent_file_list.h"
#include "resource_ids.h"
#include "save_change_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <map>

namespace {

// Counts how often OnInitDialog runs, so the test can show that a page is set up once, when first
// shown, and not on each later visit.
class CCountingPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    // Read by the test after DoModal returns.
    int Initialised = 0;

protected:
    void OnInitDialog() override { ++Initialised; }
};

TEST(FrameworkTest, APageIsMadeWhenFirstShownAndSetsItsHelpContext) {
    CEditorWorld world;
    // The second constructor argument is the help context the test expects while that page is
    // current: 211 for the first tab, 212 for the third.
    CCountingPage first(11, 211);
    CCountingPage second(4, 213);
    CCountingPage third(117, 212);
    CPropertySheet sheet("Event");
    sheet.AddPage(first);
    sheet.AddPage(second);
    sheet.AddPage(third);
    EXPECT_FALSE(first.WasCreated());

    CModalAnswers answers;
    // Runs while the sheet is modal: the first tab is already made and sets 211, then moving to
    // the third tab makes that page and moves the context to 212.
    answers.Dialogs.push_back([&](QDialog&) {
        EXPECT_TRUE(first.WasCreated());
        EXPECT_EQ(CHelp::Context(), 211);
        EXPECT_NE(first.Item<QLineEdit>(1007), nullptr);
        sheet.Tabs()->setCurrentIndex(2);
        EXPECT_EQ(CHelp::Context(), 212);
        sheet.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_sheet.png");
        // Back to the first tab and on to the third again: the counts checked after DoModal show
        // that a revisit doesn't run OnInitDialog a second time.
        sheet.Tabs()->setCurrentIndex(0);
        sheet.Tabs()->setCurrentIndex(2);
        // The button with id 1 ends the sheet, and DoModal must then return IDOK.
        Control<QPushButton>(sheet, 1)->click();
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.Initialised, 1);
    EXPECT_EQ(third.Initialised, 1);
    EXPECT_FALSE(second.WasCreated()); // never shown, never made
    // A page never made has no controls, so looking up any item returns null.
    EXPECT_EQ(second.Item(1030), nullptr);
}

// After ReplaceControlWith, exactly one widget carries the control's id as its object name, and
// the new one takes the old one's geometry and its place in the tab order.
TEST(FrameworkTest, ACustomControlTakesThePlaceOfALayoutsPlainWidget) {
    CEditorWorld world;
    QWidget page;
    ASSERT_TRUE(CreateControls(QxRes::PasteDialog, page));
    QWidget* plain = Control(page, QxCtl::PasteDate);
    ASSERT_NE(plain, nullptr);
    const QRect place = plain->geometry();
    auto* custom = ReplaceControlWith(page, QxCtl::PasteDate, new QSpinBox);
    EXPECT_EQ(Control<QSpinBox>(page, QxCtl::PasteDate), custom);
    EXPECT_EQ(page.findChildren<QWidget*>(QString::number(QxCtl::PasteDate)).size(), 1);
    EXPECT_EQ(custom->geometry(), place);
    // Tab goes name, date, time as before.
    std::vector<QWidget*> chain;
    // Walks the focus chain from the page all the way round back to it, collecting each widget in
    // tab order.
    for (QWidget* w = page.nextInFocusChain(); w != &page; w = w->nextInFocusChain())
        chain.push_back(w);
    // Index of a widget in the chain; a widget not in it gets the chain's length.
    auto at = [&](QWidget* w) { return std::find(chain.begin(), chain.end(), w) - chain.begin(); };
    EXPECT_LT(at(Control(page, QxCtl::PasteName)), at(custom));
    EXPECT_LT(at(custom), at(Control(page, QxCtl::PasteTime)));
}

TEST(FrameworkTest, HelpOpensThePageOfTheContext) {
    CEditorWorld world;
    CHelpRecorder recorder;
    // Each of these contexts has a page of its own, so each is expected to be recorded unchanged,
    // in the order opened.
    const std::vector<std::uint16_t> contexts = {100, 150, 211, 212, 213, 250, 310, 600};
    for (std::uint16_t context : contexts)
        EXPECT_TRUE(CHelp::Open(context)) << context;
    EXPECT_TRUE(CHelp::Open(4242)); // no page of its own: the contents
    // The expected record is the known contexts followed by the contents context that 4242 falls
    // back to.
    auto shown = contexts;
    shown.push_back(CHelp::kContentsContext);
    EXPECT_EQ(recorder.Opened, shown);
}

// A directory on PATH holding a URL opener that fails as xdg-open does when the desktop has
// no browser, or an empty one (no opener at all).
class CPathWithOpener {
public:
    CPathWithOpener(const CEditorWorld& world, bool withOpener) {
        const std::string dir = world.Path("bin");
        ::mkdir(dir.c_str(), 0755);
        if (withOpener) {
            WriteFile(dir + "/xdg-open", "#!/bin/sh\necho \"$1\" > \"${0%/*}/asked\"\nexit 3\n");
            ::chmod((dir + "/xdg-open").c_str(), 0755);
        }
        Path.Set("PATH", dir);
    }

private:
    qx_test::CEnvironmentGuard Path;
};

TEST(FrameworkTest, HelpFallsBackToItsOwnWindowWithLinksBetweenThePages) {
    CEditorWorld world;
    // One pass with no opener and one with an opener that fails: in both, help must end up in its
    // own window.
    for (bool withOpener : {false, true}) {
        SCOPED_TRACE(withOpener ? "opener fails" : "no opener");
        // Starting each pass without a window lets the wait below see one made by this pass;
        // deleting a null pointer does nothing.
        delete CHelp::Window();
        CPathWithOpener path(world, withOpener);
        ASSERT_TRUE(CHelp::Open(150));
        // The window can appear only after the desktop opener has failed, so the test waits up to
        // 10 seconds instead of checking at once.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return CHelp::Window() != nullptr && CHelp::Window()->isVisible(); }, 10000));
        if (withOpener) { // the desktop was asked first
            EXPECT_NE(ReadFile(world.Path("bin/asked")).find("150.html"), std::string::npos);
        }
        QTextBrowser* pages = CHelp::Window()->Browser();
        EXPECT_TRUE(pages->source().toLocalFile().endsWith("/150.html"));
        // The relative URL is expected to land on 211.html and leave 150.html in the history,
        // which backward then returns to.
        pages->setSource(QUrl("211.html")); // a link, relative as in the pages
        EXPECT_TRUE(pages->source().toString().endsWith("211.html"));
        EXPECT_TRUE(pages->isBackwardAvailable());
        pages->backward();
        EXPECT_TRUE(pages->source().toLocalFile().endsWith("/150.html"));
        EXPECT_FALSE(CHelp::Window()->windowTitle().isEmpty());
    }
    // No help window is left for later tests.
    delete CHelp::Window();
}

TEST(FrameworkTest, HelpWithoutPagesSaysWhereItLooked) {
    CEditorWorld world;
    ::setenv("QX_HELP_DIR", world.Path("nohelp").c_str(), 1); // the world restores it
    CModalAnswers answers;
    // With no pages in that directory, Open fails and shows one message naming the directory it
    // looked in.
    EXPECT_FALSE(CHelp::Open(150));
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_NE(answers.Shown[0].Text.find(world.Path("nohelp")), std::string::npos);
}

TEST(FrameworkTest, TheSaveChangeDialogTakesHelpContext250) {
    CEditorWorld world;
    // Starting from 150 shows that the dialog switches the context to 250 and that it is still 250
    // after the dialog closes.
    CHelp::SetContext(150);
    CHelpRecorder recorder;
    CModalAnswers answers;
    answers.Dialogs.push_back([](QDialog& dialog) {
        EXPECT_EQ(CHelp::Context(), 250);
        dialog.grab().save(QString(QX_BIN_DIR) + "/../qx_sched_save_change.png");
        // Clicking button 9 is what records the single help request for 250 checked below.
        Control<QPushButton>(dialog, 9)->click();
        // Closed with reject rather than OK, so Ask returns false.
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
    // An absent key reads as an empty string; write stores a single blank as an empty value and
    // always reports success.
    auto read = [&](const std::string& key) { return store.count(key) ? store[key] : ""; };
    auto write = [&](const std::string& key, const std::string& value) {
        store[key] = value == " " ? "" : value;
        return true;
    };
    CRecentFileList list(4, read, write);
    // Trace: a, b, c gives c, b, a; a again moves to the front: a, c, b; d gives d, a, c, b; e
    // gives e, d, a, c and b drops off as the fifth.
    for (const char* path : {"/a.sdf", "/b.sdf", "/c.sdf", "/a.sdf", "/d.sdf", "/e.sdf"})
        list.Add(path);
    const std::vector<std::string> expected = {"/e.sdf", "/d.sdf", "/a.sdf", "/c.sdf"};
    EXPECT_EQ(list.Files(), expected);
    EXPECT_TRUE(list.Save());
    // A second list over the same store plays the restart: Load must bring back the same four in
    // the same order.
    CRecentFileList again(4, read, write);
    again.Load();
    EXPECT_EQ(again.Files(), expected);
}

} // namespace
