/*
 * Keeps the two public flags and their check boxes in step: Exchange copies the flags into the
 * boxes or back, ApplyRule makes deleting the directory force PATH removal, and OK saves the boxes
 * into the flags.
 */
#include "uninstall_options_dialog.h"

#include "resource_ids.h"

#include "data_exchange.h"

#include <QCheckBox>

CUninstallOptionsDialog::CUninstallOptionsDialog(QWidget* parent)
    : CDialog(QxUninstRes::OptionsDialog, parent) {}

void CUninstallOptionsDialog::Exchange(bool save) {
    int deleteDirectory = DeleteDirectory ? 1 : 0;
    int removeFromPath = RemoveFromPath ? 1 : 0;
    ExchangeCheck(*this, QxUninstCtl::DeleteDirectory, deleteDirectory, save);
    ExchangeCheck(*this, QxUninstCtl::RemoveFromPath, removeFromPath, save);
    DeleteDirectory = deleteDirectory != 0;
    RemoveFromPath = removeFromPath != 0;
}

void CUninstallOptionsDialog::ApplyRule() {
    Exchange(true);
    auto* removeFromPath = Item<QCheckBox>(QxUninstCtl::RemoveFromPath);
    if (removeFromPath == nullptr)
        return;
    if (DeleteDirectory) {
        RemoveFromPath = true;
        removeFromPath->setEnabled(false);
        // Writes the forced true back into the box, since the user may have cleared it before the
        // directory box was checked.
        Exchange(false);
    } else {
        removeFromPath->setEnabled(true);
    }
}

void CUninstallOptionsDialog::OnInitDialog() {
    Exchange(false);
    // Connected stops a second OnInitDialog from adding a second click handler to the same box.
    if (!Connected) {
        Connected = true;
        if (auto* deleteDirectory = Item<QCheckBox>(QxUninstCtl::DeleteDirectory))
            connect(deleteDirectory, &QCheckBox::clicked, this, [this] { ApplyRule(); });
    }
    ApplyRule();
}

void CUninstallOptionsDialog::OnOK() {
    Exchange(true);
    EndDialog(1);
}
