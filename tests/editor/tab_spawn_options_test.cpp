// The program and message lists page in the real options sheet: the lists as stored, the
// program and message dialogs driven through their widgets, the 20-entry rule, and what Save
// leaves in the settings.

#include "options_sheet_fixture.h"

#include "pages/program_entry.h"
#include "resource_ids.h"

#include "qx_sch32.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace {

// The three parts of one stored program; the defaulted == lets whole vectors of them be compared
// in one EXPECT_EQ.
struct CStoredProgram {
    std::string Description, Command, Directory;
    bool operator==(const CStoredProgram&) const = default;
};

// Reads indexes 1, 2, … until the reader returns 0, so the first gap ends the list. Each entry is
// read with "\n" between its parts and split on that same text, which gives the stored list in
// index order.
std::vector<CStoredProgram> StoredPrograms() {
    std::vector<CStoredProgram> programs;
    char buffer[QXSCH32_BUFFER_SIZE];
    for (int i = 1; Scheduler_ReadINIProgramListBox(i, "\n", buffer) != 0; ++i) {
        const CProgramEntry entry = CProgramEntry::Split(buffer, "\n");
        programs.push_back({entry.Description, entry.Command, entry.Directory});
    }
    return programs;
}

// Reads messages from index 1 upward, stopping at the first index for which the reader returns 0.
std::vector<std::string> StoredMessages() {
    std::vector<std::string> messages;
    char buffer[QXSCH32_BUFFER_SIZE];
    for (int i = 1; Scheduler_ReadINIMessageListBox(i, buffer) != 0; ++i)
        messages.emplace_back(buffer);
    return messages;
}

// Writes entries 1..count as "Tool n", "/opt/tooln", "/opt". For example, entry 3 is "Tool 3" with
// command "/opt/tool3", which later tests expect to find. A failed ASSERT_NE returns only from
// this helper, not from the test.
void StorePrograms(int count) {
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_NE(Scheduler_WriteINIProgramListBox(i, ("Tool " + n).c_str(),
                                                   ("/opt/tool" + n).c_str(), "/opt"),
                  0);
    }
}

// Controls are found by an object name equal to the decimal control id. A missing one fails the
// assertion and returns from this helper only, so the caller carries on.
void Click(QDialog& dialog, unsigned id) {
    auto* button = dialog.findChild<QPushButton*>(QString::number(id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Clearing first makes the typed keys replace the text instead of adding to it. keyClicks sends
// real key events, so the dialog reacts as it would to typing.
void Type(QDialog& dialog, unsigned id, const char* text) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Gives "<missing>" instead of failing, so an absent field shows up as a mismatch in the caller's
// EXPECT_EQ.
std::string TextOf(QDialog& dialog, unsigned id) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(id));
    return edit != nullptr ? edit->text().toStdString() : "<missing>";
}

// Fills the program dialog and presses OK.
std::function<void(QDialog&)> EnterProgram(const char* command, const char* description,
                                           const char* directory) {
    // The returned function is queued in Answers.Dialogs and runs later, when the page opens its
    // dialog. [=] copies only the three pointers, so the texts must still exist then; the call
    // sites pass string literals.
    return [=](QDialog& dialog) {
        Type(dialog, QxCtl::ProgramCommand, command);
        Type(dialog, QxCtl::ProgramDescription, description);
        Type(dialog, QxCtl::ProgramDirectory, directory);
        Click(dialog, QxCtl::Ok);
    };
}

// Queued like EnterProgram; an empty text is typed as a cleared field.
std::function<void(QDialog&)> EnterMessage(const char* text) {
    return [=](QDialog& dialog) {
        Type(dialog, QxCtl::MessageText, text);
        Click(dialog, QxCtl::Ok);
    };
}

// Reaches the page's widgets by control id through Sheet->Spawn, so it is only usable while the
// sheet and its page exist, inside Run.
class SpawnOptionsTest : public OptionsSheetTest {
protected:
    QListWidget* List(unsigned id) { return Sheet->Spawn.Item<QListWidget>(id); }
    QPushButton* Button(unsigned id) { return Sheet->Spawn.Item<QPushButton>(id); }
    // Sets the current row as a user's selection would; the tests show the page's Edit and Delete
    // buttons following it.
    void Select(unsigned listId, int row) {
        QListWidget* list = List(listId);
        list->setCurrentRow(row);
    }
};

// With 20 programs stored the program list is full, so Add is off. Deleting one brings the count
// to 19 and turns Add back on. Cancel must then keep the settings at 20.
TEST_F(SpawnOptionsTest, ListsShowTheStoredEntriesWithButtonsByTheRules) {
    StorePrograms(20);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "Backup done"), 0);
    Run([&](COptionsContainerDialog& sheet) {
        ShowPage(sheet, sheet.Spawn);
        ASSERT_TRUE(sheet.Spawn.WasCreated());
        QListWidget* programs = List(QxCtl::SpawnPrograms);
        ASSERT_EQ(programs->count(), 20);
        // The list shows an entry as description, separator, command, separator, directory.
        EXPECT_EQ(programs->item(2)->text().toStdString(),
                  "Tool 3" + std::string(19, '\t') + "/opt/tool3" + std::string(19, '\t') + "/opt");
        EXPECT_EQ(List(QxCtl::SpawnMessages)->count(), 1);
        EXPECT_FALSE(Button(QxCtl::SpawnProgramAdd)->isEnabled()); // 20 programs: full
        EXPECT_TRUE(Button(QxCtl::SpawnMessageAdd)->isEnabled());
        for (unsigned id : {QxCtl::SpawnProgramEdit, QxCtl::SpawnProgramDelete,
                            QxCtl::SpawnMessageEdit, QxCtl::SpawnMessageDelete})
            EXPECT_FALSE(Button(id)->isEnabled()) << id;

        // Row 4 is "Tool 5"; a program row enables only the program buttons, not the message ones.
        Select(QxCtl::SpawnPrograms, 4);
        EXPECT_TRUE(Button(QxCtl::SpawnProgramEdit)->isEnabled());
        EXPECT_TRUE(Button(QxCtl::SpawnProgramDelete)->isEnabled());
        EXPECT_FALSE(Button(QxCtl::SpawnMessageEdit)->isEnabled());
        Button(QxCtl::SpawnProgramDelete)->click();
        EXPECT_EQ(programs->count(), 19);
        EXPECT_TRUE(Button(QxCtl::SpawnProgramAdd)->isEnabled());
        EXPECT_FALSE(Button(QxCtl::SpawnProgramDelete)->isEnabled()); // nothing selected now
        Click(sheet, QxCtl::Cancel);
    });
    // Cancelled: the deletion never reached the settings.
    EXPECT_EQ(StoredPrograms().size(), 20u);
}

// Each answer is queued before the click that opens its dialog. The click runs the dialog, which
// takes the next queued function.
TEST_F(SpawnOptionsTest, AddEditAndDeleteAreStoredInListOrderOnOk) {
    StorePrograms(3);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "Disk full"), 0);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(2, "Scan finished"), 0);
    int result = Run([&](COptionsContainerDialog& sheet) {
        ShowPage(sheet, sheet.Spawn);
        // Added without a description: listed under its command.
        Answers.Dialogs.push_back(EnterProgram("/usr/bin/backup --all", "", "/srv"));
        Button(QxCtl::SpawnProgramAdd)->click();
        // The added entry was the fourth row (index 3), so Add appends to the list.
        const CProgramEntry added{"", "/usr/bin/backup --all", "/srv"};
        EXPECT_EQ(List(QxCtl::SpawnPrograms)->item(3)->text().toStdString(),
                  added.Join(CProgramEntry::ListSeparator()));
        // Editing the third program opens it with its parts and replaces that one.
        Answers.Dialogs.push_back([](QDialog& dialog) {
            EXPECT_EQ(TextOf(dialog, QxCtl::ProgramDescription), "Tool 3");
            EXPECT_EQ(TextOf(dialog, QxCtl::ProgramCommand), "/opt/tool3");
            EXPECT_EQ(TextOf(dialog, QxCtl::ProgramDirectory), "/opt");
            Type(dialog, QxCtl::ProgramDescription, "Tool three");
            Click(dialog, QxCtl::Ok);
        });
        // Rows count from 0, so row 2 is "Tool 3".
        Select(QxCtl::SpawnPrograms, 2);
        Button(QxCtl::SpawnProgramEdit)->click();
        // A cancelled edit changes nothing.
        Answers.Dialogs.push_back([](QDialog& dialog) {
            Type(dialog, QxCtl::ProgramCommand, "/bin/false");
            Click(dialog, QxCtl::Cancel);
        });
        Select(QxCtl::SpawnPrograms, 0);
        Button(QxCtl::SpawnProgramEdit)->click();
        // Row 1 ("Tool 2") goes. The expected order below is Tool 1, the added entry, then Tool
        // three, so the edited entry is stored after the added one.
        Select(QxCtl::SpawnPrograms, 1);
        Button(QxCtl::SpawnProgramDelete)->click();

        // An empty text is not added; editing a message to nothing removes it.
        Answers.Dialogs.push_back(EnterMessage(""));
        Button(QxCtl::SpawnMessageAdd)->click();
        Answers.Dialogs.push_back(EnterMessage("Backup done"));
        Button(QxCtl::SpawnMessageAdd)->click();
        Answers.Dialogs.push_back([](QDialog& dialog) {
            EXPECT_EQ(TextOf(dialog, QxCtl::MessageText), "Disk full");
            Type(dialog, QxCtl::MessageText, "");
            Click(dialog, QxCtl::Ok);
        });
        // Messages are now "Disk full", "Scan finished", "Backup done"; the empty add left no row.
        // Clearing row 0 leaves two.
        Select(QxCtl::SpawnMessages, 0);
        Button(QxCtl::SpawnMessageEdit)->click();
        EXPECT_EQ(List(QxCtl::SpawnMessages)->count(), 2);
        Click(sheet, QxCtl::Ok);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Answers.Unanswered, 0);
    // The entry added without a description is stored with its command as the description.
    const std::vector<CStoredProgram> expected = {
        {"Tool 1", "/opt/tool1", "/opt"},
        {"/usr/bin/backup --all", "/usr/bin/backup --all", "/srv"},
        {"Tool three", "/opt/tool3", "/opt"},
    };
    EXPECT_EQ(StoredPrograms(), expected);
    EXPECT_EQ(StoredMessages(), (std::vector<std::string>{"Scan finished", "Backup done"}));
}

// OK in the program dialog only while a command is typed; browsing takes the chosen file as
// the command and its folder as the start directory.
TEST_F(SpawnOptionsTest, ProgramDialogNeedsACommandAndBrowseFillsItAndItsFolder) {
    Run([&](COptionsContainerDialog& sheet) {
        ShowPage(sheet, sheet.Spawn);
        Answers.Dialogs.push_back([&](QDialog& dialog) {
            // The dialog's OK is looked up by the name "1" here, not through Click.
            auto* ok = dialog.findChild<QPushButton*>("1");
            EXPECT_FALSE(ok->isEnabled());
            Type(dialog, QxCtl::ProgramCommand, "x");
            EXPECT_TRUE(ok->isEnabled());
            Type(dialog, QxCtl::ProgramCommand, "");
            EXPECT_FALSE(ok->isEnabled());
            // Queues the file the browse dialog returns. Its folder, "/opt/suite/bin", is the text
            // up to the last slash.
            Answers.Files.push_back("/opt/suite/bin/report.sh");
            Click(dialog, QxCtl::ProgramBrowse);
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_EQ(TextOf(dialog, QxCtl::ProgramCommand), "/opt/suite/bin/report.sh");
            EXPECT_EQ(TextOf(dialog, QxCtl::ProgramDirectory), "/opt/suite/bin");
            Click(dialog, QxCtl::Ok);
        });
        Button(QxCtl::SpawnProgramAdd)->click();
        Click(sheet, QxCtl::Ok);
    });
    // FileTitles records the title of each file dialog shown, so exactly one browse happened,
    // under the framework's browse title.
    ASSERT_EQ(Answers.FileTitles.size(), 1u);
    EXPECT_EQ(Answers.FileTitles[0], FrameworkResources().String(QxStr::ProgramBrowseTitle));
    const std::vector<CStoredProgram> expected = {
        {"/opt/suite/bin/report.sh", "/opt/suite/bin/report.sh", "/opt/suite/bin"}};
    EXPECT_EQ(StoredPrograms(), expected);
}

// A sheet accepted without the page ever shown leaves both lists exactly as they were.
TEST_F(SpawnOptionsTest, AnUnvisitedPageLeavesBothListsAlone) {
    StorePrograms(2);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "Disk full"), 0);
    const auto programs = StoredPrograms();
    const auto messages = StoredMessages();
    EXPECT_EQ(Run([](COptionsContainerDialog& sheet) { Click(sheet, QxCtl::Ok); }), IDOK);
    // The page was never built, so nothing of it was written on OK.
    EXPECT_FALSE(Sheet->Spawn.WasCreated());
    EXPECT_EQ(StoredPrograms(), programs);
    EXPECT_EQ(StoredMessages(), messages);
}

// Split fills parts left to right; missing ones become empty, and text with no separator is all
// description.
TEST(ProgramEntryTest, SplitsWhatJoinMakes) {
    const std::string sep = CProgramEntry::ListSeparator();
    EXPECT_EQ(sep, std::string(19, '\t'));
    const struct {
        std::string Text;
        CProgramEntry Parts;
    } cases[] = {
        {"Backup" + sep + "/bin/backup -q" + sep + "/srv", {"Backup", "/bin/backup -q", "/srv"}},
        {"Backup" + sep + "/bin/backup" + sep, {"Backup", "/bin/backup", ""}},
        {"Backup" + sep + "/bin/backup", {"Backup", "/bin/backup", ""}},
        {"just text", {"just text", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const CProgramEntry parts = CProgramEntry::Split(c.Text, sep);
        EXPECT_EQ(parts.Description, c.Parts.Description);
        EXPECT_EQ(parts.Command, c.Parts.Command);
        EXPECT_EQ(parts.Directory, c.Parts.Directory);
    }
    const CProgramEntry nameless{"", "/bin/x", "/bin"};
    // Join puts the command in place of an empty description.
    EXPECT_EQ(nameless.Join("|"), "/bin/x|/bin/x|/bin");
}

} // namespace
