/*
 * Wires the restart dialog's buttons to IDYES and IDNO, and when it opens, puts the style's
 * 32-by-32 warning icon into the icon label.
 */
#include "restart_dialog.h"

#include "resource_ids.h"

#include "modal.h"

#include <QLabel>
#include <QStyle>

CRestartDialog::CRestartDialog(QWidget* parent) : CDialog(QxUninstRes::RestartDialog, parent) {}

void CRestartDialog::OnInitDialog() {
    if (auto* icon = Item<QLabel>(QxUninstCtl::RestartIcon))
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
}

void CRestartDialog::OnOK() {
    EndDialog(IDYES);
}

void CRestartDialog::OnCancel() {
    EndDialog(IDNO);
}
