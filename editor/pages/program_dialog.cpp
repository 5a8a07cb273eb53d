#include "pages/program_dialog.h"

#include "framework/data_exchange.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

#include <QDir>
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
    FollowCommand();
}

void CProgramDialog::FollowCommand() {
    auto* command = Item<QLineEdit>(QxCtl::ProgramCommand);
    if (auto* ok = Item<QPushButton>(QxCtl::Ok))
        ok->setEnabled(command != nullptr && !command->text().isEmpty());
}

void CProgramDialog::Browse() {
    const CResourceSource& resources = FrameworkResources();
    const std::optional<std::string> path = AskFileName(
        resources.String(QxStr::ChooseProgramTitle), resources.String(QxStr::ChooseProgramFilter),
        QDir::currentPath().toStdString(), this);
    if (!path)
        return;
    std::string command = *path;
    std::string directory;
    if (const std::size_t slash = command.rfind('/'); slash != std::string::npos)
        directory = command.substr(0, slash);
    ExchangeText(*this, QxCtl::ProgramCommand, command, false);
    ExchangeText(*this, QxCtl::ProgramDirectory, directory, false);
    FollowCommand();
}

void CProgramDialog::OnOK() {
    ExchangeText(*this, QxCtl::ProgramCommand, Entry.Command, true);
    if (Entry.Command.empty())
        return; // the OK button is off then; Enter must not pass either
    ExchangeText(*this, QxCtl::ProgramDescription, Entry.Description, true);
    ExchangeText(*this, QxCtl::ProgramDirectory, Entry.Directory, true);
    EndDialog(IDOK);
}
