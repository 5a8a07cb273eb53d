/*
 * Edits the two pick lists kept in the store: programs and message texts, each capped at
 * kMaxEntries. OnInitDialog loads both into list widgets, and Save empties the store and writes
 * the lists back. A program row holds description, command and directory joined by
 * ProgramSeparator, and Split recovers the parts for the dialog and for the store. Edit and Delete
 * follow the selection; Add follows the counts through FollowCounts, which every change calls.
 */
#include "pages/tab_spawn_options.h"

#include "pages/message_dialog.h"
#include "pages/program_dialog.h"
#include "pages/program_entry.h"

#include "framework/modal.h"
#include "framework/wait_cursor.h"
#include "resource_ids.h"

#include "qx_sch32.h"

#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace {

// Connects only when the button exists. The button is the context object, so the connection ends
// with the button.
void ConnectButton(CPropertyPage& page, unsigned id, const std::function<void()>& action) {
    if (auto* button = page.Item<QPushButton>(id))
        QObject::connect(button, &QPushButton::clicked, button, action);
}

// The selected row of `list`, -1 for none.
int SelectedRow(const QListWidget& list) {
    const QListWidgetItem* item = list.currentItem();
    // A current item that is not selected counts as none, because clearing the selection does not
    // by itself drop the current item.
    return item != nullptr && item->isSelected() ? list.row(item) : -1;
}

// Removes the selected item of `list`, leaving nothing selected.
void DeleteSelected(QListWidget& list) {
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    // takeItem only detaches the item, so it is deleted here.
    delete list.takeItem(row);
    list.clearSelection();
    // Clears the current row as well, so that SelectedRow reports -1 afterwards.
    list.setCurrentRow(-1);
}

} // namespace

// The separator is fetched once and used both to join rows for display and to split them for
// storage, so both sides match.
CTabSpawnOptions::CTabSpawnOptions()
    : CPropertyPage(QxRes::SpawnOptionsPage, QxHelp::Options),
      ProgramSeparator(CProgramEntry::ListSeparator()) {}

QListWidget* CTabSpawnOptions::Programs() const {
    return Item<QListWidget>(QxCtl::SpawnPrograms);
}

QListWidget* CTabSpawnOptions::Messages() const {
    return Item<QListWidget>(QxCtl::SpawnMessages);
}

void CTabSpawnOptions::OnInitDialog() {
    CWaitCursor wait;
    // The separator's tabs carry command and directory past the right edge: the list shows
    // the descriptions, with nothing to scroll sideways to.
    Programs()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Programs()->setTextElideMode(Qt::ElideNone);
    char buffer[QXSCH32_BUFFER_SIZE];
    // The store is read from index 1 until a read returns 0; SavePrograms writes from index 1 as
    // well.
    for (int i = 1; Scheduler_ReadINIProgramListBox(i, ProgramSeparator.c_str(), buffer) != 0; ++i)
        Programs()->addItem(QString::fromUtf8(buffer));
    for (int i = 1; Scheduler_ReadINIMessageListBox(i, buffer) != 0; ++i)
        Messages()->addItem(QString::fromUtf8(buffer));

    // Edit and Delete stay disabled until a row is selected.
    for (const unsigned id : {QxCtl::SpawnProgramEdit, QxCtl::SpawnProgramDelete,
                              QxCtl::SpawnMessageEdit, QxCtl::SpawnMessageDelete})
        Item(id)->setEnabled(false);
    FollowCounts();

    ConnectButton(*this, QxCtl::SpawnProgramAdd, [this] { AddProgram(); });
    ConnectButton(*this, QxCtl::SpawnProgramEdit, [this] { EditProgram(); });
    ConnectButton(*this, QxCtl::SpawnProgramDelete, [this] { DeleteProgram(); });
    ConnectButton(*this, QxCtl::SpawnMessageAdd, [this] { AddMessage(); });
    ConnectButton(*this, QxCtl::SpawnMessageEdit, [this] { EditMessage(); });
    ConnectButton(*this, QxCtl::SpawnMessageDelete, [this] { DeleteMessage(); });
    // Edit and Delete are offered while an entry is selected.
    QObject::connect(Programs(), &QListWidget::itemSelectionChanged, Programs(), [this] {
        const bool selected = SelectedRow(*Programs()) >= 0;
        Item(QxCtl::SpawnProgramEdit)->setEnabled(selected);
        Item(QxCtl::SpawnProgramDelete)->setEnabled(selected);
    });
    QObject::connect(Messages(), &QListWidget::itemSelectionChanged, Messages(), [this] {
        const bool selected = SelectedRow(*Messages()) >= 0;
        Item(QxCtl::SpawnMessageEdit)->setEnabled(selected);
        Item(QxCtl::SpawnMessageDelete)->setEnabled(selected);
    });
    QObject::connect(Programs(), &QListWidget::itemDoubleClicked, Programs(),
                     [this] { EditProgram(); });
    QObject::connect(Messages(), &QListWidget::itemDoubleClicked, Messages(),
                     [this] { EditMessage(); });
}

// Add is offered while a list has room for another entry.
void CTabSpawnOptions::FollowCounts() {
    Item(QxCtl::SpawnProgramAdd)->setEnabled(Programs()->count() < kMaxEntries);
    Item(QxCtl::SpawnMessageAdd)->setEnabled(Messages()->count() < kMaxEntries);
}

void CTabSpawnOptions::AddProgram() {
    // Returns without a dialog when the list is already at kMaxEntries.
    if (Programs()->count() >= kMaxEntries)
        return;
    CProgramDialog dialog(Window());
    if (dialog.DoModal() == IDOK)
        Programs()->addItem(QString::fromStdString(dialog.Entry.Join(ProgramSeparator)));
    FollowCounts();
}

void CTabSpawnOptions::EditProgram() {
    const int row = SelectedRow(*Programs());
    if (row < 0)
        return;
    CProgramDialog dialog(Window());
    // The selected row is split back into its parts to prefill the dialog.
    dialog.Entry =
        CProgramEntry::Split(Programs()->item(row)->text().toStdString(), ProgramSeparator);
    if (dialog.DoModal() != IDOK)
        return;
    // The edited entry goes to the end of the list, as an added one does.
    DeleteSelected(*Programs());
    Programs()->addItem(QString::fromStdString(dialog.Entry.Join(ProgramSeparator)));
    FollowCounts();
}

void CTabSpawnOptions::DeleteProgram() {
    DeleteSelected(*Programs());
    FollowCounts();
}

void CTabSpawnOptions::AddMessage() {
    if (Messages()->count() >= kMaxEntries)
        return;
    CMessageDialog dialog(Window());
    // An empty text is not added.
    if (dialog.DoModal() == IDOK && !dialog.Text.empty())
        Messages()->addItem(QString::fromStdString(dialog.Text));
    FollowCounts();
}

void CTabSpawnOptions::EditMessage() {
    const int row = SelectedRow(*Messages());
    if (row < 0)
        return;
    CMessageDialog dialog(Window());
    dialog.Text = Messages()->item(row)->text().toStdString();
    if (dialog.DoModal() != IDOK)
        return;
    // The old row is removed on OK. If the edited text is empty, the message is gone.
    DeleteSelected(*Messages());
    if (!dialog.Text.empty())
        Messages()->addItem(QString::fromStdString(dialog.Text));
    FollowCounts();
}

void CTabSpawnOptions::DeleteMessage() {
    DeleteSelected(*Messages());
    FollowCounts();
}

bool CTabSpawnOptions::Save() {
    if (!WasCreated())
        return true;
    // The messages are not written when the programs fail.
    return SavePrograms() && SaveMessages();
}

// An emptying that fails is a failure too: the entries the user deleted would otherwise
// stay in the store while the save reports success.
bool CTabSpawnOptions::SavePrograms() {
    // The store is emptied first, so rows deleted in the page are gone from it.
    if (Scheduler_WipeINIProgramListBox() == 0)
        return false;
    for (int row = 0; row < Programs()->count(); ++row) {
        const CProgramEntry entry =
            CProgramEntry::Split(Programs()->item(row)->text().toStdString(), ProgramSeparator);
        // Store indices are 1-based: row 0 goes to index 1.
        if (Scheduler_WriteINIProgramListBox(row + 1, entry.Description.c_str(),
                                             entry.Command.c_str(), entry.Directory.c_str()) == 0)
            return false;
    }
    return true;
}

bool CTabSpawnOptions::SaveMessages() {
    if (Scheduler_WipeINIMessageListBox() == 0)
        return false;
    // A separate counter means skipped empty texts leave no gaps: rows "a", "", "b" are stored at
    // 1 and 2.
    int index = 0;
    for (int row = 0; row < Messages()->count(); ++row) {
        const std::string text = Messages()->item(row)->text().toStdString();
        if (!text.empty() && Scheduler_WriteINIMessageListBox(++index, text.c_str()) == 0)
            return false;
    }
    return true;
}
