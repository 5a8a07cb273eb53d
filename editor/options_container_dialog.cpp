/*
 * Builds the options sheet from its three pages and runs its buttons: OK saves the general, scan
 * and spawn pages in order, with a retry after a failure; Cancel returns help to the editor topic;
 * Help opens the options topic.
 */
#include "options_container_dialog.h"

#include "framework/help.h"
#include "framework/modal.h"
#include "framework/resource_source.h"
#include "resource_ids.h"

COptionsContainerDialog::COptionsContainerDialog(const QString& caption, QWidget* parent)
    : CPropertySheet(caption, parent) {
    Scan.SetEvent(CTabScanOptions::kOptionsSheet, nullptr);
    AddPage(General);
    AddPage(Scan);
    AddPage(Spawn);
    SetButtonTexts(FrameworkResources().Lines(QxStr::SheetButtons));
    CHelp::SetContext(QxHelp::Options);
}

bool COptionsContainerDialog::SavePages() {
    // The && stops at the first page whose save fails, so the pages after it are not saved, and a
    // retry starts again from the general page.
    return General.Save() && Scan.Save() && Spawn.Save();
}

void COptionsContainerDialog::OnOK() {
    while (!SavePages())
        if (ShowMessage(QxStr::OptionsNotSaved, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            break; // what was written before the failure stays
    // The sheet closes as OK whether the saves succeeded or the user gave up.
    done(IDOK);
}

void COptionsContainerDialog::OnCancel() {
    CHelp::SetContext(QxHelp::Editor);
    done(IDCANCEL);
}

void COptionsContainerDialog::OnHelp() {
    CHelp::Open(QxHelp::Options);
}
