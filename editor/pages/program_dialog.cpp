/*
 * Edits one program entry. Opening fills the command, description and directory fields from Entry
 * and keeps OK enabled only while the command field is not empty. Browsing fills the command and
 * directory from a chosen file. OK copies the fields back into Entry.
 */
#include "pages/program_dialog.h"

#include "pages/program_browse.h"

#include "framework/data_exchange.h"
#include "framework/modal.h"
#include "resource_ids.h"

#include <QLineEdit>
#include <QPushButton>

CProgramDialog::CProgramDialog(QWidget* parent) : CDialog(QxRes::ProgramDialog, parent) {}

void CProgramDialog::OnInitDialog() {
    ExchangeText(*this, QxCtl::ProgramCommand, Entry.Command, false);
    ExchangeText(*this, QxCtl::ProgramDescription, Entry.Description, false);
    ExchangeText(*this, QxCtl::ProgramDirectory, Entry.Directory, false);
    if (auto* command = Item<QLineEdit>(QxCtl::ProgramCommand)) {
        connect(command, &QLineEdit::textChanged, this, [this] { FollowCommand(); });
        command->setFocus();
    }
    if (auto* browse = Item<QPushButton>(QxCtl::ProgramBrowse))
        connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    // Running this once here means an empty starting command opens with OK already off.
    FollowCommand();
}

void CProgramDialog::FollowCommand() {
    auto* command = Item<QLineEdit>(QxCtl::ProgramCommand);
    if (auto* ok = Item<QPushButton>(QxCtl::Ok))
        ok->setEnabled(command != nullptr && !command->text().isEmpty());
}

void CProgramDialog::Browse() {
    auto file = AskProgramFile(this);
    if (!file)
        return;
    // Only the fields change, and Entry is written only on OK, so cancelling after a browse leaves
    // Entry as it was.
    ExchangeText(*this, QxCtl::ProgramCommand, file->Command, false);
    ExchangeText(*this, QxCtl::ProgramDirectory, file->Directory, false);
    FollowCommand();
}

void CProgramDialog::OnOK() {
    ExchangeText(*this, QxCtl::ProgramCommand, Entry.Command, true);
    // Entry.Command already holds the empty text here, while the description and directory keep
    // their earlier values.
    if (Entry.Command.empty())
        return; // the OK button is off then; Enter must not pass either
    ExchangeText(*this, QxCtl::ProgramDescription, Entry.Description, true);
    ExchangeText(*this, QxCtl::ProgramDirectory, Entry.Directory, true);
    EndDialog(IDOK);
}
