/*
 * Shows Text in the message field with the focus on open, and copies the field back into Text only
 * on OK.
 */
#include "pages/message_dialog.h"

#include "framework/data_exchange.h"
#include "framework/modal.h"
#include "resource_ids.h"

#include <QLineEdit>

CMessageDialog::CMessageDialog(QWidget* parent) : CDialog(QxRes::MessageDialog, parent) {}

void CMessageDialog::OnInitDialog() {
    ExchangeText(*this, QxCtl::MessageText, Text, false);
    if (auto* edit = Item<QLineEdit>(QxCtl::MessageText))
        edit->setFocus();
}

void CMessageDialog::OnOK() {
    ExchangeText(*this, QxCtl::MessageText, Text, true);
    EndDialog(IDOK);
}
